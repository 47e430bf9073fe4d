/*
 * Exercises the image cache from file naming to eviction, with a scripted HTTP peer as the web and
 * a CacheRoot as the disk. Most tests start a getImage() task, drive it with finish() and compare
 * the returned path, the files left on disk and the requests the peer saw. A failed download
 * yields no value, while a file system failure yields an error. The tests of time limits put a
 * FakeClock in place before the lookup starts, use a ClockProbe to wait until a limit is armed,
 * and then advance to one millisecond before it and onto it.
 */
#include "ImageCacheFixture.h"

#include "platform/DataFolders.h"
#include "service/image/LocalImageCacheService.h"
#include "support/ClockProbe.h"
#include "support/FakeClock.h"
#include "support/ScriptedHttpPeer.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace telvora;
using namespace telvora::test;

namespace {

// Runs one lookup to its end and returns its file, or nullopt when there is no picture to give. A
// lookup that hangs or fails with an error becomes an exception, so it cannot be mistaken for
// nullopt.
std::optional<QString> lookUp(const QString &url, const QString &bucket = LocalImageCacheService::posters)
{
    // The service is a temporary that is gone after this statement while the task may still be
    // running, so the task has to carry what it needs from it.
    auto pending = startTask(LocalImageCacheService().getImage(url, bucket));
    if (!finish(pending))
        throw std::runtime_error("the lookup did not finish");
    if (pending->error)
        std::rethrow_exception(pending->error);
    return *pending->value;
}

// The cache keeps the time of last use as the file's modification time, which is what these tests
// read and set.
QDateTime useTime(const QString &path)
{
    return QFileInfo(path).lastModified();
}

// Keeps the permission bits and drops the file type. A path that cannot be read gives 0, which
// matches neither of the expected modes 0600 and 0700.
mode_t modeOf(const QString &path)
{
    struct stat st { };
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : mode_t(0);
}

// ExistingOnly makes a wrong path fail instead of creating an empty file there, and opening
// without truncation keeps the picture's bytes.
bool setUseTime(const QString &path, const QDateTime &time)
{
    QFile file(path);
    return file.open(QIODevice::ReadWrite | QIODevice::ExistingOnly)
        && file.setFileTime(time, QFileDevice::FileModificationTime);
}

// A picture followed by filler up to `size` bytes: it still decodes.
QByteArray paddedImage(qint64 size)
{
    // The filler comes after the PNG's closing chunk, where a decoder has already stopped. `size`
    // has to be at least the picture's own length for the result to have that size.
    const QByteArray png = imageBytes("PNG");
    return png + QByteArray(size - png.size(), '\0');
}

// Restores an environment variable when the test ends.
class EnvGuard
{
public:
    // An unset variable and an empty one both read as an empty value, so whether it was set is
    // kept apart. The name is stored as a pointer and has to outlive the guard; the callers pass
    // literals.
    explicit EnvGuard(const char *name)
        : m_name(name)
        , m_value(qgetenv(name))
        , m_set(qEnvironmentVariableIsSet(name))
    {
    }
    ~EnvGuard()
    {
        if (m_set)
            qputenv(m_name, m_value);
        else
            qunsetenv(m_name);
    }

private:
    const char *m_name;
    QByteArray m_value;
    bool m_set;
};

// Tells whether a local file was opened since the watch began (inotify).
class OpenWatch
{
public:
    // An empty path sets no watch, and opened() then answers false. This serves the rows that name
    // no local file.
    explicit OpenWatch(const QString &path)
    {
        if (path.isEmpty())
            return;
        // Non-blocking, so that opened() returns at once when nothing has happened instead of
        // waiting for an event.
        m_fd = ::inotify_init1(IN_NONBLOCK);
        if (m_fd >= 0 && ::inotify_add_watch(m_fd, QFile::encodeName(path).constData(), IN_OPEN) < 0) {
            ::close(m_fd);
            m_fd = -1;
        }
        // Without a working watch opened() would answer false and the test would pass without
        // having looked, so this counts as a failure.
        QVERIFY2(m_fd >= 0, "cannot watch the file");
    }
    ~OpenWatch()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool opened() const
    {
        char events[4096];
        // Reading takes the events out of the queue, so a second call tells of later opens alone.
        // With no events the read fails and the answer is false.
        return m_fd >= 0 && ::read(m_fd, events, sizeof events) > 0;
    }

private:
    // -1 stands for no watch, and the destructor then has nothing to close.
    int m_fd = -1;
};

} // namespace

// Qt Test calls a slot once for each row its _data slot adds, and once if it has none. The tests
// build their own cache root and peer, so they do not depend on running in this order.
class ImageCacheTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void fileNames_data();
    void fileNames();
    void extensions_data();
    void extensions();
    void cacheRoot_data();
    void cacheRoot();
    void fileLayout();

    void emptyAddressIsNone();
    void missIsDownloadedOnceThenRead();
    void cachedFileIsServedWithoutNetwork();
    void ownerOnlyFiles_data();
    void ownerOnlyFiles();
    void answers_data();
    void answers();
    void emptyFileIsFetchedAgain();
    void corruptedFileIsReplaced_data();
    void corruptedFileIsReplaced();
    void onlyWebAddressesAreFetched_data();
    void onlyWebAddressesAreFetched();
    void sameAddressInTwoBuckets();
    void redirects_data();
    void redirects();
    void connectLimit_data();
    void connectLimit();
    void waitForTheHeadIsLimited_data();
    void waitForTheHeadIsLimited();
    void bodyLimits_data();
    void bodyLimits();
    void steadyBody_data();
    void steadyBody();
    void drippedImageEndsAtItsDeadline_data();
    void drippedImageEndsAtItsDeadline();
    void hitRefreshesUseTime_data();
    void hitRefreshesUseTime();
    void leastRecentlyUsedGoFirst();
    void justWrittenFileIsKept();
    void fileSystemFailureFailsTheLookup();
};

void ImageCacheTest::fileNames_data()
{
    // Expected names computed apart from the code: FNV-1a 64 over the UTF-8
    // bytes, read as a signed number, "-" and magnitude, padded to 16.
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("name");
    // With no bytes to mix in, the hash is FNV-1a's 64-bit starting value, cbf29ce484222325. Its
    // top bit is set, so it reads as negative and is written as a minus and 340d631b7bdddcdb: 17
    // characters, one more than the padded width.
    QTest::newRow("empty text") << ""
                                << "-340d631b7bdddcdb";
    QTest::newRow("standard vector 'a'") << "a"
                                         << "-509c23b379fe1374";
    QTest::newRow("top bit clear") << "http://127.0.0.1:18480/img/p.jpg"
                                   << "6cb1c18da3f3952b";
    QTest::newRow("top bit clear, leading zero") << "https://img.example/p/18.jpg"
                                                 << "0507cc49f242d2f7";
    QTest::newRow("negative, 16 digits") << "https://image.tmdb.org/t/p/w500/abc.jpg"
                                         << "-3311e0253c4a81cb";
    // The magnitude has 14 digits and the minus makes 15 characters, so one zero is added, and it
    // goes before the sign. The next row has 13 digits and gets two.
    QTest::newRow("negative, zero before the sign") << "https://img.example/p/241.jpg"
                                                    << "0-716e28d33dbe5b";
    QTest::newRow("negative, two zeros before the sign") << "https://img.example/p/852.jpg"
                                                         << "00-65b1305771ba9";
    // Both accented letters take two bytes in UTF-8, so hashing UTF-16 units or Latin-1 bytes
    // would give another name.
    QTest::newRow("non-ASCII as UTF-8")
        << QStringLiteral("https://image.tmdb.org/t/p/original/\u00e7\u00e3o.png") << "0c57a44b8ce20013";
}

