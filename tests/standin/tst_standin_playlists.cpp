// The playlist server beside the stand-in (/lista/, /painel/, /painel-html/,
// /painel-trava/): what each list answers, the huge list made while it
// streams, the slow head and the stall seen as a connection still open
// after a short wait (never waited out), the panel's answers per user and
// action with the "+" of a password checked exactly, and credentials kept
// out of the request log.

#include "RawHttp.h"
#include "support/Standin.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace telvora::test;

namespace {
// A sanitizer's allocator keeps freed memory for a while, so the stand-in's
// peak size says nothing about what it holds there.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool peakSizeMeans = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// Clang reports the sanitizer through __has_feature. The test is nested because a preprocessor
// that lacks it could not parse the call if it stood in the same condition as defined().
constexpr bool peakSizeMeans = false;
#else
constexpr bool peakSizeMeans = true;
#endif
#else
constexpr bool peakSizeMeans = true;
#endif

// The panel user whose password holds "@" and "+" (s3nh@+1), and the query
// that carries it as a PHP panel reads it.
const QByteArray client = "username=cliente&password=s3nh%40%2B1";

bool isUtf8(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoder works lazily: the conversion to QString is what decodes the bytes, so hasError
    // means something only after this line, although the text itself is not used.
    const QString text = decoder(bytes);
    return !decoder.hasError();
}

// Sum of the sizes of the files under `folder`.
qint64 folderBytes(const QString &folder)
{
    // Hidden files and subfolders are counted too, so data written under a dotted temporary name
    // would also show. An empty or missing folder gives 0.
    qint64 total = 0;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        total += it.fileInfo().size();
    }
    return total;
}

// The stand-in process serving `dataDir` (its command line names it), for a
// look at its memory; 0 when not found (not Linux).
qint64 standinPid(const QString &dataDir)
{
    const QDir proc(QStringLiteral("/proc"));
    for (const QString &entry : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool ok = false;
        // Process folders in /proc have purely numeric names; entries such as "self" or "meminfo"
        // fail the conversion and are skipped.
        const qint64 pid = entry.toLongLong(&ok);
        if (!ok)
            continue;
        QFile cmdline(proc.filePath(entry + QStringLiteral("/cmdline")));
        // A process can end between the listing and this open, or its file can be unreadable; it
        // is passed over and the search goes on.
        if (!cmdline.open(QIODevice::ReadOnly))
            continue;
        // The arguments are separated by NUL bytes, so the split allows a match on a whole
        // argument; a folder whose path merely begins with dataDir does not match. The program
        // name is checked as well, because another process may carry the same path.
        const QList<QByteArray> args = cmdline.readAll().split('\0');
        if (args.contains(QFile::encodeName(dataDir)) && args.value(0).endsWith("telvora_standin"))
            return pid;
    }
    return 0;
}

// A field of /proc/<pid>/status in kB ("VmHWM": the peak resident size).
qint64 statusKb(qint64 pid, const QByteArray &field)
{
    // Gives -1 when the process or the field is not there, which the caller can tell from a
    // measured value.
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        // The colon keeps a longer field name with the same beginning from matching. "VmHWM:
        // 12345 kB" loses its name, is trimmed and split at the space, and yields 12345.
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}
} // namespace

class StandinPlaylistsTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<Standin> m_standin;

    quint16 port() const { return m_standin->port(); }
    QByteArray origin() const { return m_standin->baseUrl().toLatin1(); }

    // A whole GET; the answer as RawHttp has it.
    std::unique_ptr<RawHttp> get(const QByteArray &target, int timeoutMs = 10000)
    {
        auto http = std::make_unique<RawHttp>(port(), target);
        // The result of the wait is not looked at here: a request that ran out of time shows in
        // the caller's checks of the status and the body.
        http->waitForEnd(timeoutMs);
        return http;
    }

    QJsonDocument getJson(const QByteArray &target, int *status = nullptr)
    {
        const auto http = get(target);
        if (status)
            *status = http->status();
        return QJsonDocument::fromJson(http->body());
    }

