// The stand-in's generated images and media: every image route answers a
// decodable picture of the right size, the addresses in catalog answers lead
// to them, streams honour byte ranges and the live playlist loops.

#include "StandinSession.h"

#include "service/catalog/CatalogService.h"
#include "service/catalog/PersonService.h"

#include <QDeadlineTimer>
#include <QImage>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTest>

using namespace telvora;
using namespace telvora::test;
namespace seed = telvora::test::standin_seed;

// One Standin and one profile token, set up in initTestCase, are shared by all the tests. Image
// route tests build addresses with url(); catalog tests first ask CatalogService for a title and
// then fetch the addresses found in its answer.
class StandinMediaTest : public QObject
{
    Q_OBJECT

private:
    // Exists only between initTestCase and cleanupTestCase; url() dereferences it, so it can't be
    // used outside that span.
    std::unique_ptr<Standin> m_standin;
    QString m_token;

    // Plain concatenation: the path has to bring its leading slash and any percent-encoding
    // itself.
    QString url(const QString &path) const { return m_standin->baseUrl() + path; }

    // Waits (polling) until the shared media folder holds every clip; the
    // first run of a build tree makes them, later ones find them.
    bool waitForMedia(int timeoutMs)
    {
        // The deadline is only looked at between polls, so a request or wait already under way can
        // run past it.
        const QDeadlineTimer deadline(timeoutMs);
        while (!deadline.hasExpired()) {
            const HttpGet status = httpGet(url(QStringLiteral("/media/status")));
            // A body that isn't the expected JSON yields an empty object, so both flags below read
            // false and polling goes on.
            const QJsonObject dados =
                QJsonDocument::fromJson(status.body).object().value(QStringLiteral("dados")).toObject();
            if (dados.value(QStringLiteral("ready")).toBool())
                return true;
            // A reported failure ends the wait at once instead of using up the whole timeout.
            if (dados.value(QStringLiteral("failed")).toBool())
                return false;
            // qWait keeps the event loop running during the pause, which a plain sleep would not.
            QTest::qWait(500);
        }
        return false;
    }

private slots:
    void initTestCase()
    {
        m_standin = std::make_unique<Standin>();
        QVERIFY2(m_standin->isRunning(), qPrintable(m_standin->errorString()));
        m_token = profileToken(*m_standin, seed::demoLogin, seed::demoPassword, QStringLiteral("Ana"));
        // A failed check in initTestCase makes Qt Test skip the test functions, so none runs with
        // an empty token.
        QVERIFY(!m_token.isEmpty());
    }
    void cleanupTestCase() { m_standin.reset(); }

