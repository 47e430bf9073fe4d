#include "service/image/LocalImageCacheService.h"

#include "core/Clock.h"
#include "platform/DataFolders.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QUrl>

#include <QCoroNetworkReply>

#include <memory>

namespace telvora {

namespace {

constexpr int maxRedirects = 5;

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
    QNetworkRequest request(address);
    request.setRawHeader("accept", "image/*,*/*;q=0.8");
    // Qt follows redirects to http and https only and never from https to
    // http; the `redirected` handler below counts them.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    // The count is kept in the handler; Qt's own limit only backs it up.
    request.setMaximumRedirectsAllowed(maxRedirects + 1);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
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
        throw ImageCacheError("cannot open a cached image: " + file.errorString().toStdString());
    QImageReader reader(&file);
    reader.setDecideFormatFromContent(true);
    if (!reader.canRead())
        return false;
    // A format that cannot tell its size before decoding counts as readable;
    // otherwise such files would be fetched again on every lookup.
    return !reader.supportsOption(QImageIOHandler::Size) || reader.size().isValid();
}

void store(const QString &path, const QByteArray &bytes)
{
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        throw ImageCacheError("cannot create the image cache folder");
    // Written beside the target and renamed over it, so a reader never sees
    // half a file and a failed write leaves no broken one behind.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw ImageCacheError("cannot write a cached image: " + file.errorString().toStdString());
}

} // namespace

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

    const QString path = _fileFor(url, bucket);
    const QFileInfo info(path);
    if (info.isFile() && info.size() > 0) {
        if (readsAsImage(path))
            co_return path;
        if (!QFile::remove(path))
            throw ImageCacheError("cannot remove a cached image that does not decode");
    }

    const std::optional<QByteArray> bytes = co_await _download(url);
    if (!bytes || bytes->isEmpty() || !decodesAsImage(*bytes))
        co_return std::nullopt;
    store(path, *bytes);
    co_return path;
}

QCoro::Task<std::optional<QByteArray>> LocalImageCacheService::_download(QString url)
{
    const QUrl address(url);
    if (!isFetchable(address))
        co_return std::nullopt;

    DownloadClient client(new QNetworkAccessManager());
    QNetworkReply *reply = client->get(imageRequest(address));

    // The limit covers making the connection and sending the request, for the
    // first address and for each redirect; the answer itself has none.
    ClockTimer *connectLimit = Clock::instance().createTimer(reply);
    connectLimit->setSingleShot(true);
    QObject::connect(connectLimit, &ClockTimer::timeout, reply, [reply] { reply->abort(); });
    QObject::connect(reply, &QNetworkReply::requestSent, connectLimit, &ClockTimer::stop);
    auto redirects = std::make_shared<int>(0);
    QObject::connect(
        reply, &QNetworkReply::redirected, reply, [reply, connectLimit, redirects](const QUrl &target) {
            const bool downgrade = reply->url().scheme().compare(QLatin1String("https"), Qt::CaseInsensitive)
                    == 0
                && target.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0;
            if (++*redirects > maxRedirects || !isFetchable(target) || downgrade) {
                reply->abort();
                return;
            }
            connectLimit->start(int(connectTimeout.count()));
        });
    // A success that is no image is refused as soon as its head arrives,
    // instead of after its whole body. (Qt fails error statuses by itself;
    // aborting those as well only makes it complain.)
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, connectLimit] {
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!status.isValid())
            return;
        connectLimit->stop();
        if (isSuccess(status) && !acceptsContentType(reply))
            reply->abort();
    });
    connectLimit->start(int(connectTimeout.count()));

    co_await reply;

    std::optional<QByteArray> body;
    if (reply->error() == QNetworkReply::NoError
        && isSuccess(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute)) && acceptsContentType(reply))
        body = reply->readAll();
    client.reset();
    co_return body;
}

} // namespace telvora