// The names are fixed values because they tie an address to a file on disk: if the function gave
// other names, pictures already cached would no longer be found.
void ImageCacheTest::fileNames()
{
    QFETCH(QString, address);
    QFETCH(QString, name);
    QCOMPARE(LocalImageCacheService::_fnv1a64(address), name);
}

void ImageCacheTest::extensions_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("extension");
    QTest::newRow(".jpg") << "https://h/p/a.jpg"
                          << ".jpg";
    // Case is ignored when matching and the result is lower case, so .JPG and .WebP give .jpg and
    // .webp.
    QTest::newRow("upper-case .JPG") << "https://h/p/A.JPG"
                                     << ".jpg";
    QTest::newRow(".jpeg") << "https://h/p/a.jpeg"
                           << ".jpeg";
    QTest::newRow(".png with a query") << "https://h/p/a.png?x=1"
                                       << ".png";
    QTest::newRow(".webp") << "https://h/p/a.WebP"
                           << ".webp";
    // Extensions outside the known few fall back to .img, as do addresses without one.
    QTest::newRow("other extension") << "https://h/p/a.gif"
                                     << ".img";
    QTest::newRow("no extension") << "https://h/p/poster"
                                  << ".img";
    // The query and the fragment are not part of the path, so an extension found there does not
    // count.
    QTest::newRow("extension only in the query") << "https://h/p/img?f=a.jpg"
                                                 << ".img";
    QTest::newRow("extension only in the fragment") << "https://h/p/img#a.png"
                                                    << ".img";
    QTest::newRow("path wins over fragment") << "https://h/p/a.jpg#b.png"
                                             << ".jpg";
    // The last extension decides, and .gif is not a known one.
    QTest::newRow("double extension") << "https://h/p/a.jpg.gif"
                                      << ".img";
    QTest::newRow("relative path") << "/img/a.png"
                                   << ".png";
    // The text ends in .jpg, but the bracket is never closed, so there is no valid path to take an
    // extension from.
    QTest::newRow("does not parse") << "http://[::1/a.jpg"
                                    << ".img";
}

void ImageCacheTest::extensions()
{
    QFETCH(QString, address);
    QFETCH(QString, extension);
    QCOMPARE(LocalImageCacheService::_extensionFromUrl(address), extension);
}

void ImageCacheTest::cacheRoot_data()
{
    QTest::addColumn<bool>("appDataSet");
    QTest::addColumn<QString>("appData");
    QTest::addColumn<QString>("expected"); // "<appdata>" or "<xdg>"
    QTest::newRow("APPDATA set") << true << "/srv/roaming"
                                 << "/srv/roaming";
    // An empty APPDATA counts as unset; otherwise the cache would land in a path starting at the
    // root folder.
    QTest::newRow("APPDATA empty") << true << ""
                                   << "<xdg>";
    QTest::newRow("APPDATA unset") << false << ""
                                   << "<xdg>";
}

void ImageCacheTest::cacheRoot()
{
    QFETCH(bool, appDataSet);
    QFETCH(QString, appData);
    QFETCH(QString, expected);
    // The guards have to exist before the variables are changed, and they restore them even when a
    // comparison below leaves the function early.
    EnvGuard appDataGuard("APPDATA");
    EnvGuard xdgGuard("XDG_DATA_HOME");
    // Set in every row, so that the first row also shows APPDATA taking precedence over it.
    qputenv("XDG_DATA_HOME", "/home/someone/.data");
    if (appDataSet)
        qputenv("APPDATA", appData.toUtf8());
    else
        qunsetenv("APPDATA");
    // "<xdg>" in a row stands for the folder just set in XDG_DATA_HOME; other values are the
    // expected path itself.
    const QString root = expected == QLatin1String("<xdg>") ? QStringLiteral("/home/someone/.data")
                                                            : expected;
    QCOMPARE(platform::imageCacheRoot(), root);
    QCOMPARE(LocalImageCacheService::cacheFolder(), root + QStringLiteral("/Telvora 2.0/cache/images"));
}

// The bucket decides the folder and the address decides the file name, so both paths end the same
// way. The seasonPosters bucket is written season_posters on disk.
void ImageCacheTest::fileLayout()
{
    CacheRoot root;
    const QString url = QStringLiteral("https://image.tmdb.org/t/p/w500/abc.jpg");
    QCOMPARE(LocalImageCacheService::_fileFor(url, LocalImageCacheService::posters),
             root.path() + QStringLiteral("/Telvora 2.0/cache/images/posters/-3311e0253c4a81cb.jpg"));
    QCOMPARE(LocalImageCacheService::_fileFor(url, LocalImageCacheService::seasonPosters),
             root.path() + QStringLiteral("/Telvora 2.0/cache/images/season_posters/-3311e0253c4a81cb.jpg"));
}

void ImageCacheTest::emptyAddressIsNone()
{
    CacheRoot root;
    QCOMPARE(lookUp(QString()), std::nullopt);
    // Even the folders are not created for an empty address.
    QVERIFY(!QDir(LocalImageCacheService::cacheFolder()).exists());
}

void ImageCacheTest::missIsDownloadedOnceThenRead()
{
    CacheRoot root;
    ScriptedHttpPeer peer;
    const QByteArray png = imageBytes("PNG");
    // One answer is queued because the two lookups together may send one request.
    peer.enqueue(imageAnswer(png));
    const QString url = peer.url(QStringLiteral("/t/p/w500/poster.png"));

    const std::optional<QString> first = lookUp(url);
    QVERIFY(first);
    QCOMPARE(*first, LocalImageCacheService::_fileFor(url, LocalImageCacheService::posters));
    QCOMPARE(fileBytes(*first), png);
    QCOMPARE(peer.requests().size(), 1);
    const RecordedRequest &request = peer.requests().first();
    QCOMPARE(request.method, QByteArray("GET"));
    QCOMPARE(request.target, QByteArray("/t/p/w500/poster.png"));
    QCOMPARE(request.header("accept"), QByteArray("image/*,*/*;q=0.8"));
    // One Accept header: the service's value replaces a default instead of being sent beside it.
    QCOMPARE(request.headerCount("accept"), 1);

    // The second lookup is a hit: same file, no request.
    QCOMPARE(lookUp(url), first);
    QCOMPARE(peer.requests().size(), 1);
    QCOMPARE(root.files(), QStringList{QStringLiteral("posters/") + QFileInfo(*first).fileName()});
}

