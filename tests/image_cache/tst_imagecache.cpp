#include "ImageCacheFixture.h"

#include "platform/DataFolders.h"
#include "service/image/LocalImageCacheService.h"
#include "support/FakeClock.h"
#include "support/ScriptedHttpPeer.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/inotify.h>
#include <unistd.h>

using namespace telvora;
using namespace telvora::test;

namespace {

std::optional<QString> lookUp(const QString &url, const QString &bucket = LocalImageCacheService::posters)
{
    auto pending = startTask(LocalImageCacheService().getImage(url, bucket));
    if (!finish(pending))
        throw std::runtime_error("the lookup did not finish");
    if (pending->error)
        std::rethrow_exception(pending->error);
    return *pending->value;
}

// Restores an environment variable when the test ends.
class EnvGuard
{
public:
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
    explicit OpenWatch(const QString &path)
    {
        if (path.isEmpty())
            return;
        m_fd = ::inotify_init1(IN_NONBLOCK);
        if (m_fd >= 0 && ::inotify_add_watch(m_fd, QFile::encodeName(path).constData(), IN_OPEN) < 0) {
            ::close(m_fd);
            m_fd = -1;
        }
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
        return m_fd >= 0 && ::read(m_fd, events, sizeof events) > 0;
    }

private:
    int m_fd = -1;
};

} // namespace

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
    void answerHasNoTimeLimit_data();
    void answerHasNoTimeLimit();
    void fileSystemFailureFailsTheLookup();
};

void ImageCacheTest::fileNames_data()
{
    // Expected names computed apart from the code: FNV-1a 64 over the UTF-8
    // bytes, read as a signed number, "-" and magnitude, padded to 16.
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("name");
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
    QTest::newRow("negative, zero before the sign") << "https://img.example/p/241.jpg"
                                                    << "0-716e28d33dbe5b";
    QTest::newRow("negative, two zeros before the sign") << "https://img.example/p/852.jpg"
                                                         << "00-65b1305771ba9";
    QTest::newRow("non-ASCII as UTF-8")
        << QStringLiteral("https://image.tmdb.org/t/p/original/\u00e7\u00e3o.png") << "0c57a44b8ce20013";
}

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
    QTest::newRow("upper-case .JPG") << "https://h/p/A.JPG"
                                     << ".jpg";
    QTest::newRow(".jpeg") << "https://h/p/a.jpeg"
                           << ".jpeg";
    QTest::newRow(".png with a query") << "https://h/p/a.png?x=1"
                                       << ".png";
    QTest::newRow(".webp") << "https://h/p/a.WebP"
                           << ".webp";
    QTest::newRow("other extension") << "https://h/p/a.gif"
                                     << ".img";
    QTest::newRow("no extension") << "https://h/p/poster"
                                  << ".img";
    QTest::newRow("extension only in the query") << "https://h/p/img?f=a.jpg"
                                                 << ".img";
    QTest::newRow("extension only in the fragment") << "https://h/p/img#a.png"
                                                    << ".img";
    QTest::newRow("path wins over fragment") << "https://h/p/a.jpg#b.png"
                                             << ".jpg";
    QTest::newRow("double extension") << "https://h/p/a.jpg.gif"
                                      << ".img";
    QTest::newRow("relative path") << "/img/a.png"
                                   << ".png";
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
    EnvGuard appDataGuard("APPDATA");
    EnvGuard xdgGuard("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", "/home/someone/.data");
    if (appDataSet)
        qputenv("APPDATA", appData.toUtf8());
    else
        qunsetenv("APPDATA");
    const QString root = expected == QLatin1String("<xdg>") ? QStringLiteral("/home/someone/.data")
                                                            : expected;
    QCOMPARE(platform::imageCacheRoot(), root);
    QCOMPARE(LocalImageCacheService::cacheFolder(), root + QStringLiteral("/Telvora 2.0/cache/images"));
}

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
    QVERIFY(!QDir(LocalImageCacheService::cacheFolder()).exists());
}

