#include "service/image/LocalImageCacheService.h"

#include "core/Clock.h"
#include "platform/DataFolders.h"
#include "service/api/HardenedRequest.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QUrl>

#include <QCoroNetworkReply>

#include <algorithm>
#include <climits>
#include <memory>

namespace telvora {

namespace {

constexpr int maxRedirects = 5;

// How far Qt's network thread may read ahead of this thread. Without a bound
// it reads as fast as the peer sends and hands the data over in one piece
// when this thread gets to it, so the cap would be checked too late.
constexpr qint64 readAheadBytes = 1024 * 1024;

// A hit moves a file's use time only when it is older than this, so that
// scrolling over images already on screen does not write to the disk.
constexpr qint64 useTimeResolutionMs = 10 * 60 * 1000;

int msCount(std::chrono::milliseconds ms)
{
    return static_cast<int>(std::clamp<qint64>(ms.count(), 0, INT_MAX));
}

// Ends a download's HTTP client: open replies are aborted at once and the
// manager goes on the next turn of the event loop (the download usually ends
// inside a signal of one of its replies).
struct ForcedClose {
    void operator()(QNetworkAccessManager *client) const
    {
        const auto replies = client->findChildren<QNetworkReply *>();
        for (QNetworkReply *reply : replies) {
            if (!reply->isFinished())
                reply->abort();
        }
        client->deleteLater();
    }
};
using DownloadClient = std::unique_ptr<QNetworkAccessManager, ForcedClose>;

bool isWebScheme(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

// Qt's network stack also opens file:, qrc: and data: addresses; an image
// address from the backend must never make the client read local files.
bool isFetchable(const QUrl &url)
{
    return url.isValid() && isWebScheme(url) && !url.host().isEmpty();
}

bool isSuccess(const QVariant &status)
{
    return status.isValid() && status.toInt() >= 200 && status.toInt() <= 299;
}

// A missing content type is accepted; a sent one must name an image type.
bool acceptsContentType(const QNetworkReply *reply)
{
    if (!reply->hasRawHeader("content-type"))
        return true;
    const QByteArray value = reply->rawHeader("content-type");
    const qsizetype parameters = value.indexOf(';');
    const QByteArray mediaType = (parameters < 0 ? value : value.first(parameters)).trimmed().toLower();
    return mediaType.startsWith("image/");
}

QNetworkRequest imageRequest(const QUrl &address)
{
    // Qt follows redirects to http and https only and never from https to
    // http; the `redirected` handler below counts them, and Qt's own limit
    // only backs that count up.
    QNetworkRequest request = hardenedRequest(address, QNetworkRequest::NoLessSafeRedirectPolicy, maxRedirects + 1);
    request.setRawHeader("accept", "image/*,*/*;q=0.8");
    return request;
}

// Whether a cached file still reads as an image. Only the head is read: a
// full decode here would decode every shown image twice. A file whose body is
// broken behind a sound head fails to decode in the view, which then removes
// it (LocalImageCacheService::removeFile).
bool readsAsImage(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw ImageCacheError(QStringLiteral("cannot open a cached image: ") + file.errorString());
    QImageReader reader(&file);
    reader.setDecideFormatFromContent(true);
    if (!reader.canRead())
        return false;
    // A format that cannot tell its size before decoding counts as readable;
    // otherwise such files would be fetched again on every lookup.
    return !reader.supportsOption(QImageIOHandler::Size) || reader.size().isValid();
}

// The folders from the program's own one down to `folder`, each owner-only:
// what the user has looked at is theirs alone. The root above (the user's data
// folder) is not the program's to change.
bool makeCacheFolders(const QString &folder)
{
    const QString own = platform::joinPath(platform::imageCacheRoot(), QStringLiteral("Telvora 2.0"));
    const QString relative = QDir(own).relativeFilePath(folder);
    if (relative.startsWith(QLatin1String("..")) || QDir::isAbsolutePath(relative))
        return QDir().mkpath(folder);
    QString path = own;
    if (!platform::ensurePrivateFolder(path))
        return false;
    for (const QString &part : relative.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        path = platform::joinPath(path, part);
        if (!platform::ensurePrivateFolder(path))
            return false;
    }
    return true;
}

void store(const QString &path, const QByteArray &bytes)
{
    const QString folder = QFileInfo(path).absolutePath();
    if (!makeCacheFolders(folder))
        throw ImageCacheError(QStringLiteral("cannot create the image cache folder"));
    // Written beside the target and renamed over it, so a reader never sees
    // half a file and a failed write leaves no broken one behind.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)
        || !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        || file.write(bytes) != bytes.size() || !file.commit())
        throw ImageCacheError(QStringLiteral("cannot write a cached image: ") + file.errorString());
}

// File times are compared with those the file system itself writes, so they
// come from the system clock rather than the program's Clock.
void markUsed(const QString &path, const QFileInfo &info)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // A time ahead of the clock (the clock was set back) is moved as well,
    // or the file would count as the newest for as long.
    const qint64 age = info.lastModified().msecsTo(now);
    if (age >= 0 && age < useTimeResolutionMs)
        return;
    // Opened for writing because Windows changes times only through such a
    // handle; ExistingOnly keeps a file deleted meanwhile from coming back
    // empty. A file whose time cannot be moved is still served; it only ages.
    QFile file(path);
    if (file.open(QIODevice::ReadWrite | QIODevice::ExistingOnly))
        file.setFileTime(now, QFileDevice::FileModificationTime);
}

// What this process believes each cache folder holds, in bytes. Walking a full
// cache costs thousands of file look-ups, so it is walked only when this
// figure passes the limit (or on the first write of a run). Files that others
// delete make it too high, which only brings the next walk forward.
QHash<QString, qint64> &knownFolderSizes()
{
    static QHash<QString, qint64> sizes;
    return sizes;
}

// Called after `written` (of `writtenBytes`) was stored: while the cache
// holds more than `limit`, deletes its least recently used files, never
// `written` itself. It goes down to nine tenths of the limit, so that a full
// cache is walked once per tenth of its size written, not after every image.
// Failures are left alone: the image is stored either way.
void keepUnderLimit(const QString &written, qint64 writtenBytes, qint64 limit)
{
    const QString folder = LocalImageCacheService::cacheFolder();
    QHash<QString, qint64> &sizes = knownFolderSizes();
    if (const auto known = sizes.find(folder); known != sizes.end()) {
        *known += writtenBytes;
        if (*known <= limit)
            return;
    }

    struct Entry {
        QString path;
        qint64 bytes;
        QDateTime used;
    };
    QList<Entry> entries;
    qint64 total = 0;
    const QString keep = QFileInfo(written).absoluteFilePath();
    QDirIterator files(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        files.next();
        const QFileInfo info = files.fileInfo();
        total += info.size();
        if (info.absoluteFilePath() != keep)
            entries.append({info.absoluteFilePath(), info.size(), info.lastModified()});
    }
    if (total > limit) {
        std::sort(entries.begin(), entries.end(),
                  [](const Entry &a, const Entry &b) { return a.used < b.used; });
        const qint64 target = limit - limit / 10;
        for (const Entry &entry : entries) {
            if (total <= target)
                break;
            if (QFile::remove(entry.path))
                total -= entry.bytes;
        }
    }
    sizes.insert(folder, total);
}

} // namespace