void ImageCacheTest::cachedFileIsServedWithoutNetwork()
{
    CacheRoot root;
    // No peer is started for this address, so the lookup can succeed only by taking the file from
    // disk.
    const QString url = QStringLiteral("http://127.0.0.1:%1/p.jpg").arg(ScriptedHttpPeer::refusedPort());
    const QString path = LocalImageCacheService::_fileFor(url, LocalImageCacheService::backdrops);
    QVERIFY(writeFile(path, imageBytes("JPEG")));
    QCOMPARE(lookUp(url, LocalImageCacheService::backdrops), std::optional<QString>(path));
}

void ImageCacheTest::ownerOnlyFiles_data()
{
    QTest::addColumn<bool>("olderOpenCache"); // folders and a picture left open to others

    QTest::newRow("new cache") << false;
    QTest::newRow("older cache open to others") << true;
}

// What the user has looked at is theirs alone: the cache's folders, from the
// program's own down to the bucket, are 0700 and its pictures 0600, whatever
// the mask; an older cache open to others is tightened when it is written.
void ImageCacheTest::ownerOnlyFiles()
{
    QFETCH(bool, olderOpenCache);
    CacheRoot root;
    // With this mask folders would normally come out as 0755 and files as 0644, so the expected
    // modes appear only if the cache sets them itself. The mask belongs to the whole process, so
    // the guard puts it back on every way out.
    const mode_t mask = ::umask(0022);
    const auto restoreMask = qScopeGuard([mask] { ::umask(mask); });
    ScriptedHttpPeer peer;
    peer.enqueue(imageAnswer(imageBytes("PNG")));
    const QString url = peer.url(QStringLiteral("/owner.png"));
    const QString path = LocalImageCacheService::_fileFor(url, LocalImageCacheService::posters);
    const QString own = root.path() + QStringLiteral("/Telvora 2.0");
    // Listed from the program's own folder inwards. The cache root above it is left out, since it
    // belongs to others as well.
    const QStringList folders{own, own + QStringLiteral("/cache"), own + QStringLiteral("/cache/images"),
                              own + QStringLiteral("/cache/images/posters")};
    if (olderOpenCache) {
        // Writing a picture creates the whole chain of folders, which the loop then opens to
        // others.
        const QString older = LocalImageCacheService::_fileFor(QStringLiteral("https://img.example/old.png"),
                                                               LocalImageCacheService::posters);
        QVERIFY(writeFile(older, imageBytes("PNG")));
        for (const QString &folder : folders) {
            // The mode is set outright, so the start does not depend on how writeFile() makes
            // folders. An ignored message that does not arrive fails the test, so four folders
            // call for four warnings.
            QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("made owner-only")));
        }
    }

    QCOMPARE(lookUp(url), std::optional(path));
    QCOMPARE(modeOf(path), mode_t(0600));
    for (const QString &folder : folders)
        QCOMPARE(modeOf(folder), mode_t(0700));
}

void ImageCacheTest::answers_data()
{
    // The rows that are refused mostly carry a picture that decodes, so that the status, the type
    // or the length is the one reason for refusing it.
    QTest::addColumn<ScriptedAnswer>("answer");
    QTest::addColumn<bool>("stored");
    const QByteArray png = imageBytes("PNG");
    const QByteArray jpeg = imageBytes("JPEG");

    QTest::newRow("200 image/png") << imageAnswer(png) << true;
    QTest::newRow("200 image/jpeg with parameters")
        << imageAnswer(jpeg, "image/jpeg; charset=binary") << true;
    QTest::newRow("200 upper-case image type") << imageAnswer(png, "IMAGE/PNG") << true;
    // A missing content type is accepted, and decoding the bytes decides. A type that is present
    // has to be an image one, which is why application/octet-stream is refused below.
    QTest::newRow("200 without content type") << ScriptedAnswer::http(200, png) << true;
    QTest::newRow("201 image/png") << ScriptedAnswer::http(201, png, {{"Content-Type", "image/png"}}) << true;
    // With 201 above, this shows that the whole 2xx range counts as success.
    QTest::newRow("299 image/png") << ScriptedAnswer::http(299, png, {{"Content-Type", "image/png"}}) << true;

    QTest::newRow("200 text/html") << imageAnswer(png, "text/html; charset=utf-8") << false;
    QTest::newRow("200 application/octet-stream") << imageAnswer(png, "application/octet-stream") << false;
    QTest::newRow("404 image/png") << ScriptedAnswer::http(404, png, {{"Content-Type", "image/png"}})
                                   << false;
    QTest::newRow("500 image/png") << ScriptedAnswer::http(500, png, {{"Content-Type", "image/png"}})
                                   << false;
    // Without a Location there is nowhere to go, and 300 is outside the 2xx range, so the picture
    // in the body is not used.
    QTest::newRow("300 without Location")
        << ScriptedAnswer::http(300, png, {{"Content-Type", "image/png"}}) << false;
    QTest::newRow("200 image/png, bytes that do not decode")
        << imageAnswer("<html>not a picture</html>") << false;
    // The front of the file is intact, so this is refused only if the whole picture is decoded
    // before it is stored.
    QTest::newRow("200 image/png, a picture cut short") << imageAnswer(png.left(png.size() / 2)) << false;
    QTest::newRow("200 image/png, empty body") << imageAnswer(QByteArray()) << false;
    // The announced length is twice what is sent. The bytes that did arrive are a complete
    // picture, so it is the missing half that makes the download fail.
    QTest::newRow("body shorter than announced") << ScriptedAnswer::raw(
        ScriptedAnswer::head(200, {{"Content-Type", "image/png"}}, png.size() * 2) + png)
                                                 << false;
    QTest::newRow("closed before answering") << ScriptedAnswer::closeAfterRequest() << false;
    QTest::newRow("not HTTP") << ScriptedAnswer::raw("HELLO\r\n\r\n") << false;
}

void ImageCacheTest::answers()
{
    QFETCH(ScriptedAnswer, answer);
    QFETCH(bool, stored);
    CacheRoot root;
    ScriptedHttpPeer peer;
    peer.enqueue(answer);
    const QString url = peer.url(QStringLiteral("/poster.png"));

    const std::optional<QString> file = lookUp(url);
    QVERIFY(!peer.requests().isEmpty()); // Qt sends a GET once more after a closed connection
    QCOMPARE(file.has_value(), stored);
    if (stored) {
        QCOMPARE(*file, LocalImageCacheService::_fileFor(url, LocalImageCacheService::posters));
        // The picture has to load from disk as well. One that fails to load has width 0, not 6.
        QVERIFY(QImage(*file).width() == 6);
        QCOMPARE(root.files().size(), 1);
    } else {
        // Neither a picture nor a leftover of the download may remain; the message lists what was
        // found.
        QVERIFY2(root.files().isEmpty(), qPrintable(root.files().join(QLatin1Char(' '))));
    }
}

