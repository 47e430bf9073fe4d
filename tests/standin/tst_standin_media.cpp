// The stand-in's generated images and media: every image route answers a
// decodable picture of the right size, the addresses in catalog answers lead
// to them, streams honour byte ranges (the Motion JPEG copy too) and the
// live playlist loops, the failing address is no media at all and the
// stalling one halts its body once, where asked, and then delivers the rest.

#include "StandinSession.h"

#include "service/catalog/CatalogService.h"
#include "service/catalog/PersonService.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QImage>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <iterator>

using namespace telvora;
using namespace telvora::test;
namespace seed = telvora::test::standin_seed;

namespace {

// A GET that notes when each piece of the body arrived.
struct TimedGet {
    // The bytes field is a running total and not the size of one piece, so the entry just before a
    // silence says directly how far the body had got.
    struct Arrival {
        qint64 ms;    // since the request was sent
        qint64 bytes; // body received so far
    };
    // Stays 0 when the reply did not finish in time or no HTTP status came back, so a comparison
    // with an expected code fails instead of passing on a partial answer.
    int status = 0;
    QByteArray contentRange;
    QByteArray retryAfter;
    QByteArray body;
    QList<Arrival> arrivals;
    qint64 elapsedMs = 0; // until the reply finished

    // The longest silence between two pieces of the body and how much of it
    // had arrived before; {0, body size} when it came in one piece.
    std::pair<qint64, qint64> longestGap() const
    {
        // Compares neighbouring arrivals and keeps the widest gap; the strict comparison keeps the
        // earlier of two equal ones. Arrivals {5, 1000}, {10, 4000}, {510, 9000} give {500, 4000}:
        // 500 ms of silence after 4000 bytes.
        std::pair<qint64, qint64> out{0, body.size()};
        for (qsizetype i = 1; i < arrivals.size(); ++i) {
            const qint64 gap = arrivals[i].ms - arrivals[i - 1].ms;
            if (gap > out.first)
                out = {gap, arrivals[i - 1].bytes};
        }
        return out;
    }
};

// Runs the request in a local event loop and returns when the reply finishes or timeoutMs is over.
// The manager is created per call, so no request reuses a connection of an earlier one, and
// connecting counts in the measured times.
TimedGet timedGet(const QString &url, const QByteArray &range = {}, int timeoutMs = 30000)
{
    QNetworkAccessManager manager;
    QNetworkRequest request{QUrl(url)};
    if (!range.isEmpty())
        request.setRawHeader("Range", range);
    TimedGet out;
    QElapsedTimer clock;
    // Started before the request is sent, so arrivals and elapsedMs share one origin and can be
    // subtracted from each other.
    clock.start();
    QNetworkReply *reply = manager.get(request);
    // The lambda writes to locals of this function by reference. That holds because the reply,
    // which is the sender and the context of the connection, is deleted before the function
    // returns.
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [&] {
        out.body += reply->readAll();
        out.arrivals.append({clock.elapsed(), out.body.size()});
    });
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // Whichever comes first, finished or this timer, ends the loop. The loop is also the timer's
    // context object, so a timer still pending when the function returns has nothing left to call.
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    out.elapsedMs = clock.elapsed();
    // After a timeout this block is skipped: status stays 0 and both headers stay empty, while
    // body and arrivals keep what had come in by then.
    if (reply->isFinished()) {
        out.body += reply->readAll();
        out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        out.contentRange = reply->rawHeader("Content-Range");
        out.retryAfter = reply->rawHeader("Retry-After");
    }
    // On a finished reply abort does nothing; on one that timed out it drops the connection.
    // Deleting directly, without deleteLater, works here because the loop has returned and no
    // signal of the reply is being handled.
    reply->abort();
    delete reply;
    return out;
}

// Lets two clips be compared through 64 hex characters, so a failed QCOMPARE prints two short
// digests and not megabytes of video.
QByteArray sha256(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

} // namespace

class StandinMediaTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<Standin> m_standin;
    QString m_token;

    QString url(const QString &path) const { return m_standin->baseUrl() + path; }

    // Waits (polling) until the shared media folder holds every clip; the
    // first run of a build tree makes them, later ones find them.
    bool waitForMedia(int timeoutMs)
    {
        // Only "ready" counts as success. A reported failure ends the wait early, and an answer
        // that is not the expected JSON reads as neither of the two, so it is asked again after
        // half a second. The deadline is checked between requests, so the last one may run past
        // it.
        const QDeadlineTimer deadline(timeoutMs);
        while (!deadline.hasExpired()) {
            const HttpGet status = httpGet(url(QStringLiteral("/media/status")));
            const QJsonObject dados =
                QJsonDocument::fromJson(status.body).object().value(QStringLiteral("dados")).toObject();
            if (dados.value(QStringLiteral("ready")).toBool())
                return true;
            if (dados.value(QStringLiteral("failed")).toBool())
                return false;
            QTest::qWait(500);
        }
        return false;
    }

private slots:
    void initTestCase()
    {
        // A check that fails in initTestCase makes Qt Test skip the remaining test functions, so
        // the slots below can use m_standin and m_token without checking them again.
        m_standin = std::make_unique<Standin>();
        QVERIFY2(m_standin->isRunning(), qPrintable(m_standin->errorString()));
        m_token = profileToken(*m_standin, seed::demoLogin, seed::demoPassword, QStringLiteral("Ana"));
        QVERIFY(!m_token.isEmpty());
    }
    void cleanupTestCase() { m_standin.reset(); }

    void imageRoutes_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("type");
        QTest::addColumn<QSize>("size");
        QTest::newRow("poster copy") << "/imagens/w342/mp12.png" << QByteArray("image/png")
                                     << QSize(342, 513);
        // The height follows from the width in the path, rounded down: a 16:9 backdrop at 780 is
        // 438.75, so 438. The same rule gives 168 for the thumbnail at 300 and, at 2:3, 277 for
        // the person photo at 185.
        QTest::newRow("backdrop copy")
            << "/imagens/w780/mb12.png" << QByteArray("image/png") << QSize(780, 438);
        QTest::newRow("channel logo")
            << "/imagens/w185/lg3.png" << QByteArray("image/png") << QSize(185, 185);
        QTest::newRow("season poster")
            << "/imagens/w342/sn0x4.png" << QByteArray("image/png") << QSize(342, 513);
        QTest::newRow("episode thumbnail")
            << "/imagens/w300/ep0x2x3.png" << QByteArray("image/png") << QSize(300, 168);
        QTest::newRow("TMDB poster") << "/t/p/w500/sp4.jpg" << QByteArray("image/jpeg") << QSize(500, 750);
        QTest::newRow("TMDB person photo")
            << "/t/p/w185/pp10.jpg" << QByteArray("image/jpeg") << QSize(185, 277);
        QTest::newRow("demo catalogue poster")
            << "/t/p/w500/8Gxv8gSFCU0XGDykEGv7zR1n2ua.jpg" << QByteArray("image/jpeg") << QSize(500, 750);
        // "original" names no width, so this row fixes the size expected for it: 1280 by 720.
        QTest::newRow("demo catalogue backdrop") << "/t/p/original/xOMo8BRK7PfcJv9JCnx7s5hj0PX.jpg"
                                                 << QByteArray("image/jpeg") << QSize(1280, 720);
        // The extension asked for decides the format: this .png comes back as image/png, while the
        // .jpg rows on the same /t/p/ route expect image/jpeg.
        QTest::newRow("any other TMDB file")
            << "/t/p/w342/Outro_Arquivo-1.png" << QByteArray("image/png") << QSize(342, 513);
        // Avatars take their size from the query and not from a path segment, and they are square:
        // size=96 gives 96 by 96.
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
            // Decoding the body checks the picture itself and not just the headers; data that is
            // no image gives a null QImage, which the next check catches before the size is
            // compared.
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
        // The slashes are percent-encoded, so ".." is not a path segment of its own and stays in
        // the address that is sent. The route has to refuse the name after decoding it.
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
        // Sorting by title gives the list a stated order, so the series picked below, the first
        // one with a poster, does not depend on a default order.
        const QList<CatalogItemModel> series = runTask(CatalogService().list(
            m_token, {.type = QStringLiteral("series"), .sort = QStringLiteral("title_asc")}));
        const auto withPoster = std::find_if(series.begin(), series.end(),
                                             [](const auto &i) { return i.posterUrl; });
        QVERIFY(withPoster != series.end());
        const CatalogDetailModel d = runTask(CatalogService().detail(m_token, withPoster->id));
        // Must come before the next line, which dereferences both results.
        QVERIFY(d.primaryPoster() && d.primaryBackdrop());
        QStringList addresses{*d.primaryPoster(), *d.primaryBackdrop(), *d.item.posterUrl};
        for (const SeasonDetailModel &s : d.seasons) {
            if (s.posterUrl)
                addresses << *s.posterUrl;
        }
        // One thumbnail, and below it one contributor photo, is enough to try each kind of
        // address, so both loops stop at the first one found. Season posters are all collected.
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
        // The addresses are requested exactly as the catalog gave them, without url(), because the
        // point is that a client can load them unchanged.
        for (const QString &address : addresses) {
            const HttpGet reply = httpGet(address);
            QVERIFY2(reply.status == 200 && !QImage::fromData(reply.body).isNull(), qPrintable(address));
        }
    }

    void mediaIsServedWithRanges()
    {
        // Up to four minutes, since the first run in a build tree has to make the clips. Once they
        // exist the first poll returns at once, so repeating the wait in other slots costs one
        // request.
        QVERIFY2(waitForMedia(240000), "the sample media was not generated");
        const QList<CatalogItemModel> movies = runTask(
            CatalogService().list(m_token, {.type = QStringLiteral("movie")}));
        const CatalogSourceModel source =
            runTask(CatalogService().detail(m_token, movies.first().id)).sources.first();

        const HttpGet whole = httpGet(source.streamUrl);
        QCOMPARE(whole.status, 200);
        QCOMPARE(whole.contentType, QByteArray("video/mp4"));
        QVERIFY(whole.body.size() > 10000);
        // An MP4 opens with a box made of a four-byte length and a four-byte type, so the type
        // "ftyp" sits at offset 4.
        QCOMPARE(whole.body.mid(4, 4), QByteArray("ftyp"));

        // Both ends of a byte range are inclusive, so 100-199 is 100 bytes, the same as mid(100,
        // 100). The total in Content-Range must be the size of the whole file, not of the part.
        const HttpGet part = httpGet(source.streamUrl, "bytes=100-199");
        QCOMPARE(part.status, 206);
        QCOMPARE(part.contentRange, "bytes 100-199/" + QByteArray::number(whole.body.size()));
        QCOMPARE(part.body, whole.body.mid(100, 100));

        // A range without a first position asks for the end of the file: here the last 16 bytes.
        const HttpGet tail = httpGet(source.streamUrl, "bytes=-16");
        QCOMPARE(tail.status, 206);
        QCOMPARE(tail.body, whole.body.right(16));

        // Starts 10 bytes past the end of the file, so no byte can satisfy it and the answer is
        // 416.
        QCOMPARE(
            httpGet(source.streamUrl, "bytes=" + QByteArray::number(whole.body.size() + 10) + "-").status,
            416);
    }

    // The Motion JPEG copy of filme-0 for receivers without H.264: an MP4
    // with its index first and JPEG frames, served in ranges like the others.
    void motionJpegClipIsServed()
    {
        QVERIFY2(waitForMedia(240000), "the sample media was not generated");
        const QString address = url(QStringLiteral("/media/vod/filme-0-mjpeg.mp4"));
        const HttpGet whole = httpGet(address);
        QCOMPARE(whole.status, 200);
        QCOMPARE(whole.contentType, QByteArray("video/mp4"));
        QCOMPARE(whole.body.mid(4, 4), QByteArray("ftyp"));
        const qsizetype moov = whole.body.indexOf("moov");
        const qsizetype mdat = whole.body.indexOf("mdat");
        // indexOf gives -1 for a missing box, so this one condition covers both boxes being there
        // and the index standing before the frame data.
        QVERIFY(moov > 0 && mdat > moov);
        // The codec names are looked up only between the two boxes. Frame data can hold any bytes,
        // and a chance match there would say nothing about the codec.
        const QByteArray index = whole.body.mid(moov, mdat - moov);
        QVERIFY(index.contains("mp4v") && !index.contains("avc1")); // not the H.264 clip
        // The search starts at the frame data. FF D8 opens a JPEG image and the next FF begins the
        // marker that follows.
        QVERIFY(whole.body.indexOf("\xff\xd8\xff", mdat) > mdat);  // a JPEG frame
        QVERIFY(whole.body != httpGet(url(QStringLiteral("/media/vod/filme-0.mp4"))).body);

        const HttpGet part = httpGet(address, "bytes=1000-1999");
        QCOMPARE(part.status, 206);
        QCOMPARE(part.contentRange, "bytes 1000-1999/" + QByteArray::number(whole.body.size()));
        QCOMPARE(part.body, whole.body.mid(1000, 1000));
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
        // With the multiline option ^ and $ match at every line, so this finds the first line that
        // is nothing but a bare segment name. A segment written as a full address would not match.
        static const QRegularExpression segment(QStringLiteral("^(seg\\d+\\.ts)$"),
                                                QRegularExpression::MultilineOption);
        const QRegularExpressionMatch first = segment.match(text);
        QVERIFY(first.hasMatch());
        // The segment name is relative to the playlist: seg12.ts inside /media/live/0/index.m3u8
        // resolves to /media/live/0/seg12.ts.
        const HttpGet ts = httpGet(QUrl(source.streamUrl).resolved(QUrl(first.captured(1))).toString());
        QCOMPARE(ts.status, 200);
        QCOMPARE(ts.contentType, QByteArray("video/mp2t"));
        QCOMPARE(ts.body.at(0), char(0x47)); // MPEG-TS sync byte
    }

    void unknownMediaIsNotFound()
    {
        QCOMPARE(httpGet(url(QStringLiteral("/media/vod/../standin.sqlite"))).status, 404);
        QCOMPARE(httpGet(url(QStringLiteral("/media/vod/outro.mp4"))).status, 404);
        QCOMPARE(httpGet(url(QStringLiteral("/media/live/7/index.m3u8"))).status, 404);
    }

    void failingAddressIsNoMedia()
    {
        // A player asks with a range; the answer is the same text either way.
        for (const QByteArray &range : {QByteArray(), QByteArray("bytes=0-")}) {
            const HttpGet reply = httpGet(url(QStringLiteral("/media/vod/falha.mp4")), range);
            // Also 200 when a range was sent, and not 206: the range is ignored and the whole text
            // comes back.
            QCOMPARE(reply.status, 200);
            QCOMPARE(reply.contentType, QByteArray("video/mp4"));
            QVERIFY2(reply.body.size() >= 100 && reply.body.size() <= 4096,
                     QByteArray::number(reply.body.size()).constData());
            // No ISO media box anywhere (an MP4 starts with ftyp), and text
            // throughout.
            QVERIFY(!reply.body.contains("ftyp") && !reply.body.contains("moov"));
            // Newline and printable ASCII only. A byte of 0x80 or more fails whether char is
            // signed (it is negative, below 0x20) or unsigned (it is not below 0x7f).
            QVERIFY(std::all_of(reply.body.begin(), reply.body.end(),
                                [](char c) { return c == '\n' || (c >= 0x20 && c < 0x7f); }));
        }
    }

    // Each row is one request with its own pause of `pause` ms at file offset
    // `after` (-1: left to the default, about the first 2.5 s of a clip of
    // `seconds`). Rows where the pause point is outside the range asked for
    // use a long pause, so that a wrong pause shows as a slow answer.
    void stallPacing_data()
    {
        QTest::addColumn<QString>("clip");
        QTest::addColumn<int>("seconds");
        QTest::addColumn<qint64>("after");
        QTest::addColumn<int>("pause");
        QTest::addColumn<qint64>("from");
        QTest::addColumn<qint64>("to"); // -1: to the end, no Range header when from is 0 too
        QTest::addColumn<bool>("paused");
        QTest::newRow("whole file") << "episodio-0" << 30 << qint64(100000) << 500 << qint64(0) << qint64(-1)
                                    << true;
        QTest::newRow("range from before the pause point")
            << "episodio-0" << 30 << qint64(100000) << 500 << qint64(40000) << qint64(-1) << true;
        // The range holds 150000 bytes, 50000 of them before the pause point, so the silence must
        // come after 50000 received bytes and not after 100000.
        QTest::newRow("closed range across the pause point")
            << "filme-0" << 30 << qint64(100000) << 400 << qint64(50000) << qint64(199999) << true;
        QTest::newRow("default pause point")
            << "filme-1" << 45 << qint64(-1) << 400 << qint64(0) << qint64(-1) << true;
        // Byte 100000 is the first one after the pause, so a request starting exactly there must
        // not halt again. Otherwise a player that reconnects where it stalled would stall each
        // time.
        QTest::newRow("range from the pause point (a reconnect)")
            << "episodio-0" << 30 << qint64(100000) << 3000 << qint64(100000) << qint64(-1) << false;
        QTest::newRow("range from past the pause point")
            << "episodio-0" << 30 << qint64(100000) << 3000 << qint64(150000) << qint64(-1) << false;
        QTest::newRow("range ending before the pause point")
            << "episodio-0" << 30 << qint64(100000) << 3000 << qint64(0) << qint64(49999) << false;
    }
    void stallPacing()
    {
        QFETCH(QString, clip);
        QFETCH(int, seconds);
        QFETCH(qint64, after);
        QFETCH(int, pause);
        QFETCH(qint64, from);
        QFETCH(qint64, to);
        QFETCH(bool, paused);
        QVERIFY2(waitForMedia(240000), "the sample media was not generated");

        // The same clip from the ordinary route is the reference for the size, the Content-Range
        // total and the digest of what the stalling route delivers.
        const HttpGet vod = httpGet(url(QStringLiteral("/media/vod/%1.mp4").arg(clip)));
        QCOMPARE(vod.status, 200);
        const qint64 size = vod.body.size();
        // The largest fixed offset in the rows is 199999, so a clip above 300000 bytes has data on
        // both sides of every pause point and range end.
        QVERIFY2(size > 300000, "the clip is too small for these offsets");
        const qint64 last = to < 0 ? size - 1 : to;
        // The default is the share of the file that 2.5 seconds take, multiplied before dividing
        // to keep precision. A clip of 900000 bytes and 45 seconds pauses at 900000 * 5 / 90 =
        // 50000.
        const qint64 pauseAt = after >= 0 ? after : size * 5 / (2 * seconds);

        QString address = QStringLiteral("/media/stall/%1.mp4?pause=%2").arg(clip).arg(pause);
        if (after >= 0)
            address += QStringLiteral("&after=%1").arg(after);
        // From 40000 with an open end gives "bytes=40000-", 0 to 49999 gives "bytes=0-49999", and
        // 0 with an open end sends no header, which is why the expected status is 200 in that case
        // and 206 in the others.
        const QByteArray range = from == 0 && to < 0
            ? QByteArray()
            : "bytes=" + QByteArray::number(from) + '-' + (to < 0 ? QByteArray() : QByteArray::number(to));
        const TimedGet reply = timedGet(url(address), range);

        QCOMPARE(reply.status, range.isEmpty() ? 200 : 206);
        if (!range.isEmpty())
            QCOMPARE(reply.contentRange,
                     "bytes " + QByteArray::number(from) + '-' + QByteArray::number(last) + '/'
                         + QByteArray::number(size));
        // The size is compared before the digest, so a body cut short shows as a wrong count and
        // not merely as a different hash.
        QCOMPARE(reply.body.size(), last - from + 1);
        QCOMPARE(sha256(reply.body), sha256(vod.body.mid(from, last - from + 1)));

        const auto [gap, before] = reply.longestGap();
        const QByteArray timing = "gap " + QByteArray::number(gap) + " ms after " + QByteArray::number(before)
            + " bytes, " + QByteArray::number(reply.elapsedMs) + " ms in all";
        if (!paused) {
            // These rows ask for a pause of 3000 ms, so finishing within 1500 ms shows that no
            // pause took place.
            QVERIFY2(reply.elapsedMs < pause / 2, timing.constData());
            return;
        }
        // Everything before the pause point at once, then silence, then the
        // rest at full speed.
        QVERIFY2(before == pauseAt - from, timing.constData());
        // For a pause of 500 ms the gap may be 400 to 3500 ms. The lower bound leaves room for the
        // last piece before the pause being noted late, the upper one for a busy machine.
        QVERIFY2(gap >= pause * 8 / 10 && gap <= pause + 3000, timing.constData());
        const auto resumed = std::find_if(reply.arrivals.begin(), reply.arrivals.end(),
                                          [&](const TimedGet::Arrival &a) { return a.bytes > before; });
        // Has to hold before the lines below: std::prev needs a piece before the pause and
        // resumed->ms a piece after it.
        QVERIFY(resumed != reply.arrivals.begin() && resumed != reply.arrivals.end());
        // The last piece before the silence and the stretch after it each have 3 seconds, so a
        // server that merely sends slowly does not pass for one that pauses once.
        QVERIFY2(std::prev(resumed)->ms < 3000, timing.constData());
        QVERIFY2(reply.elapsedMs - resumed->ms < 3000, timing.constData());
    }

    void badStallAddresses_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        QTest::newRow("unknown clip") << "/media/stall/outro.mp4" << 404;
        QTest::newRow("the failing address") << "/media/stall/falha.mp4" << 404;
        QTest::newRow("a live loop") << "/media/stall/0.mp4" << 404;
        QTest::newRow("no extension") << "/media/stall/filme-0" << 404;
        QTest::newRow("climbing out") << "/media/stall/..%2Fvod%2Ffilme-0.mp4" << 404;
        QTest::newRow("after not a number") << "/media/stall/filme-0.mp4?after=muito" << 400;
        // "1s" begins with a digit and is still refused, so the whole value has to be a number.
        QTest::newRow("pause not a number") << "/media/stall/filme-0.mp4?pause=1s" << 400;
    }
    void badStallAddresses()
    {
        QFETCH(QString, path);
        QFETCH(int, status);
        // Clip addresses answer 503 while the clips are being made, so the wait keeps that status
        // from taking the place of the 404 or 400 expected here.
        QVERIFY2(waitForMedia(240000), "the sample media was not generated");
        QCOMPARE(httpGet(url(path)).status, status);
    }

    // A stand-in with a media folder of its own, asked before its clips
    // exist: the clip addresses ask to come back, the failing one needs no
    // clip. It quits at once, stopping the generation it started.
    void mediaBeforeTheClipsExist()
    {
        QTemporaryDir media;
        QVERIFY(media.isValid());
        Standin fresh({.enableFaults = false, .installConfig = false, .mediaCache = media.path()});
        QVERIFY2(fresh.isRunning(), qPrintable(fresh.errorString()));
        for (const QString &path : {QStringLiteral("/media/stall/episodio-0.mp4?pause=300"),
                                    QStringLiteral("/media/vod/episodio-0.mp4")}) {
            const TimedGet reply = timedGet(fresh.baseUrl() + path);
            QVERIFY2(reply.status == 503, qPrintable(path));
            // toInt gives 0 for a missing header and for one that holds a date, so this asks for a
            // positive number of seconds.
            QVERIFY2(reply.retryAfter.toInt() > 0, qPrintable(path));
        }
        // An unknown name is 404 even now, since coming back later would not make it exist; 503 is
        // kept for clips that are on their way.
        QCOMPARE(timedGet(fresh.baseUrl() + QStringLiteral("/media/stall/outro.mp4")).status, 404);
        QCOMPARE(timedGet(fresh.baseUrl() + QStringLiteral("/media/vod/falha.mp4")).status, 200);
    }
};

// Runs on a QCoreApplication, so no display is needed; decoding with QImage works without a GUI
// application.
QTEST_GUILESS_MAIN(StandinMediaTest)
#include "tst_standin_media.moc"