    void imageRoutes_data()
    {
        // Columns are fetched by name and exact type in imageRoutes(). A bare string literal is
        // stored as QString, which suits "path", but "type" needs its QByteArray spelled out.
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("type");
        QTest::addColumn<QSize>("size");
        // The width comes from the path and the height from the picture's shape: posters are 2:3,
        // so 342 gives 513.
        QTest::newRow("poster copy") << "/imagens/w342/mp12.png" << QByteArray("image/png")
                                     << QSize(342, 513);
        // Backdrops are 16:9 with the fraction dropped: 780 * 9 / 16 = 438.75, expected as 438.
        QTest::newRow("backdrop copy")
            << "/imagens/w780/mb12.png" << QByteArray("image/png") << QSize(780, 438);
        QTest::newRow("channel logo")
            << "/imagens/w185/lg3.png" << QByteArray("image/png") << QSize(185, 185);
        QTest::newRow("season poster")
            << "/imagens/w342/sn0x4.png" << QByteArray("image/png") << QSize(342, 513);
        // Also 16:9 and cut down: 300 gives 168.75, expected as 168.
        QTest::newRow("episode thumbnail")
            << "/imagens/w300/ep0x2x3.png" << QByteArray("image/png") << QSize(300, 168);
        QTest::newRow("TMDB poster") << "/t/p/w500/sp4.jpg" << QByteArray("image/jpeg") << QSize(500, 750);
        // 185 * 3 / 2 = 277.5, expected as 277; rounding up would fail this row.
        QTest::newRow("TMDB person photo")
            << "/t/p/w185/pp10.jpg" << QByteArray("image/jpeg") << QSize(185, 277);
        QTest::newRow("demo catalogue poster")
            << "/t/p/w500/8Gxv8gSFCU0XGDykEGv7zR1n2ua.jpg" << QByteArray("image/jpeg") << QSize(500, 750);
        // "original" carries no width, so the expected size is a fixed 1280 by 720.
        QTest::newRow("demo catalogue backdrop") << "/t/p/original/xOMo8BRK7PfcJv9JCnx7s5hj0PX.jpg"
                                                 << QByteArray("image/jpeg") << QSize(1280, 720);
        // On the /t/p routes the expected type follows the file extension: .png here, .jpg in the
        // rows above.
        QTest::newRow("any other TMDB file")
            << "/t/p/w342/Outro_Arquivo-1.png" << QByteArray("image/png") << QSize(342, 513);
        QTest::newRow("avatar") << "/avatars/adventurer/png?seed=demo-Ana&size=96" << QByteArray("image/png")
                                << QSize(96, 96);
        QTest::newRow("avatar with an encoded seed")
            << "/avatars/shapes/png?seed=joao-Ana%20Maria-novo-1-0&size=96" << QByteArray("image/png")
            << QSize(96, 96);
    }
    void imageRoutes()
    {
        QFETCH(QString, path);
        QFETCH(QByteArray, type);
        QFETCH(QSize, size);
        // Twice: drawn on the first request, from the cache on the second.
        for (int round = 0; round < 2; ++round) {
            const HttpGet reply = httpGet(url(path));
            QCOMPARE(reply.status, 200);
            QCOMPARE(reply.contentType, type);
            // fromData detects the format from the bytes, so this checks the body independently of
            // the content type.
            const QImage image = QImage::fromData(reply.body);
            QVERIFY(!image.isNull());
            QCOMPARE(image.size(), size);
        }
    }