void ImageCacheTest::emptyFileIsFetchedAgain()
{
    CacheRoot root;
    ScriptedHttpPeer peer;
    const QByteArray png = imageBytes("PNG");
    peer.enqueue(imageAnswer(png));
    const QString url = peer.url(QStringLiteral("/p.png"));
    const QString path = LocalImageCacheService::_fileFor(url, LocalImageCacheService::posters);
    // A file of zero bytes is in the right place but does not count as a hit.
    QVERIFY(writeFile(path, QByteArray()));

    QCOMPARE(lookUp(url), std::optional<QString>(path));
    QCOMPARE(peer.requests().size(), 1);
    QCOMPARE(fileBytes(path), png);
}

void ImageCacheTest::corruptedFileIsReplaced_data()
{
    QTest::addColumn<QByteArray>("cached");
    QTest::addColumn<ScriptedAnswer>("answer");
    QTest::addColumn<bool>("found");
    const QByteArray png = imageBytes("PNG");
    QTest::newRow("garbage, refetched")
        << QByteArray("garbage instead of a picture") << imageAnswer(png) << true;
    // Two bytes are just JPEG's start marker, so a check that stopped there would take the file
    // for a picture.
    QTest::newRow("a JPEG's head, then nothing") << imageBytes("JPEG").left(2) << imageAnswer(png) << true;
    QTest::newRow("garbage, refetch fails")
        << QByteArray("garbage instead of a picture") << ScriptedAnswer::http(404) << false;
}

void ImageCacheTest::corruptedFileIsReplaced()
{
    QFETCH(QByteArray, cached);
    QFETCH(ScriptedAnswer, answer);
    QFETCH(bool, found);
    CacheRoot root;
    ScriptedHttpPeer peer;
    peer.enqueue(answer);
    const QString url = peer.url(QStringLiteral("/p.png"));
    const QString path = LocalImageCacheService::_fileFor(url, LocalImageCacheService::posters);
    QVERIFY(writeFile(path, cached));

    // In all rows the cached file fails the check, so there is one request whatever the answer to
    // it.
    const std::optional<QString> file = lookUp(url);
    QCOMPARE(peer.requests().size(), 1);
    QCOMPARE(file.has_value(), found);
    if (found)
        QCOMPARE(fileBytes(path), imageBytes("PNG"));
    else
        QVERIFY(!QFile::exists(path)); // the broken file is gone either way
}

void ImageCacheTest::onlyWebAddressesAreFetched_data()
{
    // Qt's network stack would read all of these; each one names a real
    // picture, so reading it would store it.
    static QTemporaryDir elsewhere;
    // The folder is static because Qt Test runs the rows after this function has returned; a local
    // one would have deleted the picture by then.
    const QString local = elsewhere.filePath(QStringLiteral("secret.png"));
    writeFile(local, imageBytes("PNG"));

    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("watched"); // a local file that must not be opened
    QTest::newRow("file:") << QUrl::fromLocalFile(local).toString() << local;
    // Carries the whole picture inside the address, so reading it would need no network at all.
    QTest::newRow("data:") << QStringLiteral("data:image/png;base64,")
            + QString::fromLatin1(imageBytes("PNG").toBase64())
                           << QString();
    QTest::newRow("qrc:") << QStringLiteral("qrc:/assets/app_icon.png") << QString();
    QTest::newRow("ftp:") << QStringLiteral("ftp://127.0.0.1/p.png") << QString();
    QTest::newRow("http without host") << QStringLiteral("http:///p.png") << QString();
    QTest::newRow("no scheme") << QStringLiteral("/img/p.png") << QString();
    QTest::newRow("does not parse") << QStringLiteral("http://[::1/p.png") << QString();
}

void ImageCacheTest::onlyWebAddressesAreFetched()
{
    QFETCH(QString, address);
    QFETCH(QString, watched);
    CacheRoot root;
    // The watch begins after the picture was written and before the first lookup, so an event can
    // come only from an attempt to read it.
    OpenWatch watch(watched);
    QCOMPARE(lookUp(address), std::nullopt);
    QVERIFY(root.files().isEmpty());

    // _download() is called directly as well, so the refusal has to hold there too and not just on
    // the way through getImage(). The watch is read after both.
    auto download = startTask(LocalImageCacheService::_download(address));
    QVERIFY(finish(download));
    QVERIFY(!download->error);
    QCOMPARE(*download->value, std::nullopt);
    QVERIFY2(!watch.opened(), "the local file was read");
}

void ImageCacheTest::sameAddressInTwoBuckets()
{
    CacheRoot root;
    ScriptedHttpPeer peer;
    peer.setFallback(imageAnswer(imageBytes("PNG")));
    const QString url = peer.url(QStringLiteral("/p.png"));

    const std::optional<QString> poster = lookUp(url, LocalImageCacheService::posters);
    const std::optional<QString> backdrop = lookUp(url, LocalImageCacheService::backdrops);
    QVERIFY(poster && backdrop);
    QVERIFY(*poster != *backdrop);
    // The file name comes from the address alone, so it is the folder that keeps the two apart.
    QCOMPARE(QFileInfo(*poster).fileName(), QFileInfo(*backdrop).fileName());
    // A picture cached in one bucket is not borrowed for another; each fetches its own.
    QCOMPARE(peer.requests().size(), 2);
    QStringList files = root.files();
    // Sorted because the order in which files are listed is not part of what is tested.
    files.sort();
    QCOMPARE(files,
             (QStringList{QStringLiteral("backdrops/") + QFileInfo(*poster).fileName(),
                          QStringLiteral("posters/") + QFileInfo(*poster).fileName()}));
}

