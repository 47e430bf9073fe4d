#pragma once

#include <QByteArray>
#include <QString>

#include "core/Failure.h"

#include <QCoroTask>

#include <chrono>
#include <optional>

namespace telvora {

// A file-system failure of the image cache (a folder that cannot be made, a
// file that cannot be opened, written or removed). The caller shows its
// placeholder, as for a missing image.
class ImageCacheError : public TypedError
{
public:
    explicit ImageCacheError(QString message)
        : TypedError(Failure::Kind::storage, std::move(message))
    {
    }
};

// What the image cache allows itself: the bounds of one download and the size
// of the whole cache. Tests shorten them.
struct ImageCacheLimits {
    // Making the connection and sending the request, for each address of a
    // redirect chain.
    std::chrono::milliseconds connectTimeout{10000};
    // From the request sent to the answer's head, for each address.
    std::chrono::milliseconds headTimeout{20000};
    // Longest pause in the body once the answer's head has come.
    std::chrono::milliseconds bodyIdle{10000};
    // The whole download, from the first request to the body's last byte,
    // redirects included: a body that keeps dripping ends here.
    std::chrono::milliseconds wholeDeadline{30000};
    // One image, by its announced length or as counted while it arrives.
    qint64 maxImageBytes = 20 * 1024 * 1024;
    // All buckets together; past it the least recently used files go.
    qint64 maxCacheBytes = qint64(512) * 1024 * 1024;
};

// Posters, backdrops, cast photos, season posters and episode thumbnails kept
// as files, so that an image is downloaded once and then read from disk on
// every later visit and run. One file per address and bucket, named by a hash
// of the address text; no index, no expiry, no memory layer. A file's
// modification time is its last use: a hit moves it forward, and after each
// write the least recently used files are deleted while the cache is over
// ImageCacheLimits::maxCacheBytes.
//
// Holds only its limits: any number of instances may be used at once, from
// the UI thread. A lookup keeps copies of all it needs, so it may outlive the
// instance that started it (and the object that awaits it).
class LocalImageCacheService
{
public:
    // The buckets the screens use, one sub-folder each.
    static inline const QString posters = QStringLiteral("posters");
    static inline const QString backdrops = QStringLiteral("backdrops");
    static inline const QString profiles = QStringLiteral("profiles");
    static inline const QString seasonPosters = QStringLiteral("season_posters");
    static inline const QString thumbnails = QStringLiteral("thumbnails");

    explicit LocalImageCacheService(ImageCacheLimits limits = {});

    const ImageCacheLimits &limits() const { return m_limits; }

    // The cached file of `url` in `bucket`, downloading it on a miss; none for
    // an empty address or when the image cannot be had (download failed,
    // refused or not an image). A cached file that is empty or no longer reads
    // as an image is replaced. Throws ImageCacheError on a file-system failure.
    QCoro::Task<std::optional<QString>> getImage(QString url, QString bucket) const;

    // Deletes the cached file of `url` in `bucket`, for a caller that found
    // the file does not decode after all. False when it cannot be deleted;
    // true when it is gone (or was never there).
    bool removeFile(const QString &url, const QString &bucket) const;

    // Folder holding the buckets: the image cache root of the platform layer
    // followed by "Telvora 2.0", "cache" and "images". Not created here.
    static QString cacheFolder();
    // Path of the file for `url` in `bucket` (it may not exist).
    static QString _fileFor(const QString &url, const QString &bucket);

    // FNV-1a (64 bits) over the UTF-8 bytes of `text`, written as a signed
    // hexadecimal number ("-" and the magnitude when negative), left-padded
    // with "0" to 16 characters. "" gives "-340d631b7bdddcdb".
    static QString _fnv1a64(const QString &text);

    // ".jpg", ".jpeg", ".png" or ".webp" when the address's path (lower-cased,
    // without query or fragment) ends with it, else ".img" (also for an
    // address that does not parse).
    static QString _extensionFromUrl(const QString &url);

    // The body of a GET of `url`, or none: only http and https addresses are
    // fetched; the connection must be made within the connect limit; the
    // status must be 2xx and a content type, when sent, an image type; the
    // body may pause for at most the idle limit and may not pass the image
    // cap (the download is aborted as soon as it does); the whole download
    // ends at its deadline, however steadily it runs. Redirects are followed
    // up to 5 times, to http or https only and never from https to http. The
    // download's HTTP client is closed on every path.
    static QCoro::Task<std::optional<QByteArray>> _download(QString url, ImageCacheLimits limits = {});

    // True when `bytes` decode as an image.
    static bool decodesAsImage(const QByteArray &bytes);

private:
    ImageCacheLimits m_limits;
};

} // namespace telvora
