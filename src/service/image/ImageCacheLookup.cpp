#include "service/image/ImageCacheLookup.h"

#include "service/image/HeldPictures.h"

#include <QBuffer>
#include <QImageReader>
#include <QPointer>

namespace telvora {

namespace {

bool isHeld(const QUrl &source)
{
    return source.scheme() == QLatin1String("image");
}

// Only the head is read: the image provider decodes the picture, and one that
// fails there ends as the view's error.
bool readsAsPicture(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    return reader.canRead();
}

} // namespace

ImageCacheLookup::ImageCacheLookup(QObject *parent)
    : QObject(parent)
{
}

ImageCacheLookup::~ImageCacheLookup()
{
    if (isHeld(m_source))
        HeldPictures::release(m_source);
}

void ImageCacheLookup::setUrl(const QString &url)
{
    if (url == m_url)
        return;
    m_url = url;
    Q_EMIT urlChanged();
    m_refetched = false;
    restart();
}

void ImageCacheLookup::setCacheBucket(const QString &bucket)
{
    if (bucket == m_bucket)
        return;
    m_bucket = bucket;
    Q_EMIT cacheBucketChanged();
    m_refetched = false;
    restart();
}

void ImageCacheLookup::setInMemory(bool inMemory)
{
    if (inMemory == m_inMemory)
        return;
    m_inMemory = inMemory;
    Q_EMIT inMemoryChanged();
    m_refetched = false;
    restart();
}

void ImageCacheLookup::classBegin()
{
    // QML sets the properties one by one; one lookup for all of them.
    m_complete = false;
}

void ImageCacheLookup::componentComplete()
{
    m_complete = true;
    restart();
}

void ImageCacheLookup::reportUndecodable()
{
    if (m_status != Ready || m_refetched)
        return;
    if (m_inMemory) {
        ++m_generation;
        settle(None, QUrl());
        return;
    }
    m_refetched = true;
    if (!m_service.removeFile(m_url, m_bucket)) {
        ++m_generation;
        settle(None, QUrl());
        return;
    }
    restart();
}

void ImageCacheLookup::restart()
{
    if (!m_complete)
        return;
    const quint64 generation = ++m_generation;
    if (m_url.isEmpty()) {
        settle(None, QUrl());
        return;
    }
    ++m_lookupCount;
    Q_EMIT lookupCountChanged();
    if (m_inMemory) {
        // Another view shows it already (or did a moment ago): no download.
        if (const QUrl held = HeldPictures::hold(m_url); !held.isEmpty()) {
            settle(Ready, held);
            return;
        }
        settle(Loading, QUrl());
        fetchToMemory(generation, m_url);
        return;
    }
    settle(Loading, QUrl());
    run(generation, m_url, m_bucket);
}

// A held `source` comes with a hold of its own, and the hold of the source it
// replaces is let go of, also when both are the same picture.
void ImageCacheLookup::settle(Status status, const QUrl &source)
{
    const QUrl previous = m_source;
    const bool changed = status != m_status || source != m_source;
    m_status = status;
    m_source = source;
    if (isHeld(previous))
        HeldPictures::release(previous);
    // Given to the engine the first time it is needed, so every engine (the
    // program's, each test's, the screenshot renderers') reads held pictures.
    if (isHeld(source))
        HeldPictures::provideTo(qmlEngine(this));
    if (changed)
        Q_EMIT statusChanged();
}

QCoro::Task<> ImageCacheLookup::run(quint64 generation, QString url, QString bucket)
{
    QPointer<ImageCacheLookup> self(this);
    // The lookup may outlive this object: it uses a service of its own.
    const LocalImageCacheService service = m_service;
    std::optional<QString> file;
    try {
        file = co_await service.getImage(url, bucket);
    } catch (...) {
        // A file-system failure ends like a missing image: in the placeholder.
        file.reset();
    }
    if (!self || generation != m_generation)
        co_return;
    settle(file ? Ready : None, file ? QUrl::fromLocalFile(*file) : QUrl());
}

QCoro::Task<> ImageCacheLookup::fetchToMemory(quint64 generation, QString url)
{
    QPointer<ImageCacheLookup> self(this);
    // The same download and limits as the cache's, without its files.
    const ImageCacheLimits limits = m_service.limits();
    const std::optional<QByteArray> bytes = co_await LocalImageCacheService::_download(url, limits);
    if (!self || generation != m_generation)
        co_return;
    if (!bytes || bytes->isEmpty() || !readsAsPicture(*bytes)) {
        settle(None, QUrl());
        co_return;
    }
    settle(Ready, HeldPictures::put(url, *bytes));
}

} // namespace telvora