    void badImagePathsAreNotFound_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("unknown size") << "/imagens/w999/mp12.png";
        QTest::newRow("title out of range") << "/imagens/w342/mp2400.png"; // past the large catalog
        QTest::newRow("unknown kind") << "/imagens/w342/zz1.png";
        // The encoded slashes keep this a single path segment until it is decoded, when it becomes
        // ../../standin.sqlite.
        QTest::newRow("climbing out") << "/imagens/w342/..%2F..%2Fstandin.sqlite";
        QTest::newRow("TMDB path with a folder") << "/t/p/w500/a/b.jpg";
        QTest::newRow("avatar without png") << "/avatars/adventurer/svg?seed=x";
    }
    void badImagePathsAreNotFound()
    {
        QFETCH(QString, path);
        QCOMPARE(httpGet(url(path)).status, 404);
    }

    void catalogImageAddressesLoad()
    {
        const QList<CatalogItemModel> series = runTask(CatalogService().list(
            m_token, {.type = QStringLiteral("series"), .sort = QStringLiteral("title_asc")}));
        // The lambda returns posterUrl itself and find_if tests it as a bool, so the first series
        // with a poster set is picked.
        const auto withPoster = std::find_if(series.begin(), series.end(),
                                             [](const auto &i) { return i.posterUrl; });
        QVERIFY(withPoster != series.end());
        const CatalogDetailModel d = runTask(CatalogService().detail(m_token, withPoster->id));
        // Has to come before the next line, which dereferences both; QVERIFY leaves the function
        // on failure.
        QVERIFY(d.primaryPoster() && d.primaryBackdrop());
        QStringList addresses{*d.primaryPoster(), *d.primaryBackdrop(), *d.item.posterUrl};
        for (const SeasonDetailModel &s : d.seasons) {
            if (s.posterUrl)
                addresses << *s.posterUrl;
        }
        // Only the first thumbnail found is added, and having none is no failure; contributor
        // photos below work the same way.
        for (const CatalogSourceModel &e : d.sources) {
            if (e.thumbnailUrl) {
                addresses << *e.thumbnailUrl;
                break;
            }
        }
        for (const ContentContributorModel &c : d.contributors) {
            if (c.profileUrl) {
                addresses << *c.profileUrl;
                break;
            }
        }
        for (const QString &address : addresses) {
            // Fetched as given, without url(), so the catalog has to hand out absolute addresses.
            const HttpGet reply = httpGet(address);
            QVERIFY2(reply.status == 200 && !QImage::fromData(reply.body).isNull(), qPrintable(address));
        }
    }

    void mediaIsServedWithRanges()
    {
        // Four minutes leaves room for a first run to make the clips and stays under Qt Test's
        // default five-minute limit per test function.
        QVERIFY2(waitForMedia(240000), "the sample media was not generated");
        const QList<CatalogItemModel> movies = runTask(
            CatalogService().list(m_token, {.type = QStringLiteral("movie")}));
        // first() needs a non-empty list, so the catalog must hold a movie with at least one
        // source.
        const CatalogSourceModel source =
            runTask(CatalogService().detail(m_token, movies.first().id)).sources.first();

        const HttpGet whole = httpGet(source.streamUrl);
        QCOMPARE(whole.status, 200);
        QCOMPARE(whole.contentType, QByteArray("video/mp4"));
        QVERIFY(whole.body.size() > 10000);
        // An MP4 file opens with a four-byte box size followed by the box type, hence offset 4.
        QCOMPARE(whole.body.mid(4, 4), QByteArray("ftyp"));

        // Both ends of a byte range are inclusive, so 100-199 is 100 bytes, matching mid(100,
        // 100).
        const HttpGet part = httpGet(source.streamUrl, "bytes=100-199");
        QCOMPARE(part.status, 206);
        QCOMPARE(part.contentRange, "bytes 100-199/" + QByteArray::number(whole.body.size()));
        QCOMPARE(part.body, whole.body.mid(100, 100));

        // With no start given, the number is a length counted from the end: the last 16 bytes.
        const HttpGet tail = httpGet(source.streamUrl, "bytes=-16");
        QCOMPARE(tail.status, 206);
        QCOMPARE(tail.body, whole.body.right(16));

        // Starts past the end: a 20000-byte clip would be asked for "bytes=20010-", which can't be
        // satisfied.
        QCOMPARE(
            httpGet(source.streamUrl, "bytes=" + QByteArray::number(whole.body.size() + 10) + "-").status,
            416);
    }

    void liveChannelLoops()
    {
        QVERIFY2(waitForMedia(240000), "the sample media was not generated");
        const QList<CatalogItemModel> channels = runTask(
            CatalogService().list(m_token, {.type = QStringLiteral("live")}));
        const CatalogSourceModel source =
            runTask(CatalogService().detail(m_token, channels.first().id)).sources.first();
        QVERIFY(source.streamUrl.endsWith(QLatin1String(".m3u8")));

        const HttpGet playlist = httpGet(source.streamUrl);
        QCOMPARE(playlist.status, 200);
        const QString text = QString::fromUtf8(playlist.body);
        QVERIFY(text.startsWith(QLatin1String("#EXTM3U")));
        QVERIFY(text.contains(QLatin1String("#EXT-X-MEDIA-SEQUENCE:")));
        QVERIFY(!text.contains(QLatin1String("#EXT-X-ENDLIST"))); // live: it never ends
        // MultilineOption lets ^ and $ match at each line; without it the pattern would have to
        // cover the whole playlist.
        static const QRegularExpression segment(QStringLiteral("^(seg\\d+\\.ts)$"),
                                                QRegularExpression::MultilineOption);
        const QRegularExpressionMatch first = segment.match(text);
        QVERIFY(first.hasMatch());
        // Segment names are relative, so they replace the playlist's file name: seg0.ts beside
        // .../index.m3u8 becomes .../seg0.ts.
        const HttpGet ts = httpGet(QUrl(source.streamUrl).resolved(QUrl(first.captured(1))).toString());
        QCOMPARE(ts.status, 200);
        QCOMPARE(ts.contentType, QByteArray("video/mp2t"));
        QCOMPARE(ts.body.at(0), char(0x47)); // MPEG-TS sync byte
    }

    void unknownMediaIsNotFound()
    {
        QCOMPARE(httpGet(url(QStringLiteral("/media/vod/../standin.sqlite"))).status, 404);
        // A well-formed name with no clip behind it, unlike the climbing path above.
        QCOMPARE(httpGet(url(QStringLiteral("/media/vod/outro.mp4"))).status, 404);
        QCOMPARE(httpGet(url(QStringLiteral("/media/live/7/index.m3u8"))).status, 404);
    }
};

QTEST_GUILESS_MAIN(StandinMediaTest)
#include "tst_standin_media.moc"