private slots:
    void initTestCase()
    {
        // The routes keep no state: one stand-in serves every case.
        m_standin = std::make_unique<Standin>();
        QVERIFY2(m_standin->isRunning(), qPrintable(m_standin->errorString()));
    }
    void cleanupTestCase() { m_standin.reset(); }

    void goodList()
    {
        const auto http = get("/lista/boa.m3u");
        QCOMPARE(http->status(), 200);
        QVERIFY(http->header("content-type").startsWith("audio/x-mpegurl"));
        const QByteArray body = http->body();
        QVERIFY(body.startsWith("#EXTM3U\n"));
        QCOMPARE(body.count("#EXTINF:"), 24);
        QVERIFY(isUtf8(body));
        // Every entry points at this stand-in's own clips and live loops.
        const QList<QByteArray> lines = body.trimmed().split('\n');
        int vod = 0, live = 0;
        for (qsizetype i = 1; i < lines.size(); i += 2) {
            QVERIFY2(lines[i].startsWith("#EXTINF:-1 "), lines[i].constData());
            // value() gives an empty array past the end, so an entry without its address lowers
            // the counts below and does not read out of bounds.
            const QByteArray url = lines.value(i + 1);
            vod += url.startsWith(origin() + "/media/vod/") ? 1 : 0;
            live += url.startsWith(origin() + "/media/live/") ? 1 : 0;
        }
        QCOMPARE(vod, 18);
        QCOMPARE(live, 6);
        // Clips and loops the media routes know (not fetched here: that
        // would start making them).
        static const QRegularExpression known(
            QStringLiteral("^/media/(vod/(filme-[0-2]|episodio-[01])\\.mp4|live/[01]/index\\.m3u8)$"));
        // Cuts the origin off each address and compares the remaining path with the known names;
        // the prefix counts above would also accept a clip that does not exist.
        for (qsizetype i = 2; i < lines.size(); i += 2)
            QVERIFY2(known.match(QString::fromUtf8(lines[i].mid(origin().size()))).hasMatch(),
                     lines[i].constData());
    }

    void listWithoutEntries_data()
    {
        QTest::addColumn<QByteArray>("query");
        QTest::addColumn<int>("entryAt"); // the first "#EXTINF" is at or after it, and soon after
        QTest::newRow("default") << QByteArray() << 1000000;
        QTest::newRow("moved") << QByteArray("?extinf_em=400000") << 400000;
        // A position below 300000 is raised to 300000, so no query can bring the entry into the
        // stretch that must stay free of entries.
        QTest::newRow("never within 300,000") << QByteArray("?extinf_em=10") << 300000;
    }
    void listWithoutEntries()
    {
        QFETCH(QByteArray, query);
        QFETCH(int, entryAt);
        const auto http = get("/lista/sem-extinf.m3u" + query);
        QCOMPARE(http->status(), 200);
        const QByteArray body = http->body();
        QVERIFY(body.startsWith("#EXTM3U\n"));
        QVERIFY(isUtf8(body));
        // Nothing but the header and comments in the first 300,000
        // characters; one entry afterwards, for a reader that never stops.
        QVERIFY(!body.left(300000).contains("#EXTINF"));
        const qsizetype first = body.indexOf("#EXTINF");
        // The entry may start up to 200 bytes late, since a comment line has to end first: for
        // 400000 it must lie in 400000 to 400199.
        QVERIFY2(first >= entryAt && first < entryAt + 200, QByteArray::number(first).constData());
        QCOMPARE(body.count("#EXTINF"), 1);
    }

    void listThatIsNotUtf8()
    {
        const auto http = get("/lista/nao-utf8.m3u");
        QCOMPARE(http->status(), 200);
        const QByteArray body = http->body();
        QVERIFY(body.startsWith("#EXTM3U\n"));
        QVERIFY(body.contains("#EXTINF"));
        // Latin-1 bytes within the first line after the header.
        QVERIFY(isUtf8(body.left(8)));
        QVERIFY(!isUtf8(body.left(64)));
        // In Latin-1 these are "ç" and "ã". In UTF-8, E7 opens a three-byte sequence and E3 cannot
        // continue one, so the pair can never be valid there.
        QVERIFY(body.left(64).contains("\xE7\xE3"));
    }

    void otherStatuses_data()
    {
        QTest::addColumn<QByteArray>("target");
        QTest::addColumn<int>("status");
        QTest::newRow("list the server refuses") << QByteArray("/lista/proibida.m3u") << 403;
        QTest::newRow("unknown list") << QByteArray("/lista/outra.m3u") << 404;
        // The credentials are good ones, so the 404 comes from the file name and not from a
        // refused login.
        QTest::newRow("unknown panel file") << QByteArray("/painel/xmltv.php?" + client) << 404;
        QTest::newRow("delay that is no number") << QByteArray("/lista/lenta.m3u?atraso_ms=logo") << 400;
        // A fraction is refused as well: the pause has to be a whole number of milliseconds.
        QTest::newRow("pause that is no number") << QByteArray("/lista/trava.m3u?pausa_ms=1.5") << 400;
        QTest::newRow("size that is no number") << QByteArray("/lista/enorme.m3u?mb=muito") << 400;
    }
    void otherStatuses()
    {
        QFETCH(QByteArray, target);
        QFETCH(int, status);
        QCOMPARE(get(target)->status(), status);
    }

    void hugeListStreamsWithoutBeingStored()
    {
        const qint64 pid = standinPid(m_standin->dataDir());
        // The peak size only ever rises during the life of a process, so the value has to be taken
        // before the request; the difference afterwards is the growth since then.
        const qint64 peakBefore = pid ? statusKb(pid, "VmHWM") : -1;
        const qint64 storedBefore = folderBytes(m_standin->dataDir());

        RawHttp http(port(), "/lista/enorme.m3u?mb=64");
        qint64 lines = 0;
        QByteArray head, tail;
        // The body is examined piece by piece and only its two ends are kept, because what is
        // checked are the line count, the beginning and the ending.
        http.setBodySink([&](const QByteArray &piece) {
            lines += piece.count('\n');
            // Fills up to 256 bytes across as many pieces as it takes, since the first piece may
            // be shorter than that.
            if (head.size() < 256)
                head += piece.left(256 - head.size());
            // Appending before cutting keeps the last 512 bytes wherever the pieces are split:
            // after 300 and then 400 bytes it holds the last 512 of the 700.
            tail = (tail + piece).right(512);
        });
        QVERIFY(http.waitForHead(10000));
        QCOMPARE(http.status(), 200);
        // The length is announced in the head, before the list has been made, so the server must
        // work it out in advance; the byte count below proves it exact.
        QVERIFY(http.contentLength() >= 64LL * 1024 * 1024);
        QVERIFY(http.waitForEnd(60000));
        QCOMPARE(http.bodyBytes(), http.contentLength());

        // A valid list: the header, then entry and address lines in pairs,
        // the last one complete.
        QVERIFY(head.startsWith("#EXTM3U\n#EXTINF:-1 "));
        QVERIFY(tail.endsWith(".mp4\n"));
        QVERIFY(tail.contains("#EXTINF:-1 "));
        // One header line and two lines for each entry always make an odd number; an even one
        // would mean a lost or cut line. More than 800000 lines means at least 400000 entries.
        QCOMPARE(lines % 2, 1);
        QVERIFY(lines > 2 * 400000);

        // Nothing of it was written to the data folder ...
        QVERIFY(folderBytes(m_standin->dataDir()) - storedBefore < 4 * 1024 * 1024);
        // ... nor held whole in memory.
        if (peakSizeMeans && pid && peakBefore > 0) {
            const qint64 peakAfter = statusKb(pid, "VmHWM");
            // The limit is 24 MB in kB. Building the 64 MB list in memory before sending it would
            // go well beyond that, while streaming in pieces stays below.
            QVERIFY2(peakAfter - peakBefore < 24 * 1024,
                     qPrintable(QStringLiteral("peak grew by %1 kB").arg(peakAfter - peakBefore)));
        }
    }

    void hugeListAnswersRanges()
    {
        const auto whole = get("/lista/enorme.m3u?mb=1");
        QCOMPARE(whole->status(), 200);
        QCOMPARE(whole->bodyBytes(), whole->contentLength());
        RawHttp part(port(), "/lista/enorme.m3u?mb=1", "GET", {{"Range", "bytes=500000-500999"}});
        QVERIFY(part.waitForEnd(10000));
        QCOMPARE(part.status(), 206);
        // The range holds 1000 bytes, both ends included. As the list is made anew for each
        // request, the generator has to produce the same bytes at the same offset when it starts
        // in the middle.
        QCOMPARE(part.body(), whole->body().mid(500000, 1000));
    }

    void slowHead()
    {
        // Nothing at all for a long delay, the connection open ...
        RawHttp slow(port(), "/lista/lenta.m3u?atraso_ms=60000");
        // A look of 600 ms against a delay of 60 seconds: long enough to notice an early head,
        // with no need to wait the delay out. Status 0 means that no head has come.
        QVERIFY(slow.staysQuiet(600));
        QCOMPARE(slow.status(), 0);
        // ... while the server goes on answering others.
        const auto other = get("/lista/boa.m3u", 3000);
        // Answered within 3 seconds while the slow request is still pending, so the delay does not
        // block the server's event loop.
        QCOMPARE(other->status(), 200);
        QVERIFY(slow.isOpen());
        QCOMPARE(slow.bodyBytes(), 0);

        // A short delay: the head after it, then the good list.
        RawHttp shortDelay(port(), "/lista/lenta.m3u?atraso_ms=400");
        QVERIFY(shortDelay.waitForEnd(10000));
        // Only the lower bound is checked; a busy machine may deliver the head later than the 400
        // ms asked for.
        QVERIFY2(shortDelay.headAfterMs() >= 400, QByteArray::number(shortDelay.headAfterMs()).constData());
        QCOMPARE(shortDelay.status(), 200);
        QCOMPARE(shortDelay.body(), other->body());
    }

    void stallAfterTheHead()
    {
        // The head and the first 4096 bytes, then silence with the
        // connection open (five minutes by default; not waited out).
        RawHttp stall(port(), "/lista/trava.m3u");
        QVERIFY(stall.waitForBody(4096, 5000));
        QCOMPARE(stall.status(), 200);
        QVERIFY(stall.staysQuiet(700));
        // Exactly 4096, not merely at least: after the quiet period any further byte would show
        // that the pause came at the wrong place.
        QCOMPARE(stall.bodyBytes(), 4096);
        // The head announces the whole list and not the piece sent so far, so a client can tell
        // that the body is unfinished.
        QVERIFY(stall.contentLength() > 262144);
        QVERIFY(stall.body().startsWith("#EXTM3U\n#EXTINF"));
        // The event loop is free meanwhile.
        QCOMPARE(get("/lista/boa.m3u", 3000)->status(), 200);
        QVERIFY(stall.isOpen());

        // With a short pause and another split it carries on to the end.
        QElapsedTimer clock;
        clock.start();
        // Both defaults are overridden: the split comes after 100 bytes and the pause is 300 ms,
        // short enough to wait for. The clock starts before the request, so its time includes the
        // whole pause.
        RawHttp resumes(port(), "/lista/trava.m3u?apos=100&pausa_ms=300");
        QVERIFY(resumes.waitForEnd(10000));
        QVERIFY(clock.elapsed() >= 300);
        QCOMPARE(resumes.bodyBytes(), resumes.contentLength());
        QVERIFY(resumes.body().endsWith(".mp4\n"));
    }

    void panelApi_data()
    {
        QTest::addColumn<QByteArray>("query");
        QTest::addColumn<QString>("expected"); // "auth0", "info:<status>", "list:<n>", "status:<http>"

        const QByteArray expired = "username=vencido&password=vencido123";
        const QByteArray failing = "username=categorias&password=categorias123";
        QTest::newRow("active, + as %2B") << client << "info:Active";
        QTest::newRow("active, @ bare and + as %2B")
            << QByteArray("username=cliente&password=s3nh@%2B1") << "info:Active";
        // In a query "+" stands for a space, so the server reads "s3nh@ 1", which is not the
        // password. The next row sends the same space as %20 and must be refused alike.
        QTest::newRow("active, + left bare (a space)")
            << QByteArray("username=cliente&password=s3nh%40+1") << "auth0";
        QTest::newRow("active, + sent as a space")
            << QByteArray("username=cliente&password=s3nh%40%201") << "auth0";
        QTest::newRow("active, other letter case")
            << QByteArray("username=cliente&password=S3NH%40%2B1") << "auth0";
        // The password becomes "s3nh@+1x": the comparison must cover its full length and not stop
        // at a matching beginning.
        QTest::newRow("active, password with more") << QByteArray(client + "x") << "auth0";
        QTest::newRow("active, user in capitals")
            << QByteArray("username=Cliente&password=s3nh%40%2B1") << "auth0";
        QTest::newRow("no password") << QByteArray("username=cliente") << "auth0";
        QTest::newRow("unknown user") << QByteArray("username=outro&password=s3nh%40%2B1") << "auth0";
        QTest::newRow("active, live categories") << client + "&action=get_live_categories"
                                                 << "list:8";
        QTest::newRow("active, movie categories") << client + "&action=get_vod_categories"
                                                  << "list:10";
        QTest::newRow("active, series categories") << client + "&action=get_series_categories"
                                                   << "list:6";
        // An action the panel does not know gets an empty list and not an error, while an empty
        // action, in the next row, counts as none and returns the account.
        QTest::newRow("active, another action") << client + "&action=get_live_streams"
                                                << "list:0";
        QTest::newRow("active, empty action") << client + "&action="
                                              << "info:Active";
        // The login is checked before the action, so a wrong password gets the refusal object here
        // and not a list of categories.
        QTest::newRow("wrong password, categories")
            << QByteArray("username=cliente&password=s3nh%40+1&action=get_vod_categories") << "auth0";
        QTest::newRow("expired") << expired << "info:Expired";
        QTest::newRow("expired, live categories") << expired + "&action=get_live_categories"
                                                  << "list:0";
        // For this user the login works and only the three category actions fail, so a client
        // meets the error after it has already been let in.
        QTest::newRow("failing categories, account") << failing << "info:Active";
        QTest::newRow("failing categories, live") << failing + "&action=get_live_categories"
                                                  << "status:500";
        QTest::newRow("failing categories, movies") << failing + "&action=get_vod_categories"
                                                    << "status:500";
        QTest::newRow("failing categories, series") << failing + "&action=get_series_categories"
                                                    << "status:500";
    }
    void panelApi()
    {
        QFETCH(QByteArray, query);
        QFETCH(QString, expected);
        const auto http = get("/painel/player_api.php?" + query);
        // Splits "list:8" into "list" and "8"; "auth0" has no colon, so its value is empty.
        const QString kind = expected.section(QLatin1Char(':'), 0, 0);
        const QString value = expected.section(QLatin1Char(':'), 1);
        // Handled first, because the checks further down take a 200 with a JSON body for granted.
        if (kind == QLatin1String("status")) {
            QCOMPARE(http->status(), value.toInt());
            return;
        }
        QCOMPARE(http->status(), 200);
        QVERIFY(http->header("content-type").startsWith("application/json"));
        const QJsonDocument doc = QJsonDocument::fromJson(http->body());
        if (kind == QLatin1String("auth0")) {
            // Compares the whole object, so a refusal may carry nothing more, such as account
            // data. The refusal still comes with HTTP 200, and only the auth field tells it from a
            // success.
            QCOMPARE(doc.object(), (QJsonObject{{"user_info", QJsonObject{{"auth", 0}}}}));
            return;
        }
        if (kind == QLatin1String("list")) {
            QVERIFY(doc.isArray());
            QCOMPARE(doc.array().size(), value.toInt());
            QSet<QString> ids;
            for (const QJsonValue &c : doc.array()) {
                QVERIFY(c[QStringLiteral("category_id")].isString());
                QVERIFY(!c[QStringLiteral("category_name")].toString().isEmpty());
                QVERIFY(c[QStringLiteral("parent_id")].isDouble());
                ids.insert(c[QStringLiteral("category_id")].toString());
            }
            // The set drops duplicates, so equal sizes mean that no category id occurs twice.
            QCOMPARE(ids.size(), doc.array().size());
            return;
        }
        const QJsonObject user = doc[QStringLiteral("user_info")].toObject();
        QCOMPARE(user.value(QStringLiteral("auth")), QJsonValue(1));
        QCOMPARE(user.value(QStringLiteral("status")).toString(), value);
        // Comparing as QJsonValue includes the type: auth has to be the number 1, while the
        // connection counts have to be the texts "2" and "0".
        QCOMPARE(user.value(QStringLiteral("max_connections")), QJsonValue(QStringLiteral("2")));
        QCOMPARE(user.value(QStringLiteral("active_cons")), QJsonValue(QStringLiteral("0")));
        QVERIFY(!user.value(QStringLiteral("username")).toString().isEmpty());
        QVERIFY(!user.contains(QStringLiteral("password")));
        // The expiry: whole unix seconds as text, ahead for an active
        // account and behind for an expired one.
        const QJsonValue exp = user.value(QStringLiteral("exp_date"));
        QVERIFY(exp.isString());
        bool ok = false;
        const qint64 expiry = exp.toString().toLongLong(&ok);
        QVERIFY(ok);
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        // An active account must last more than 30 days from now (30 * 86400 seconds), an expired
        // one must have ended over a day ago, so a small clock difference cannot turn the result.
        QVERIFY(value == QLatin1String("Active") ? expiry > now + 30 * 86400 : expiry < now - 86400);
        QVERIFY(doc[QStringLiteral("server_info")].isObject());
    }

    void panelList_data()
    {
        QTest::addColumn<QByteArray>("base");
        QTest::addColumn<QByteArray>("query");
        QTest::addColumn<int>("status");
        for (const QByteArray base :
             {QByteArray("/painel/"), QByteArray("/painel-html/"), QByteArray("/painel-trava/")}) {
            // Each row name includes the base, which keeps the nine names distinct. The three
            // panels differ in their API answers but must serve the list alike.
            QTest::addRow("%s active", base.constData()) << base << client + "&type=m3u_plus" << 200;
            // The list route refuses with a 403, unlike the API, which answers a wrong login with
            // 200 and auth 0.
            QTest::addRow("%s + left bare", base.constData())
                << base << QByteArray("username=cliente&password=s3nh%40+1&type=m3u_plus") << 403;
            QTest::addRow("%s expired", base.constData())
                << base << QByteArray("username=vencido&password=vencido123&type=m3u_plus") << 403;
        }
    }
    void panelList()
    {
        QFETCH(QByteArray, base);
        QFETCH(QByteArray, query);
        QFETCH(int, status);
        const auto http = get(base + "get.php?" + query);
        QCOMPARE(http->status(), status);
        if (status != 200)
            return;
        QVERIFY(http->body().startsWith("#EXTM3U\n"));
        QCOMPARE(http->body().count("#EXTINF:"), 24);
        QCOMPARE(http->body(), get("/lista/boa.m3u")->body());
    }

    void panelWhoseApiIsAnHtmlPage()
    {
        const auto http = get("/painel-html/player_api.php?" + client);
        // The login is valid, and panelList gets the list from this same base, so only the API
        // side of this panel is missing.
        QCOMPARE(http->status(), 404);
        QVERIFY(http->header("content-type").startsWith("text/html"));
        QVERIFY(http->body().startsWith("<!DOCTYPE html>"));
    }

    void panelWhoseApiStallsItsBody()
    {
        RawHttp http(port(), "/painel-trava/player_api.php?" + client);
        QVERIFY(http.waitForHead(5000));
        QCOMPARE(http.status(), 200);
        QVERIFY(http.header("content-type").startsWith("application/json"));
        QVERIFY(http.waitForBody(1, 3000));
        QVERIFY(http.staysQuiet(700));
        QVERIFY(http.bodyBytes() > 0);
        // With a body that is begun but shorter than announced, the client holds a 200, a JSON
        // type and an incomplete document. The checks on both sides tell this from an empty answer
        // and from a complete one.
        QVERIFY(http.bodyBytes() < http.contentLength());
        QVERIFY(http.body().startsWith("{"));
    }

    void credentialsStayOutOfTheLog()
    {
        // A stand-in of our own whose request lines we read.
        QTemporaryDir data;
        QVERIFY(data.isValid());
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Switches on the debug category that writes the request lines; without it there would be
        // no request log to examine.
        env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("telvora.standin.requests.debug=true"));
        process.setProcessEnvironment(env);
        // Keeps the port announcement on standard output apart from the log on standard error, so
        // each can be read by itself.
        process.setProcessChannelMode(QProcess::SeparateChannels);
        // Port 0 lets the system choose a free one, which is then read from the output. Closing
        // standard input is the agreed way to end the process, used further down.
        process.start(QStringLiteral(TELVORA_STANDIN_BINARY),
                      {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--data"), data.path(),
                       QStringLiteral("--exit-on-stdin-close"), QStringLiteral("--media-cache"),
                       data.filePath(QStringLiteral("media"))});
        QVERIFY(process.waitForStarted(5000));
        quint16 ownPort = 0;
        QDeadlineTimer deadline(15000);
        while (!ownPort && !deadline.hasExpired()) {
            if (!process.canReadLine())
                process.waitForReadyRead(200);
            // Only complete lines are read, since a wait may return with half of one. "LISTENING "
            // is 10 characters long, so mid(10) of "LISTENING 40123" leaves the port number.
            while (process.canReadLine()) {
                const QByteArray line = process.readLine().trimmed();
                if (line.startsWith("LISTENING "))
                    ownPort = quint16(line.mid(10).toUInt());
            }
        }
        QVERIFY(ownPort);
        for (const QByteArray &target :
             {QByteArray("/painel/player_api.php?" + client),
              QByteArray("/painel/get.php?" + client + "&type=m3u_plus"),
              QByteArray("/painel/player_api.php?" + client + "&action=get_vod_categories"),
              QByteArray("/painel-html/player_api.php?" + client),
              QByteArray("/painel/player_api.php?username=vencido&password=vencido123")}) {
            RawHttp http(ownPort, target);
            QVERIFY(http.waitForEnd(10000));
        }
        // Ending the process before reading makes sure that the log is complete, including lines
        // still buffered while the requests were answered.
        process.closeWriteChannel();
        QVERIFY(process.waitForFinished(5000));
        const QByteArray log = process.readAllStandardError();
        // Shows that requests were logged at all; on an empty log the checks below would pass
        // without proving anything.
        QVERIFY2(log.contains("GET /painel/player_api.php"), log.right(2000).constData());
        // "s3nh" is the part of the password that needs no encoding, so it is found in the encoded
        // and the decoded form. The parameter names, "%2B" and the action make sure that no piece
        // of the query is logged.
        for (const char *secret : {"cliente", "vencido", "s3nh", "%2B", "password", "username", "get_vod"})
            QVERIFY2(!log.contains(secret), secret);
    }
};

// Only sockets, files and processes are used, so a QCoreApplication without a display is enough.
QTEST_GUILESS_MAIN(StandinPlaylistsTest)
#include "tst_standin_playlists.moc"