void ImageCacheTest::redirects_data()
{
    // Static for the same reason as in the rows of refused addresses: the file has to exist while
    // they run.
    static QTemporaryDir elsewhere;
    const QString local = elsewhere.filePath(QStringLiteral("secret.png"));
    writeFile(local, imageBytes("PNG"));
    // The connection stays open for the next request, as servers keep it.
    const auto redirect = [](const QByteArray &location) {
        // A length of 0 ends the answer without closing the connection, so the next request can go
        // over the same one.
        ScriptedAnswer answer;
        answer.write(ScriptedAnswer::head(302, {{"Location", location}}, 0));
        return answer;
    };

    QTest::addColumn<QList<ScriptedAnswer>>("answers");
    QTest::addColumn<bool>("stored");
    QTest::addColumn<int>("requests");
    QTest::newRow("to another path") << QList<ScriptedAnswer>{redirect("/moved.png"),
                                                              imageAnswer(imageBytes("PNG"))}
                                     << true << 2;
    QTest::newRow("to another path, connection closed")
        << QList<ScriptedAnswer>{ScriptedAnswer::http(302, QByteArray(), {{"Location", "/moved.png"}}),
                                 imageAnswer(imageBytes("PNG"))}
        << true << 2;
    QTest::newRow("to another path, the redirect with a body of its own") << QList<ScriptedAnswer>{
        ScriptedAnswer::http(302, "<html>Moved</html>",
                             {{"Location", "/moved.png"}, {"Content-Type", "text/html"}}),
        imageAnswer(imageBytes("PNG"))} << true << 2;
    // Five redirects are allowed: the first request and five that follow make six, and the sixth
    // gets the picture.
    QTest::newRow("five in a row") << QList<ScriptedAnswer>{redirect("/1"), redirect("/2"),
                                                            redirect("/3"), redirect("/4"),
                                                            redirect("/5"), imageAnswer(imageBytes("PNG"))}
                                   << true << 6;
    // The sixth request is answered with one more redirect, which is not followed, so the picture
    // stays in the queue and the count is six again.
    QTest::newRow("six in a row") << QList<ScriptedAnswer>{redirect("/1"),
                                                           redirect("/2"),
                                                           redirect("/3"),
                                                           redirect("/4"),
                                                           redirect("/5"),
                                                           redirect("/6"),
                                                           imageAnswer(imageBytes("PNG"))}
                                  << false << 6;
    // The picture at the target is real and readable, so storing nothing shows that a redirect's
    // target has to pass the same test as a first address. The one request is the redirect's own.
    QTest::newRow("to a file: address")
        << QList<ScriptedAnswer>{redirect(QUrl::fromLocalFile(local).toEncoded())} << false << 1;
    QTest::newRow("to a data: address")
        << QList<ScriptedAnswer>{redirect("data:image/png;base64," + imageBytes("PNG").toBase64())} << false
        << 1;
    QTest::newRow("to an error") << QList<ScriptedAnswer>{redirect("/gone.png"), ScriptedAnswer::http(404)}
                                 << false << 2;
}

void ImageCacheTest::redirects()
{
    QFETCH(QList<ScriptedAnswer>, answers);
    QFETCH(bool, stored);
    QFETCH(int, requests);
    CacheRoot root;
    ScriptedHttpPeer peer;
    // The peer hands out its answers in this order, one per request.
    for (const ScriptedAnswer &answer : answers)
        peer.enqueue(answer);
    const QString url = peer.url(QStringLiteral("/p.png"));

    const std::optional<QString> file = lookUp(url);
    QCOMPARE(file.has_value(), stored);
    // The exact count matters for the failing rows too: it shows at which step the chain was given
    // up.
    QCOMPARE(peer.requests().size(), requests);
    QCOMPARE(root.files().size(), stored ? 1 : 0);
}

void ImageCacheTest::connectLimit_data()
{
    QTest::addColumn<bool>("redirected");
    QTest::newRow("first address") << false;
    QTest::newRow("after a redirect") << true;
}

void ImageCacheTest::connectLimit()
{
    QFETCH(bool, redirected);
    // With the accept queue full, a connection to this port is neither completed nor refused, so
    // only the connect limit can end the attempt. Not every system lets such a port be set up,
    // hence the skip.
    FullBacklogPort backlog;
    if (!backlog.isValid())
        QSKIP("no loopback port with a full accept queue on this system");
    CacheRoot root;
    // The fake clock and its probe have to be there before the lookup starts, or the limit would
    // be armed on real time and missed.
    FakeClock clock;
    ClockProbe probe(clock);
    ScriptedHttpPeer peer;
    const QString hanging = backlog.baseUrl() + QStringLiteral("/p.png");
    // Used in the redirected row alone; in the other the lookup goes straight to the hanging port.
    peer.enqueue(ScriptedAnswer::http(302, QByteArray(), {{"Location", hanging.toUtf8()}}));
    const int connectMs = int(ImageCacheLimits().connectTimeout.count());

    auto pending = startTask(LocalImageCacheService().getImage(
        redirected ? peer.url(QStringLiteral("/p.png")) : hanging, LocalImageCacheService::posters));
    // Armed for the first address at once, and again when the redirect came.
    QVERIFY(probe.waitForStarts(connectMs, redirected ? 2 : 1));
    // Fake time has stood still so far, so the limit runs from 0 to 10,000 ms: at 9999 the lookup
    // is still open and the next millisecond ends it.
    clock.advance(9999);
    QVERIFY(!pending->done);
    clock.advance(1);
    QVERIFY(finish(pending, 2000));
    QVERIFY(!pending->error);
    QCOMPARE(*pending->value, std::nullopt);
    QVERIFY(root.files().isEmpty());
}

void ImageCacheTest::waitForTheHeadIsLimited_data()
{
    QTest::addColumn<bool>("redirected");
    QTest::newRow("first address") << false;
    QTest::newRow("after a redirect") << true;
}

void ImageCacheTest::waitForTheHeadIsLimited()
{
    QFETCH(bool, redirected);
    CacheRoot root;
    FakeClock clock;
    ClockProbe probe(clock);
    ScriptedHttpPeer peer;
    const QByteArray png = imageBytes("PNG");
    if (redirected)
        peer.enqueue(ScriptedAnswer::http(302, QByteArray(), {{"Location", "/moved.png"}}));
    // The answer is due after ten minutes, far past the head limit, so it cannot come first.
    ScriptedAnswer silent;
    silent.wait(600000).write(ScriptedAnswer::response(200, png, {{"Content-Type", "image/png"}})).close();
    peer.enqueue(silent);
    const ImageCacheLimits limits;
    const int headMs = int(limits.headTimeout.count());

    auto pending = startTask(LocalImageCacheService().getImage(peer.url(QStringLiteral("/p.png")),
                                                               LocalImageCacheService::posters));
    // The connection is made and the request has arrived, so the connect limit no longer plays a
    // part in what follows.
    QVERIFY(peer.waitForRequests(redirected ? 2 : 1));
    // The head limit runs once the request that waits for its answer is sent.
    QVERIFY(probe.waitForStarts(headMs, redirected ? 2 : 1));
    clock.advance(headMs - 1);
    // A limit that fired too early would need the event loop to finish the lookup; without this
    // call `done` could still be false and hide it.
    QCoreApplication::processEvents();
    QVERIFY(!pending->done);
    clock.advance(1);
    QVERIFY(finish(pending));
    QVERIFY(!pending->error);
    QCOMPARE(*pending->value, std::nullopt);
    QVERIFY(root.files().isEmpty());
}