LocalImageCacheService::LocalImageCacheService(ImageCacheLimits limits)
    : m_limits(limits)
{
}

QString LocalImageCacheService::cacheFolder()
{
    using platform::joinPath;
    return joinPath(joinPath(joinPath(platform::imageCacheRoot(), QStringLiteral("Telvora 2.0")),
                             QStringLiteral("cache")),
                    QStringLiteral("images"));
}

QString LocalImageCacheService::_fileFor(const QString &url, const QString &bucket)
{
    return platform::joinPath(platform::joinPath(cacheFolder(), bucket),
                              _fnv1a64(url) + _extensionFromUrl(url));
}

QString LocalImageCacheService::_fnv1a64(const QString &text)
{
    quint64 hash = 0xcbf29ce484222325ULL;
    const QByteArray bytes = text.toUtf8();
    for (const char byte : bytes) {
        hash ^= static_cast<quint8>(byte);
        hash *= 0x100000001b3ULL;
    }
    // The name is the hash read as a signed number: a negative one is "-" and
    // its magnitude. The magnitude is taken unsigned so that the lowest value
    // (magnitude 2^63) is written too.
    const bool negative = static_cast<qint64>(hash) < 0;
    const quint64 magnitude = negative ? ~hash + 1 : hash;
    QString name = QString::number(magnitude, 16);
    if (negative)
        name.prepend(QLatin1Char('-'));
    return name.rightJustified(16, QLatin1Char('0'));
}

QString LocalImageCacheService::_extensionFromUrl(const QString &url)
{
    const QUrl parsed(url);
    if (parsed.isValid()) {
        const QString path = parsed.path().toLower();
        for (const char *extension : {".jpg", ".jpeg", ".png", ".webp"}) {
            if (path.endsWith(QLatin1String(extension)))
                return QLatin1String(extension);
        }
    }
    return QStringLiteral(".img");
}

bool LocalImageCacheService::decodesAsImage(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    QImage image;
    return reader.read(&image) && !image.isNull();
}

bool LocalImageCacheService::removeFile(const QString &url, const QString &bucket) const
{
    QFile file(_fileFor(url, bucket));
    return !file.exists() || file.remove();
}