void ImageCacheTest::missIsDownloadedOnceThenRead()
{
    CacheRoot root;
    ScriptedHttpPeer peer;
    const QByteArray png = imageBytes("PNG");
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
    QCOMPARE(request.headerCount("accept"), 1);

    // The second lookup is a hit: same file, no request.
    QCOMPARE(lookUp(url), first);
    QCOMPARE(peer.requests().size(), 1);
    QCOMPARE(root.files(), QStringList{QStringLiteral("posters/") + QFileInfo(*first).fileName()});
}

void ImageCacheTest::cachedFileIsServedWithoutNetwork()
{
    CacheRoot root;
    const QString url = QStringLiteral("http://127.0.0.1:%1/p.jpg").arg(ScriptedHttpPeer::refusedPort());
    const QString path = LocalImageCacheService::_fileFor(url, LocalImageCacheService::backdrops);
    QVERIFY(writeFile(path, imageBytes("JPEG")));
    QCOMPARE(lookUp(url, LocalImageCacheService::backdrops), std::optional<QString>(path));
}

void ImageCacheTest::answers_data()
{
    QTest::addColumn<ScriptedAnswer>("answer");
    QTest::addColumn<bool>("stored");
    const QByteArray png = imageBytes("PNG");
    const QByteArray jpeg = imageBytes("JPEG");

    QTest::newRow("200 image/png") << imageAnswer(png) << true;
    QTest::newRow("200 image/jpeg with parameters")
        << imageAnswer(jpeg, "image/jpeg; charset=binary") << true;
    QTest::newRow("200 upper-case image type") << imageAnswer(png, "IMAGE/PNG") << true;
    QTest::newRow("200 without content type") << ScriptedAnswer::http(200, png) << true;
    QTest::newRow("201 image/png") << ScriptedAnswer::http(201, png, {{"Content-Type", "image/png"}}) << true;
    QTest::newRow("299 image/png") << ScriptedAnswer::http(299, png, {{"Content-Type", "image/png"}}) << true;

    QTest::newRow("200 text/html") << imageAnswer(png, "text/html; charset=utf-8") << false;
    QTest::newRow("200 application/octet-stream") << imageAnswer(png, "application/octet-stream") << false;
    QTest::newRow("404 image/png") << ScriptedAnswer::http(404, png, {{"Content-Type", "image/png"}})
                                   << false;
    QTest::newRow("500 image/png") << ScriptedAnswer::http(500, png, {{"Content-Type", "image/png"}})
                                   << false;
    QTest::newRow("300 without Location")
        << ScriptedAnswer::http(300, png, {{"Content-Type", "image/png"}}) << false;
    QTest::newRow("200 image/png, bytes that do not decode")
        << imageAnswer("<html>not a picture</html>") << false;
    QTest::newRow("200 image/png, a picture cut short") << imageAnswer(png.left(png.size() / 2)) << false;
    QTest::newRow("200 image/png, empty body") << imageAnswer(QByteArray()) << false;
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
        QVERIFY(QImage(*file).width() == 6);
        QCOMPARE(root.files().size(), 1);
    } else {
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
    const QString local = elsewhere.filePath(QStringLiteral("secret.png"));
    writeFile(local, imageBytes("PNG"));

    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("watched"); // a local file that must not be opened
    QTest::newRow("file:") << QUrl::fromLocalFile(local).toString() << local;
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
    OpenWatch watch(watched);
    QCOMPARE(lookUp(address), std::nullopt);
    QVERIFY(root.files().isEmpty());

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
    QCOMPARE(QFileInfo(*poster).fileName(), QFileInfo(*backdrop).fileName());
    QCOMPARE(peer.requests().size(), 2);
    QStringList files = root.files();
    files.sort();
    QCOMPARE(files,
             (QStringList{QStringLiteral("backdrops/") + QFileInfo(*poster).fileName(),
                          QStringLiteral("posters/") + QFileInfo(*poster).fileName()}));
}