void ImageCacheTest::bodyLimits_data()
{
    QTest::addColumn<ScriptedAnswer>("answer");
    QTest::addColumn<int>("bodyIdleMs");  // 0: the default
    QTest::addColumn<qint64>("maxBytes"); // 0: the default
    QTest::addColumn<int>("armedTimes");  // starts of the pause limit by the time the body stops coming
    QTest::addColumn<int>(
        "quietFor"); // fake time the download stays open; -1: it ends with time standing still
    QTest::addColumn<QByteArray>("stored"); // null: nothing stored

    // The first three rows end by the pause limit, the next four by the size cap, and the last
    // three are stored. Rows with quietFor at -1 have to end while fake time stands still, which
    // rules out a time limit as the cause.
    const QByteArray png = imageBytes("PNG");
    const qint64 defaultCap = ImageCacheLimits().maxImageBytes;
    const HeaderList image{{"Content-Type", "image/png"}};
    const HeaderList chunked{{"Content-Type", "image/png"}, {"Transfer-Encoding", "chunked"}};
    // The peer keeps the connection open after these, so only the body's own
    // end, or a limit, ends the download.
    const auto thenStall = [](const QByteArray &bytes) {
        ScriptedAnswer answer;
        answer.write(bytes).stall();
        return answer;
    };
    const QByteArray paddedToCap = paddedImage(defaultCap);

    QTest::newRow("head, then no body") << thenStall(ScriptedAnswer::head(200, image, png.size())) << 4000
                                        << qint64(0) << 1 << 3999 << QByteArray();
    // Two starts are expected: one when the head has come and another when the ten bytes have. The
    // pause is counted from the latest data.
    QTest::newRow("part of the body, then nothing")
        << thenStall(ScriptedAnswer::head(200, image, png.size()) + png.left(10)) << 4000 << qint64(0) << 2
        << 3999 << QByteArray();
    QTest::newRow("default pause limit is 10 s") << thenStall(ScriptedAnswer::head(200, image, png.size()))
                                                 << 0 << qint64(0) << 1 << 9999 << QByteArray();

    // The cap is one byte below the announced length and no body follows, so the download has to
    // be refused on the head alone.
    QTest::newRow("announced length one over the cap")
        << thenStall(ScriptedAnswer::head(200, image, png.size())) << 0 << qint64(png.size() - 1) << 0 << -1
        << QByteArray();
    // The default cap is 20 * 1024 * 1024 = 20,971,520 bytes; one more is announced.
    QTest::newRow("announced length over the default cap of 20 MiB")
        << thenStall(ScriptedAnswer::head(200, image, defaultCap + 1)) << 0 << qint64(0) << 0 << -1
        << QByteArray();
    // A chunked answer announces no length, so bytes have to be counted as they come: 20 fit, and
    // the second chunk goes one byte past the cap. The closing chunk is missing, so the body
    // cannot end by itself.
    QTest::newRow("chunked body passing the cap")
        << thenStall(ScriptedAnswer::head(200, chunked) + ScriptedAnswer::chunk(png.left(20))
                     + ScriptedAnswer::chunk(png.mid(20)))
        << 0 << qint64(png.size() - 1) << 0 << -1 << QByteArray();
    // The extra zero byte comes after a picture that decodes, so its size is the one reason to
    // refuse it. With no length given, this too is noticed by counting.
    QTest::newRow("picture padded past the default cap, no length")
        << thenStall(ScriptedAnswer::head(200, {{"Content-Type", "image/png"}, {"Connection", "close"}})
                     + paddedToCap + '\0')
        << 0 << qint64(0) << 0 << -1 << QByteArray();

    // The cap itself is allowed: a body of exactly that many bytes is stored.
    QTest::newRow("exactly the cap, by length")
        << thenStall(ScriptedAnswer::head(200, image, png.size()) + png) << 0 << qint64(png.size()) << 0 << -1
        << png;
    QTest::newRow("exactly the cap, chunked")
        << thenStall(ScriptedAnswer::head(200, chunked) + ScriptedAnswer::chunk(png.left(20))
                     + ScriptedAnswer::chunk(png.mid(20)) + ScriptedAnswer::lastChunk())
        << 0 << qint64(png.size()) << 0 << -1 << png;
    QTest::newRow("picture padded to exactly the default cap")
        << thenStall(ScriptedAnswer::head(200, image, paddedToCap.size()) + paddedToCap) << 0 << qint64(0)
        << 0 << -1 << paddedToCap;
}

void ImageCacheTest::bodyLimits()
{
    QFETCH(ScriptedAnswer, answer);
    QFETCH(int, bodyIdleMs);
    QFETCH(qint64, maxBytes);
    QFETCH(int, armedTimes);
    QFETCH(int, quietFor);
    // A null array means that nothing may be stored, and isNull() below tells it from real
    // contents.
    QFETCH(QByteArray, stored);

    CacheRoot root;
    FakeClock clock;
    ClockProbe probe(clock);
    ScriptedHttpPeer peer;
    peer.enqueue(answer);
    ImageCacheLimits limits;
    // waitForStarts() picks out a limit by its length. The default connect limit is 10 s, the same
    // as the default pause limit, so its start would be counted as one of the pause limit's.
    limits.connectTimeout = std::chrono::milliseconds(3000); // apart from every pause limit
    if (bodyIdleMs > 0)
        limits.bodyIdle = std::chrono::milliseconds(bodyIdleMs);
    if (maxBytes > 0)
        limits.maxImageBytes = maxBytes;
    // Read back from the limits, so it holds for rows with their own value and for those that keep
    // the default.
    const int idleMs = int(limits.bodyIdle.count());

    auto pending = startTask(LocalImageCacheService(limits).getImage(peer.url(QStringLiteral("/p.png")),
                                                                     LocalImageCacheService::posters));
    // Time may move only once the limit is armed for the last data sent; advancing earlier would
    // count from the wrong moment. Rows with 0 have nothing to wait for, as the download ends by
    // itself.
    if (armedTimes > 0)
        QVERIFY(probe.waitForStarts(idleMs, armedTimes));
    if (quietFor >= 0) {
        // With a limit of 4000 the clock stops at 3999, where the download has to be open, and the
        // one millisecond after that ends it.
        clock.advance(quietFor);
        QVERIFY(!pending->done);
        clock.advance(1);
    }
    QVERIFY(finish(pending));
    QVERIFY(!pending->error);
    QCOMPARE(pending->value->has_value(), !stored.isNull());
    // No file at all may be left, which covers a partly written one too.
    if (stored.isNull()) {
        QVERIFY2(root.files().isEmpty(), qPrintable(root.files().join(QLatin1Char(' '))));
    } else {
        QVERIFY(fileBytes(**pending->value) == stored);
        QCOMPARE(root.files().size(), 1);
    }
    // The peer keeps its side open, so the connection goes away only if the cache closes it after
    // giving up or finishing.
    QTRY_COMPARE_WITH_TIMEOUT(peer.openConnections(), 0, 2000);
}

void ImageCacheTest::steadyBody_data()
{
    QTest::addColumn<bool>("complete"); // the last piece completes the body, or more was announced
    QTest::newRow("a piece every 4 s, then the end") << true;
    QTest::newRow("a piece every 4 s, then nothing") << false;
}