QCoro::Task<std::optional<QString>> LocalImageCacheService::getImage(QString url, QString bucket) const
{
    if (url.isEmpty())
        co_return std::nullopt;
    const ImageCacheLimits limits = m_limits;

    const QString path = _fileFor(url, bucket);
    const QFileInfo info(path);
    if (info.isFile() && info.size() > 0) {
        if (readsAsImage(path)) {
            markUsed(path, info);
            co_return path;
        }
        if (!QFile::remove(path))
            throw ImageCacheError(QStringLiteral("cannot remove a cached image that does not decode"));
    }

    const std::optional<QByteArray> bytes = co_await _download(url, limits);
    if (!bytes || bytes->isEmpty() || !decodesAsImage(*bytes))
        co_return std::nullopt;
    store(path, *bytes);
    keepUnderLimit(path, bytes->size(), limits.maxCacheBytes);
    co_return path;
}

QCoro::Task<std::optional<QByteArray>> LocalImageCacheService::_download(QString url, ImageCacheLimits limits)
{
    const QUrl address(url);
    if (!isFetchable(address))
        co_return std::nullopt;

    DownloadClient client(new QNetworkAccessManager());
    QNetworkReply *reply = client->get(imageRequest(address));
    const int connectMs = msCount(limits.connectTimeout);
    const int headMs = msCount(limits.headTimeout);
    const int idleMs = msCount(limits.bodyIdle);
    const qint64 maxBytes = limits.maxImageBytes;

    // The connect limit covers making the connection and sending the request,
    // for the first address and for each redirect; the head limit the wait
    // for that address's answer; the idle limit runs from the answer's head
    // and starts over with every piece of the body.
    ClockTimer *connectLimit = Clock::instance().createTimer(reply);
    connectLimit->setSingleShot(true);
    QObject::connect(connectLimit, &ClockTimer::timeout, reply, [reply] { reply->abort(); });
    ClockTimer *headLimit = Clock::instance().createTimer(reply);
    headLimit->setSingleShot(true);
    QObject::connect(headLimit, &ClockTimer::timeout, reply, [reply] { reply->abort(); });
    QObject::connect(reply, &QNetworkReply::requestSent, connectLimit,
                     [reply, connectLimit, headLimit, headMs] {
                         connectLimit->stop();
                         headLimit->start(headMs);
                         // Qt passes the bound on only once the request is under way.
                         if (reply->readBufferSize() != readAheadBytes)
                             reply->setReadBufferSize(readAheadBytes);
                     });
    ClockTimer *idleLimit = Clock::instance().createTimer(reply);
    idleLimit->setSingleShot(true);
    QObject::connect(idleLimit, &ClockTimer::timeout, reply, [reply] { reply->abort(); });
    // Qt follows redirects on the same reply, so this one runs over the whole chain.
    ClockTimer *wholeLimit = Clock::instance().createTimer(reply);
    wholeLimit->setSingleShot(true);
    QObject::connect(wholeLimit, &ClockTimer::timeout, reply, [reply] { reply->abort(); });
    auto redirects = std::make_shared<int>(0);
    auto received = std::make_shared<QByteArray>();
    QObject::connect(
        reply, &QNetworkReply::redirected, reply,
        [reply, connectLimit, headLimit, idleLimit, connectMs, redirects, received](const QUrl &target) {
            const bool downgrade = reply->url().scheme().compare(QLatin1String("https"), Qt::CaseInsensitive)
                    == 0
                && target.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0;
            if (++*redirects > maxRedirects || !isFetchable(target) || downgrade) {
                reply->abort();
                return;
            }
            headLimit->stop();
            idleLimit->stop();
            received->clear();
            connectLimit->start(connectMs);
        });
    // A success that is no image, or announces more than the cap, is refused
    // as soon as its head arrives, instead of after its whole body. (Qt fails
    // error statuses by itself; aborting those as well only makes it complain.)
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply,
                     [reply, connectLimit, headLimit, idleLimit, idleMs, maxBytes] {
                         const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
                         if (!status.isValid())
                             return;
                         connectLimit->stop();
                         headLimit->stop();
                         const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
                         if (isSuccess(status)
                             && (!acceptsContentType(reply)
                                 || (announced.isValid() && announced.toLongLong() > maxBytes))) {
                             reply->abort();
                             return;
                         }
                         idleLimit->start(idleMs);
                     });
    // The body is taken in as it arrives and counted, and dropped at once when
    // it passes the cap.
    const auto takeIn = [reply, received, maxBytes] {
        if (reply->bytesAvailable() > maxBytes - received->size()) {
            received->clear();
            reply->abort();
            return false;
        }
        received->append(reply->readAll());
        return true;
    };
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [takeIn, idleLimit, idleMs] {
        if (takeIn())
            idleLimit->start(idleMs);
    });
    connectLimit->start(connectMs);
    wholeLimit->start(msCount(limits.wholeDeadline));

    co_await reply;

    std::optional<QByteArray> body;
    if (reply->error() == QNetworkReply::NoError
        && isSuccess(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute)) && acceptsContentType(reply)
        && takeIn())
        body = std::move(*received);
    client.reset();
    co_return body;
}

} // namespace telvora
