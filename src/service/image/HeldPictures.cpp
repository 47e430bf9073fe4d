/*
 * Keeps encoded pictures in one process-wide store, found by address or by the id in their
 * image-provider URL. hold and put each add one hold and return that URL; release finds the entry
 * again through the id and takes one hold back. At zero holds the entry joins a queue that is
 * trimmed from its oldest end. The provider fetches the bytes under the lock but decodes after it
 * is released.
 */
#include "service/image/HeldPictures.h"

#include <QBuffer>
#include <QHash>
#include <QImageReader>
#include <QMutex>
#include <QMutexLocker>
#include <QQmlEngine>

#include <algorithm>
#include <list>

namespace telvora {

namespace {

const QString providerId = QStringLiteral("telvora-held");

struct Entry {
    QString id;
    QByteArray bytes;
    int holders = 0;
};

// Rules kept under `mutex`: `byUrl` and `urlById` gain and lose an entry together, `unused` lists
// exactly the entries with zero holders, and `unusedBytes` is the sum of their sizes.
struct Store {
    QMutex mutex;
    QHash<QString, Entry> byUrl;
    QHash<QString, QString> urlById;
    // Addresses of the entries no view holds, the least recently used first.
    std::list<QString> unused;
    qint64 unusedBytes = 0;
    quint64 lastId = 0;
};

Store &store()
{
    static Store instance;
    return instance;
}

QUrl addressOf(const Entry &entry)
{
    return QUrl(QStringLiteral("image://%1/%2").arg(providerId, entry.id));
}

// Under the store's lock.
void takeHold(Store &s, Entry &entry, const QString &url)
{
    if (entry.holders++ == 0) {
        s.unused.remove(url);
        s.unusedBytes -= entry.bytes.size();
    }
}

// Under the store's lock.
void dropUnusedOverLimit(Store &s)
{
    // With a limit of 32 MiB, a third unused picture of 15 MiB makes 45, so the oldest goes and 30
    // stay.
    while (s.unusedBytes > HeldPictures::unusedBytesKept && !s.unused.empty()) {
        const QString url = s.unused.front();
        s.unused.pop_front();
        const auto entry = s.byUrl.find(url);
        if (entry == s.byUrl.end())
            continue;
        s.unusedBytes -= entry->bytes.size();
        s.urlById.remove(entry->id);
        s.byUrl.erase(entry);
    }
}

} // namespace

QUrl HeldPictures::hold(const QString &url)
{
    Store &s = store();
    const QMutexLocker lock(&s.mutex);
    const auto entry = s.byUrl.find(url);
    if (entry == s.byUrl.end())
        return {};
    takeHold(s, *entry, url);
    return addressOf(*entry);
}

QUrl HeldPictures::put(const QString &url, const QByteArray &bytes)
{
    Store &s = store();
    const QMutexLocker lock(&s.mutex);
    auto entry = s.byUrl.find(url);
    if (entry == s.byUrl.end()) {
        // Ids are never used again, so Qt's own cache of decoded pictures
        // cannot show an older picture under a new entry.
        const QString id = QString::number(++s.lastId);
        entry = s.byUrl.insert(url, Entry{id, bytes, 0});
        s.urlById.insert(id, url);
        // Set directly, since takeHold would subtract the size from `unusedBytes`, where this new
        // entry was never counted.
        entry->holders = 1;
    } else {
        takeHold(s, *entry, url);
    }
    return addressOf(*entry);
}

void HeldPictures::release(const QUrl &source)
{
    if (source.isEmpty())
        return;
    Store &s = store();
    const QMutexLocker lock(&s.mutex);
    // The path is "/" and the id, so "/12" becomes "12"; an unknown id gives an empty address and
    // changes nothing.
    const QString url = s.urlById.value(source.path().mid(1));
    const auto entry = s.byUrl.find(url);
    if (url.isEmpty() || entry == s.byUrl.end() || entry->holders == 0)
        return;
    if (--entry->holders > 0)
        return;
    s.unused.push_back(url);
    s.unusedBytes += entry->bytes.size();
    // This may erase the entry just released, so `entry` must not be used afterwards.
    dropUnusedOverLimit(s);
}

QByteArray HeldPictures::bytesFor(const QString &id)
{
    Store &s = store();
    const QMutexLocker lock(&s.mutex);
    // The returned QByteArray shares its data by reference count, so it stays readable after the
    // entry is dropped.
    const auto entry = s.byUrl.constFind(s.urlById.value(id));
    return entry == s.byUrl.constEnd() ? QByteArray() : entry->bytes;
}

void HeldPictures::provideTo(QQmlEngine *engine)
{
    if (engine && !engine->imageProvider(providerId))
        engine->addImageProvider(providerId, new HeldPictureProvider);
}

HeldPictureProvider::HeldPictureProvider()
    // Decoding never holds up the UI thread, whatever the Image asks.
    : QQuickImageProvider(QQuickImageProvider::Image, QQmlImageProviderBase::ForceAsynchronousImageLoading)
{
}

QImage HeldPictureProvider::requestImage(const QString &id, QSize *size, const QSize &requestedSize)
{
    QByteArray bytes = HeldPictures::bytesFor(id);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    const QSize original = reader.size();
    if (original.isValid() && (requestedSize.width() > 0 || requestedSize.height() > 0)) {
        const qreal byWidth = requestedSize.width() > 0 ? qreal(requestedSize.width()) / original.width() : 0;
        const qreal byHeight = requestedSize.height() > 0 ? qreal(requestedSize.height()) / original.height()
                                                          : 0;
        // The larger ratio covers both sides: 1000x500 asked for at 200x200 gives 0.2 and 0.4, so
        // it is decoded at 400x200. A side not asked for counts as 0 and never wins.
        const qreal scale = std::max(byWidth, byHeight);
        if (scale < 1) {
            reader.setScaledSize(QSize(std::max(1, qRound(original.width() * scale)),
                                       std::max(1, qRound(original.height() * scale))));
        }
    }
    QImage image;
    if (!reader.read(&image))
        image = QImage();
    // Reports the size before scaling; when the head gave none, nothing was scaled and the decoded
    // size serves.
    if (size)
        *size = original.isValid() ? original : image.size();
    return image;
}

} // namespace telvora