void ImageCacheTest::steadyBody()
{
    QFETCH(bool, complete);
    // The gap of 4 s is within the pause limit of 5 s, but the 16 s of all four pieces are not, so
    // the test passes only if each piece starts the limit anew.
    constexpr int idleMs = 5000;
    constexpr int everyMs = 4000;
    const QByteArray png = imageBytes("PNG");
    // Integer division may leave a remainder, which the last piece takes along: 70 bytes would be
    // cut into 17, 17, 17 and 19.
    const qsizetype quarter = png.size() / 4;
    const QList<QByteArray> pieces{png.left(quarter), png.mid(quarter, quarter),
                                   png.mid(2 * quarter, quarter), png.mid(3 * quarter)};
    ScriptedAnswer answer;
    // In the incomplete row ten more bytes are announced than will be sent, so the download goes
    // on waiting after the last piece.
    answer.write(
        ScriptedAnswer::head(200, {{"Content-Type", "image/png"}}, png.size() + (complete ? 0 : 10)));
    for (const QByteArray &piece : pieces)
        answer.wait(everyMs).write(piece);
    // The connection stays open, so a complete body has to be recognised by its length.
    answer.stall();

    CacheRoot root;
    FakeClock clock;
    ClockProbe probe(clock);
    ScriptedHttpPeer peer;
    peer.enqueue(answer);
    ImageCacheLimits limits;
    limits.bodyIdle = std::chrono::milliseconds(idleMs);
    auto pending = startTask(LocalImageCacheService(limits).getImage(peer.url(QStringLiteral("/p.png")),
                                                                     LocalImageCacheService::posters));
    QVERIFY(probe.waitForStarts(idleMs, 1)); // the head came
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        QVERIFY(!pending->done);
        // Moving the clock by 4 s releases the next piece from the peer. Waiting for the limit to
        // start again proves that the piece was received before time moves on; otherwise two gaps
        // could add up to 8 s and trip the limit.
        clock.advance(everyMs);
        // The head accounts for the first start, so piece 0 brings the second and piece 3 the
        // fifth.
        QVERIFY(probe.waitForStarts(idleMs, int(2 + i))); // this piece came
    }
    // 16 s of body so far, never more than 4 s without data.
    if (!complete) {
        // Counted from the last piece: still open at 4999 ms and ended at 5000.
        clock.advance(idleMs - 1);
        QVERIFY(!pending->done);
        clock.advance(1);
    }
    QVERIFY(finish(pending));
    QVERIFY(!pending->error);
    QCOMPARE(pending->value->has_value(), complete);
    if (complete)
        QCOMPARE(fileBytes(**pending->value), png);
    else
        QVERIFY(root.files().isEmpty());
}

void ImageCacheTest::drippedImageEndsAtItsDeadline_data()
{
    QTest::addColumn<int>("redirectAfterMs"); // 0: the image's own address answers
    QTest::newRow("default deadline of 30 s") << 0;
    // Counted from the first request, not from the redirect's.
    QTest::newRow("through a redirect") << 5000;
}

// A byte every second never lets the pause limit pass; the whole download
// still ends at its deadline, with nothing stored.
void ImageCacheTest::drippedImageEndsAtItsDeadline()
{
    QFETCH(int, redirectAfterMs);
    // A piece every second stays well within a pause limit of 4 s, so that limit cannot be what
    // ends the download.
    constexpr int idleMs = 4000;
    constexpr int everyMs = 1000;
    const QByteArray png = imageBytes("PNG");
    const int deadlineMs = int(ImageCacheLimits().wholeDeadline.count());

    CacheRoot root;
    FakeClock clock;
    ClockProbe probe(clock);
    ScriptedHttpPeer peer;
    if (redirectAfterMs > 0)
        peer.enqueue(ScriptedAnswer()
                         .wait(redirectAfterMs)
                         .write(ScriptedAnswer::head(302, {{"Location", "/moved.png"}}, 0)));
    // A million bytes are announced but 30 + 10 = 40 are sent, one a second. The drip thus
    // outlasts the deadline, and neither a full body nor a pause ends the download first.
    peer.enqueue(ScriptedAnswer::drip(ScriptedAnswer::head(200, {{"Content-Type", "image/png"}}, 1000000),
                                      png.left(1), everyMs, deadlineMs / everyMs + 10));
    ImageCacheLimits limits;
    limits.bodyIdle = std::chrono::milliseconds(idleMs);
    auto pending = startTask(LocalImageCacheService(limits).getImage(peer.url(QStringLiteral("/p.png")),
                                                                     LocalImageCacheService::posters));
    // The redirect is held back for 5 s of fake time, which count towards the deadline. The second
    // request shows that it was followed.
    if (redirectAfterMs > 0) {
        QVERIFY(peer.waitForRequests(1));
        clock.advance(redirectAfterMs);
        QVERIFY(peer.waitForRequests(2));
    }
    QVERIFY(probe.waitForStarts(idleMs, 1)); // the image's head came
    // Goes to one millisecond before the deadline: 29,999 ms for the direct row, and 24,999 after
    // the redirect's 5000. Moving in step with the drip lets the pieces arrive and start the pause
    // limit again on the way.
    QVERIFY(advanceThroughDrip(clock, probe, deadlineMs - 1 - redirectAfterMs, everyMs, idleMs));
    QVERIFY(!pending->done);
    // Completes 30,000 ms since the first request. A deadline counted from the redirect would
    // leave the second row open for another five seconds.
    clock.advance(1);
    QVERIFY(finish(pending));
    QVERIFY(!pending->error);
    QVERIFY(!pending->value->has_value());
    QVERIFY(root.files().isEmpty());
    // The peer still has pieces to send, so the connection closes only if the cache drops it at
    // the deadline.
    QTRY_COMPARE_WITH_TIMEOUT(peer.openConnections(), 0, 2000);
}

void ImageCacheTest::hitRefreshesUseTime_data()
{
    QTest::addColumn<int>("ageMinutes");
    QTest::addColumn<bool>("refreshed");
    // 2 * 24 * 60 = 2880 minutes. Together the rows put the age from which a hit updates the time
    // above five minutes and at or below eleven.
    QTest::newRow("used two days ago") << 2 * 24 * 60 << true;
    QTest::newRow("used eleven minutes ago") << 11 << true;
    // Scrolling over images already shown does not write to the disk.
    QTest::newRow("used five minutes ago") << 5 << false;
    // A negative age gives a time one hour ahead. Left alone, such a file would look newer than
    // everything used since and would be evicted last.
    QTest::newRow("used in the future (the clock was set back)") << -60 << true;
}

void ImageCacheTest::hitRefreshesUseTime()
{
    QFETCH(int, ageMinutes);
    QFETCH(bool, refreshed);
    CacheRoot root;
    const QString url = QStringLiteral("http://127.0.0.1:%1/p.png").arg(ScriptedHttpPeer::refusedPort());
    const QString path = LocalImageCacheService::_fileFor(url, LocalImageCacheService::posters);
    QVERIFY(writeFile(path, imageBytes("PNG")));
    // Taken before the lookup, so a refreshed time cannot be earlier than this apart from rounding
    // by the file system, for which a second is allowed below.
    const QDateTime before = QDateTime::currentDateTimeUtc();
    const QDateTime used = before.addSecs(-60 * ageMinutes);
    QVERIFY(setUseTime(path, used));

    QCOMPARE(lookUp(url), std::optional<QString>(path));
    if (refreshed)
        QVERIFY2(useTime(path) >= before.addSecs(-1), qPrintable(useTime(path).toString(Qt::ISODateWithMs)));
    else
        QCOMPARE(useTime(path), used);
}