void ImageCacheTest::redirects_data()
{
    static QTemporaryDir elsewhere;
    const QString local = elsewhere.filePath(QStringLiteral("secret.png"));
    writeFile(local, imageBytes("PNG"));
    // The connection stays open for the next request, as servers keep it.
    const auto redirect = [](const QByteArray &location) {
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
    QTest::newRow("five in a row") << QList<ScriptedAnswer>{redirect("/1"), redirect("/2"),
                                                            redirect("/3"), redirect("/4"),
                                                            redirect("/5"), imageAnswer(imageBytes("PNG"))}
                                   << true << 6;
    QTest::newRow("six in a row") << QList<ScriptedAnswer>{redirect("/1"),
                                                           redirect("/2"),
                                                           redirect("/3"),
                                                           redirect("/4"),
                                                           redirect("/5"),
                                                           redirect("/6"),
                                                           imageAnswer(imageBytes("PNG"))}
                                  << false << 6;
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
    for (const ScriptedAnswer &answer : answers)
        peer.enqueue(answer);
    const QString url = peer.url(QStringLiteral("/p.png"));

    const std::optional<QString> file = lookUp(url);
    QCOMPARE(file.has_value(), stored);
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
    FullBacklogPort backlog;
    if (!backlog.isValid())
        QSKIP("no loopback port with a full accept queue on this system");
    CacheRoot root;
    FakeClock clock;
    ScriptedHttpPeer peer;
    const QString hanging = backlog.baseUrl() + QStringLiteral("/p.png");
    peer.enqueue(ScriptedAnswer::http(302, QByteArray(), {{"Location", hanging.toUtf8()}}));

    auto pending = startTask(LocalImageCacheService().getImage(
        redirected ? peer.url(QStringLiteral("/p.png")) : hanging, LocalImageCacheService::posters));
    if (redirected)
        QVERIFY(peer.waitForRequests(1));
    QTest::qWait(100);
    clock.advance(9999);
    QTest::qWait(100);
    QVERIFY(!pending->done);
    clock.advance(1);
    QVERIFY(finish(pending, 2000));
    QVERIFY(!pending->error);
    QCOMPARE(*pending->value, std::nullopt);
    QVERIFY(root.files().isEmpty());
}

void ImageCacheTest::answerHasNoTimeLimit_data()
{
    QTest::addColumn<bool>("redirected");
    QTest::newRow("first address") << false;
    QTest::newRow("after a redirect") << true;
}

void ImageCacheTest::answerHasNoTimeLimit()
{
    QFETCH(bool, redirected);
    CacheRoot root;
    FakeClock clock;
    ScriptedHttpPeer peer;
    const QByteArray png = imageBytes("PNG");
    if (redirected)
        peer.enqueue(ScriptedAnswer::http(302, QByteArray(), {{"Location", "/moved.png"}}));
    ScriptedAnswer slow;
    slow.wait(60000).write(ScriptedAnswer::response(200, png, {{"Content-Type", "image/png"}})).close();
    peer.enqueue(slow);

    auto pending = startTask(LocalImageCacheService().getImage(peer.url(QStringLiteral("/p.png")),
                                                               LocalImageCacheService::posters));
    QVERIFY(peer.waitForRequests(redirected ? 2 : 1));
    QTest::qWait(100); // for the sent request to reach the client
    clock.advance(59999);
    QTest::qWait(100);
    QVERIFY(!pending->done);
    clock.advance(1);
    QVERIFY(finish(pending));
    QVERIFY(!pending->error);
    QVERIFY(pending->value->has_value());
    QCOMPARE(fileBytes(**pending->value), png);
}

void ImageCacheTest::fileSystemFailureFailsTheLookup()
{
    CacheRoot root;
    ScriptedHttpPeer peer;
    peer.enqueue(imageAnswer(imageBytes("PNG")));
    // A plain file where the bucket's folder belongs.
    QVERIFY(writeFile(LocalImageCacheService::cacheFolder() + QStringLiteral("/posters"), "x"));

    auto pending = startTask(LocalImageCacheService().getImage(peer.url(QStringLiteral("/p.png")),
                                                               LocalImageCacheService::posters));
    QVERIFY(finish(pending));
    QVERIFY(pending->error);
    QVERIFY_THROWS_EXCEPTION(ImageCacheError, std::rethrow_exception(pending->error));
}

QTEST_GUILESS_MAIN(ImageCacheTest)
#include "tst_imagecache.moc"