void ImageCacheTest::leastRecentlyUsedGoFirst()
{
    CacheRoot root;
    ScriptedHttpPeer peer;
    // Queued in the order the pictures e, f, g and h are asked for below: two small ones, then two
    // of 3000 bytes.
    for (const QByteArray &bytes :
         {imageBytes("PNG"), imageBytes("PNG"), paddedImage(3000), paddedImage(3000)})
        peer.enqueue(imageAnswer(bytes));
    // The older pictures belong to addresses without a peer, so a lookup for one of them succeeds
    // only as a hit.
    const QString offline = QStringLiteral("http://127.0.0.1:%1").arg(ScriptedHttpPeer::refusedPort());
    // Four images of 3,000 bytes from earlier runs, in two buckets, used one
    // to four days ago.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QStringList names{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"),
                            QStringLiteral("d")};
    QHash<QString, QString> files;
    for (int i = 0; i < names.size(); ++i) {
        // a and c go to posters, b and d to backdrops, so the limit has to be applied across
        // buckets and not within one.
        const QString bucket = i % 2 ? LocalImageCacheService::backdrops : LocalImageCacheService::posters;
        const QString path = LocalImageCacheService::_fileFor(
            offline + QLatin1Char('/') + names[i] + QStringLiteral(".png"), bucket);
        QVERIFY(writeFile(path, paddedImage(3000)));
        // i - 4 makes a four days old, b three, c two and d one.
        QVERIFY(setUseTime(path, now.addDays(i - 4)));
        files.insert(names[i], path);
    }
    ImageCacheLimits limits;
    // Reached at 10,000 bytes, after which eviction goes down to 9000. The room between the two
    // keeps every later write from having to evict again.
    limits.maxCacheBytes = 10000;
    const LocalImageCacheService cache(limits);
    // Downloads a new picture and notes its path for present(). A hang, an error or a missing
    // picture all give nullopt, which fails the QVERIFY around the call.
    const auto get = [&](const QString &name) -> std::optional<QString> {
        auto pending = startTask(cache.getImage(peer.url(QLatin1Char('/') + name + QStringLiteral(".png")),
                                                LocalImageCacheService::posters));
        if (!finish(pending) || pending->error || !pending->value->has_value())
            return std::nullopt;
        files.insert(name, **pending->value);
        return *pending->value;
    };
    // Names the pictures still on disk. The hash has no fixed order, so the names are sorted
    // before they are compared.
    const auto present = [&] {
        QStringList out;
        for (auto it = files.cbegin(); it != files.cend(); ++it) {
            if (QFile::exists(it.value()))
                out.append(it.key());
        }
        out.sort();
        return out;
    };

    // Using the oldest makes it the newest; the cache is already over its
    // limit, but only a write makes room.
    auto hit = startTask(cache.getImage(offline + QStringLiteral("/a.png"), LocalImageCacheService::posters));
    QVERIFY(finish(hit));
    QCOMPARE(*hit->value, std::optional<QString>(files.value(QStringLiteral("a"))));
    // The four files hold 12,000 bytes against a limit of 10,000, and the hit has left them all in
    // place.
    QCOMPARE(root.files().size(), 4);

    // A new image: the least recently used go until the cache is down to
    // nine tenths of its limit (12,000 bytes and the new one, down to 9,000).
    QVERIFY(get(QStringLiteral("e")));
    // By use time the order is b, c, d, a, as the hit made a recent. Without b there are 9000
    // bytes and e, still too many; without c there are 6000 and e, so d stays.
    QCOMPARE(present(), (QStringList{"a", "d", "e"}));

    // Under the limit, writes delete nothing...
    QVERIFY(get(QStringLiteral("f")));
    // Set hours apart, so that the order of eviction does not hang on how fast the test ran. d
    // keeps its age of one day and is now the oldest.
    QVERIFY(setUseTime(files.value(QStringLiteral("a")), now.addSecs(-3 * 3600)));
    QVERIFY(setUseTime(files.value(QStringLiteral("e")), now.addSecs(-2 * 3600)));
    QVERIFY(setUseTime(files.value(QStringLiteral("f")), now.addSecs(-3600)));
    QVERIFY(get(QStringLiteral("g")));
    // a, d and g make 9000 bytes, and the small e and f do not bring the total past 10,000.
    QCOMPARE(present(), (QStringList{"a", "d", "e", "f", "g"}));
    // ...until they pass it again.
    QVERIFY(get(QStringLiteral("h")));
    // h brings the total to 12,000 and the two small ones. Without d it is still over 9000, so a
    // goes as well; then 6000 and the small ones remain.
    QCOMPARE(present(), (QStringList{"e", "f", "g", "h"}));
}

void ImageCacheTest::justWrittenFileIsKept()
{
    CacheRoot root;
    ScriptedHttpPeer peer;
    const QByteArray png = imageBytes("PNG");
    peer.enqueue(imageAnswer(png));
    const QString old = LocalImageCacheService::_fileFor(QStringLiteral("https://h/old.png"),
                                                         LocalImageCacheService::thumbnails);
    // An older picture in another bucket, which eviction is free to remove.
    QVERIFY(writeFile(old, paddedImage(500)));
    QVERIFY(setUseTime(old, QDateTime::currentDateTimeUtc().addDays(-1)));
    ImageCacheLimits limits;
    // No eviction can bring the cache under this limit while the new picture stays. The picture
    // has to stay all the same, because its path is what the lookup returns.
    limits.maxCacheBytes = png.size() - 1; // the new image alone is over it

    auto pending = startTask(LocalImageCacheService(limits).getImage(peer.url(QStringLiteral("/p.png")),
                                                                     LocalImageCacheService::posters));
    QVERIFY(finish(pending));
    QVERIFY(!pending->error);
    QVERIFY(pending->value->has_value());
    QCOMPARE(fileBytes(**pending->value), png);
    // The older picture went and the new one is all that is left, even though it is over the limit
    // by one byte.
    QCOMPARE(root.files(), QStringList{QStringLiteral("posters/") + QFileInfo(**pending->value).fileName()});
}

void ImageCacheTest::fileSystemFailureFailsTheLookup()
{
    CacheRoot root;
    ScriptedHttpPeer peer;
    peer.enqueue(imageAnswer(imageBytes("PNG")));
    // A plain file where the bucket's folder belongs.
    QVERIFY(writeFile(LocalImageCacheService::cacheFolder() + QStringLiteral("/posters"), "x"));

    // The download succeeds, but the folder cannot be created over a plain file. That is reported
    // as an error, unlike a refused or failed download, which gives an empty result.
    auto pending = startTask(LocalImageCacheService().getImage(peer.url(QStringLiteral("/p.png")),
                                                               LocalImageCacheService::posters));
    QVERIFY(finish(pending));
    QVERIFY(pending->error);
    // The type matters as well: callers can catch ImageCacheError.
    QVERIFY_THROWS_EXCEPTION(ImageCacheError, std::rethrow_exception(pending->error));
}

// Runs with a QCoreApplication, which provides the event loop the network code needs; decoding
// pictures with QImage takes no display.
QTEST_GUILESS_MAIN(ImageCacheTest)
#include "tst_imagecache.moc"
