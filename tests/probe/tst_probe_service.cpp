// The playlist probe against scripted HTTP peers on loopback: which links it
// accepts, what every kind of list or panel answer (or its absence) turns
// into, its limits of time and size, and what goes on the wire.

#include "ProbeTestSupport.h"

#include "service/probe/OnboardingM3uProbeService.h"
#include "support/ClockProbe.h"
#include "support/FakeClock.h"
#include "support/ScriptedHttpPeer.h"

#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QMetaProperty>
#include <QTest>

#include <memory>

using namespace telvora;
using namespace telvora::test;

Q_DECLARE_METATYPE(telvora::test::ScriptedAnswer)

namespace {

// The verdicts as the user reads them: "<title> | <message>".
namespace verdict {
const QString invalidLink = QStringLiteral(
    "Link invalido | Informe um link completo iniciado por http ou https.");
const QString unsupported = QStringLiteral("Link nao suportado | Use um link http ou https.");
const QString panelActive = QStringLiteral(
    "Lista encontrada | Conferimos sua lista e ela esta pronta para importacao.");
const QString panelInactive = QStringLiteral(
    "Lista sem acesso ativo | O servidor respondeu, mas a lista nao parece ativa.");
const QString m3uFound = QStringLiteral(
    "Lista M3U encontrada | O link retornou uma lista M3U valida para importacao.");
const QString notRecognised = QStringLiteral(
    "Formato nao reconhecido | O link respondeu, mas nao parece ser uma lista M3U.");
const QString timedOut = QStringLiteral(
    "Tempo esgotado | O servidor da lista demorou demais para responder.");
const QString notChecked = QStringLiteral("Nao foi possivel verificar | Confira o link e tente novamente.");
QString unavailable(int status)
{
    return QStringLiteral("Lista indisponivel | O servidor respondeu HTTP %1.").arg(status);
}
} // namespace verdict

// The whole verdict: its texts, and the kind and flag that go with them.
bool isVerdict(const OnboardingM3uProbeResult &result, const QString &expected, QString *why)
{
    OnboardingM3uProbeKind kind = OnboardingM3uProbeKind::invalid;
    bool ok = false;
    if (expected == verdict::m3uFound) {
        kind = OnboardingM3uProbeKind::m3u;
        ok = true;
    } else if (expected == verdict::panelActive || expected == verdict::panelInactive) {
        kind = OnboardingM3uProbeKind::xtream;
        ok = expected == verdict::panelActive;
    }
    if (verdictText(result) == expected && result.kind() == kind && result.ok() == ok)
        return true;
    *why = QStringLiteral("expected: %1 (kind %2, ok %3)\ngot:      %4 (kind %5, ok %6)")
               .arg(expected)
               .arg(int(kind))
               .arg(ok)
               .arg(verdictText(result))
               .arg(int(result.kind()))
               .arg(result.ok());
    return false;
}

#define COMPARE_VERDICT(result, expected)                                                                    \
    do {                                                                                                     \
        QString why_;                                                                                        \
        QVERIFY2(isVerdict((result), (expected), &why_), qPrintable(why_));                                  \
    } while (false)

const QByteArray listBody =
    "#EXTM3U\n#EXTINF:-1 tvg-id=\"a\" group-title=\"Filmes\",Canal A\nhttp://x/1.ts\n";
const QString panelPath = QStringLiteral("/get.php?username=ana&password=s3nha&type=m3u_plus&output=ts");
const QByteArray panelTarget = "/get.php?username=ana&password=s3nha&type=m3u_plus&output=ts";
const QByteArray apiTarget = "/player_api.php?username=ana&password=s3nha";

QByteArray userInfo(const QByteArray &fields)
{
    return "{\"user_info\":{" + fields + "},\"server_info\":{\"url\":\"painel\",\"port\":\"80\"}}";
}

QByteArray categoryList(int count)
{
    QByteArray out = "[";
    for (int i = 0; i < count; ++i)
        out += (i ? "," : "") + QByteArray("{\"category_id\":\"") + QByteArray::number(i)
            + "\",\"category_name\":\"C\xC3\xA1tegoria\",\"parent_id\":0}";
    return out + "]";
}

QList<ScriptedAnswer> categories(int live, int vod, int series)
{
    return {ScriptedAnswer::json(200, categoryList(live)), ScriptedAnswer::json(200, categoryList(vod)),
            ScriptedAnswer::json(200, categoryList(series))};
}

// The answer's bytes, then the connection stays open: only the client ends it.
ScriptedAnswer thenStall(const QByteArray &bytes)
{
    ScriptedAnswer answer;
    answer.write(bytes).stall();
    return answer;
}

// A keep-alive answer: the peer would keep the connection for a next request.
ScriptedAnswer keepAlive(const QByteArray &body)
{
    return ScriptedAnswer().write(ScriptedAnswer::response(200, body).replace("Connection: close\r\n", ""));
}

// Text of exactly `units` UTF-16 code units from `head` to `tail`, filled with
// two-byte and four-byte UTF-8 characters (one and two units), so that bytes,
// code points and units all count differently.
QString textOfUnits(const QString &head, qsizetype units, const QString &tail)
{
    const QString fill = QStringLiteral("Caf\u00e9 \U0001F600 ");
    QString text = head;
    while (text.size() + fill.size() + tail.size() <= units)
        text += fill;
    while (text.size() + tail.size() < units)
        text += QLatin1Char('x');
    text += tail;
    Q_ASSERT(text.size() == units);
    return text;
}

// The name=value pairs of a request target's query, decoded as a PHP panel
// decodes them ("+" is a blank): what the server ends up with.
QList<QPair<QByteArray, QByteArray>> formFields(const QByteArray &target)
{
    QList<QPair<QByteArray, QByteArray>> out;
    const qsizetype question = target.indexOf('?');
    if (question < 0)
        return out;
    for (QByteArray pair : target.mid(question + 1).split('&')) {
        pair.replace('+', ' ');
        const qsizetype equals = pair.indexOf('=');
        out.append({QByteArray::fromPercentEncoding(pair.left(equals)),
                    QByteArray::fromPercentEncoding(pair.mid(equals + 1))});
    }
    return out;
}

// Processes events until the probe has taken in everything the peer sent so
// far: the body idle limit has not been started again for a while.
void waitUntilQuiet(const ClockProbe &probe, int idleMs, const std::shared_ptr<ProbeRun> &run)
{
    int seen = -1;
    QElapsedTimer quiet;
    quiet.start();
    while (!run->done && quiet.elapsed() < 200) {
        if (probe.starts(idleMs) != seen) {
            seen = probe.starts(idleMs);
            quiet.restart();
        }
        QTest::qWait(10);
    }
}

// Collects every message written while it lives, from any category.
class MessageCapture
{
public:
    MessageCapture()
    {
        lines().clear();
        previous() = qInstallMessageHandler(&MessageCapture::handle);
    }
    ~MessageCapture() { qInstallMessageHandler(previous()); }
    static QStringList &lines()
    {
        static QStringList captured;
        return captured;
    }

private:
    static QtMessageHandler &previous()
    {
        static QtMessageHandler handler = nullptr;
        return handler;
    }
    static void handle(QtMsgType, const QMessageLogContext &context, const QString &message)
    {
        lines().append(QString::fromLatin1(context.category ? context.category : "default")
                       + QStringLiteral(": ") + message);
    }
};

} // namespace

class ProbeServiceTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void link_data();
    void link();
    void list_data();
    void list();
    void listInPieces_data();
    void listInPieces();
    void readLimit_data();
    void readLimit();
    void oneHugePieceIsNotTakenWhole();
    void listTimeLimits_data();
    void listTimeLimits();
    void drippedReadEndsAtItsDeadline_data();
    void drippedReadEndsAtItsDeadline();
    void panel_data();
    void panel();
    void panelFallsBackToList_data();
    void panelFallsBackToList();
    void panelTimeLimits_data();
    void panelTimeLimits();
    void panelCredentialsArriveExactly_data();
    void panelCredentialsArriveExactly();
    void redirects_data();
    void redirects();
    void everyReadHasItsOwnClient_data();
    void everyReadHasItsOwnClient();
    void serviceGoneMidProbe();
    void nothingPrintsTheLink();
};

void ProbeServiceTest::link_data()
{
    QTest::addColumn<QString>("link"); // %1: the peer's "127.0.0.1:<port>"
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QVariant>("host");     // none: invalid
    QTest::addColumn<QByteArray>("target"); // the request the peer got; empty: none

    const QVariant loopback = QStringLiteral("127.0.0.1");
    QTest::newRow("empty") << "" << verdict::invalidLink << QVariant() << QByteArray();
    QTest::newRow("blanks only") << " \t\n " << verdict::invalidLink << QVariant() << QByteArray();
    QTest::newRow("no scheme") << "painel.example.com/lista.m3u" << verdict::invalidLink << QVariant()
                               << QByteArray();
    QTest::newRow("bare host and port")
        << "%1/lista.m3u" << verdict::invalidLink << QVariant() << QByteArray();
    QTest::newRow("host:port read as a scheme")
        << "localhost:8080/lista.m3u" << verdict::invalidLink << QVariant() << QByteArray();
    QTest::newRow("empty host") << "http:///lista.m3u" << verdict::invalidLink << QVariant() << QByteArray();
    QTest::newRow("scheme only") << "http://" << verdict::invalidLink << QVariant() << QByteArray();
    QTest::newRow("blank inside the host")
        << "http://exa mple.com/lista.m3u" << verdict::invalidLink << QVariant() << QByteArray();
    QTest::newRow("file without a host")
        << "file:///home/ana/lista.m3u" << verdict::invalidLink << QVariant() << QByteArray();
    QTest::newRow("ftp") << "ftp://%1/lista.m3u" << verdict::unsupported << QVariant() << QByteArray();
    QTest::newRow("rtmp") << "rtmp://%1/live" << verdict::unsupported << QVariant() << QByteArray();

    QTest::newRow("trimmed first") << " \t http://%1/lista.m3u?x=1 \n"
                                   << verdict::m3uFound << loopback << QByteArray("/lista.m3u?x=1");
    QTest::newRow("scheme in capitals")
        << "HTTP://%1/lista.m3u" << verdict::m3uFound << loopback << QByteArray("/lista.m3u");
    // Without both a user name and a password the panel is not asked: the
    // link is read as a list, as typed.
    QTest::newRow("panel link with an empty password")
        << "http://%1/get.php?username=ana&password=&type=m3u" << verdict::m3uFound << loopback
        << QByteArray("/get.php?username=ana&password=&type=m3u");
    QTest::newRow("panel link with an empty user name")
        << "http://%1/get.php?username=&password=s3nha" << verdict::m3uFound << loopback
        << QByteArray("/get.php?username=&password=s3nha");
    QTest::newRow("panel link without a password") << "http://%1/get.php?username=ana" << verdict::m3uFound
                                                   << loopback << QByteArray("/get.php?username=ana");
    // Accepted, then the TLS handshake with a plain HTTP peer fails.
    QTest::newRow("https in mixed case")
        << "HtTpS://%1/lista.m3u" << verdict::notChecked << loopback << QByteArray();
}

void ProbeServiceTest::link()
{
    QFETCH(QString, link);
    QFETCH(QString, expected);
    QFETCH(QVariant, host);
    QFETCH(QByteArray, target);

    ScriptedHttpPeer peer;
    QVERIFY(peer.isListening());
    const QString typed = link.contains(QLatin1String("%1"))
        ? link.arg(QStringLiteral("127.0.0.1:%1").arg(peer.port()))
        : link;
    // A TLS client waits for the server to speak; this peer answers in plain
    // HTTP at once, so the handshake fails instead of waiting.
    const bool tls = typed.trimmed().startsWith(QLatin1String("https"), Qt::CaseInsensitive);
    peer.setFallback(ScriptedAnswer::http(200, listBody).beforeRequest(tls));

    const OnboardingM3uProbeService service(shortProbeLimits());
    auto run = startProbe(service, typed);
    QVERIFY(finishProbe(run));
    COMPARE_VERDICT(run->result, expected);
    QCOMPARE(run->result.host().has_value(), host.isValid());
    if (host.isValid())
        QCOMPARE(*run->result.host(), host.toString());
    QVERIFY(!run->result.username());
    if (target.isEmpty()) {
        QCOMPARE(peer.requests().size(), 0);
    } else {
        QCOMPARE(peer.requests().size(), 1);
        QCOMPARE(peer.requests().first().method, QByteArray("GET"));
        QCOMPARE(peer.requests().first().target, target);
    }
}

void ProbeServiceTest::list_data()
{
    QTest::addColumn<QString>("where"); // "peer" or "refused"
    QTest::addColumn<ScriptedAnswer>("script");
    QTest::addColumn<QString>("expected");

    const auto ok = [](const QByteArray &body) { return ScriptedAnswer::http(200, body); };
    const HeaderList chunked{{"Transfer-Encoding", "chunked"}};

    QTest::newRow("both markers") << "peer" << ok(listBody) << verdict::m3uFound;
    QTest::newRow("markers anywhere, in any order")
        << "peer" << ok("lixo #EXTINF:-1,A\nhttp://x/1.ts\n#EXTM3U") << verdict::m3uFound;
    QTest::newRow("chunked list") << "peer"
                                  << ScriptedAnswer::raw(ScriptedAnswer::head(200, chunked)
                                                         + ScriptedAnswer::chunk("#EXTM3U\n")
                                                         + ScriptedAnswer::chunk("#EXTINF:-1,A\n")
                                                         + ScriptedAnswer::lastChunk())
                                  << verdict::m3uFound;
    QTest::newRow("byte order mark first") << "peer" << ok("\xEF\xBB\xBF" + listBody) << verdict::m3uFound;
    QTest::newRow("any 2xx") << "peer" << ScriptedAnswer::http(203, listBody) << verdict::m3uFound;
    QTest::newRow("#EXTM3U only") << "peer" << ok("#EXTM3U\nhttp://x/1.ts\n") << verdict::notRecognised;
    QTest::newRow("#EXTINF only") << "peer" << ok("#EXTINF:-1,A\nhttp://x/1.ts\n") << verdict::notRecognised;
    QTest::newRow("markers in lower case")
        << "peer" << ok("#extm3u\n#extinf:-1,A\n") << verdict::notRecognised;
    QTest::newRow("empty body") << "peer" << ok(QByteArray()) << verdict::notRecognised;
    QTest::newRow("no content") << "peer" << ScriptedAnswer::http(204) << verdict::notRecognised;
    QTest::newRow("HTML page") << "peer" << ok("<html><body>Entrar</body></html>") << verdict::notRecognised;

    QTest::newRow("403") << "peer" << ScriptedAnswer::http(403, listBody) << verdict::unavailable(403);
    QTest::newRow("404") << "peer" << ScriptedAnswer::http(404, "nao existe") << verdict::unavailable(404);
    QTest::newRow("401") << "peer" << ScriptedAnswer::http(401, listBody) << verdict::unavailable(401);
    QTest::newRow("500") << "peer" << ScriptedAnswer::http(500) << verdict::unavailable(500);
    QTest::newRow("503") << "peer" << ScriptedAnswer::http(503) << verdict::unavailable(503);
    // The status is the verdict as soon as the head has come.
    QTest::newRow("403 whose body never ends")
        << "peer" << thenStall(ScriptedAnswer::head(403, {}, 1000) + "nega") << verdict::unavailable(403);

    QTest::newRow("malformed byte") << "peer" << ok("#EXTM3U\n#EXTINF:-1,Ca\xFFnal\n") << verdict::notChecked;
    QTest::newRow("Latin-1 text") << "peer" << ok("#EXTM3U\n#EXTINF:-1,A\xE7\xE3o\n") << verdict::notChecked;
    QTest::newRow("encoded surrogate")
        << "peer" << ok("#EXTM3U\n#EXTINF:-1,\xED\xA0\x80\n") << verdict::notChecked;
    QTest::newRow("overlong encoding")
        << "peer" << ok("#EXTM3U\n#EXTINF:-1,\xC0\xAF\n") << verdict::notChecked;
    QTest::newRow("cut off inside a character at the end")
        << "peer" << ok("#EXTM3U\n#EXTINF:-1,Caf\xC3") << verdict::notChecked;
    QTest::newRow("malformed byte in a list without markers")
        << "peer" << ok("ab\xFF") << verdict::notChecked;

    QTest::newRow("closed as soon as accepted")
        << "peer" << ScriptedAnswer::closeAtOnce() << verdict::notChecked;
    QTest::newRow("closed after the request")
        << "peer" << ScriptedAnswer::closeAfterRequest() << verdict::notChecked;
    QTest::newRow("body cut short") << "peer"
                                    << ScriptedAnswer::raw(ScriptedAnswer::head(200, {}, 5000) + listBody)
                                    << verdict::notChecked;
    QTest::newRow("not HTTP at all") << "peer" << ScriptedAnswer::raw("SSH-2.0-OpenSSH_9.0\r\n")
                                     << verdict::notChecked;
    QTest::newRow("refused") << "refused" << ScriptedAnswer() << verdict::notChecked;
}

void ProbeServiceTest::list()
{
    QFETCH(QString, where);
    QFETCH(ScriptedAnswer, script);
    QFETCH(QString, expected);

    ScriptedHttpPeer peer;
    // Every connection gets the same script (Qt may try a closed one again).
    peer.setFallback(script);
    const QString path = QStringLiteral("/lista.m3u?token=abc%2B1&tipo=");
    const QString link = where == QLatin1String("refused")
        ? QStringLiteral("http://127.0.0.1:%1").arg(ScriptedHttpPeer::refusedPort()) + path
        : peer.url(path);

    const OnboardingM3uProbeService service(shortProbeLimits());
    auto run = startProbe(service, link);
    QVERIFY(finishProbe(run));
    COMPARE_VERDICT(run->result, expected);
    QCOMPARE(run->result.host(), std::optional<QString>(QStringLiteral("127.0.0.1")));
    QCOMPARE(run->result.panel(), OnboardingM3uProbePanel());
    for (const RecordedRequest &request : peer.requests()) {
        QCOMPARE(request.method, QByteArray("GET"));
        QCOMPARE(request.target, QByteArray("/lista.m3u?token=abc%2B1&tipo="));
    }
    QTRY_COMPARE_WITH_TIMEOUT(peer.openConnections(), 0, 2000);
}

void ProbeServiceTest::listInPieces_data()
{
    QTest::addColumn<QByteArrayList>("pieces"); // sent 1 s apart, under the 1.5 s pause limit
    QTest::addColumn<QString>("expected");

    QTest::newRow("character split between two pieces")
        << QByteArrayList{"#EXTM3U\n#EXTINF:-1,Caf\xC3", "\xA9\nhttp://x/1.ts\n"} << verdict::m3uFound;
    QTest::newRow("four-byte character over three pieces")
        << QByteArrayList{"#EXTM3U\n#EXTINF:-1,\xF0\x9F", "\x98", "\x80 Canal\n"} << verdict::m3uFound;
    QTest::newRow("marker split between pieces")
        << QByteArrayList{"#EXTM3U\n#EXT", "INF:-1,A\n"} << verdict::m3uFound;
    QTest::newRow("five pieces, longer in all than the pause limit")
        << QByteArrayList{"#EXTM3U\n", "#EXTINF:-1,A\n", "http://x/1.ts\n", "#EXTINF:-1,B\n",
                          "http://x/2.ts\n"}
        << verdict::m3uFound;
    QTest::newRow("malformed byte in a later piece")
        << QByteArrayList{"#EXTM3U\n#EXTINF:-1,A\n", "\xC3\x28\n"} << verdict::notChecked;
    QTest::newRow("a split character never finished")
        << QByteArrayList{"#EXTM3U\n#EXTINF:-1,Caf\xC3", "\n"} << verdict::notChecked;
}

void ProbeServiceTest::listInPieces()
{
    QFETCH(QByteArrayList, pieces);
    QFETCH(QString, expected);
    constexpr int everyMs = 1000;

    FakeClock clock;
    ClockProbe probe(clock);
    const OnboardingM3uProbeLimits limits = shortProbeLimits();
    const int idleMs = int(limits.bodyIdle.count());
    ScriptedAnswer script;
    script.write(ScriptedAnswer::head(200, {{"Connection", "close"}}, pieces.join().size()) + pieces.first());
    for (qsizetype i = 1; i < pieces.size(); ++i)
        script.wait(everyMs).write(pieces[i]);
    script.close();
    ScriptedHttpPeer peer;
    peer.setFallback(script);

    const OnboardingM3uProbeService service(limits);
    auto run = startProbe(service, peer.url(QStringLiteral("/lista.m3u")));
    // The pause limit starts at the head and again with every piece taken in.
    QVERIFY(QTest::qWaitFor([&] { return run->done || probe.starts(idleMs) >= 2; }));
    for (qsizetype i = 1; i < pieces.size() && !run->done; ++i) {
        clock.advance(everyMs);
        QVERIFY(QTest::qWaitFor([&] { return run->done || probe.starts(idleMs) >= 2 + i; }));
    }
    QVERIFY(finishProbe(run));
    COMPARE_VERDICT(run->result, expected);
}

void ProbeServiceTest::readLimit_data()
{
    QTest::addColumn<QString>("first");     // sent at once
    QTest::addColumn<QByteArray>("second"); // sent 1 s later, if still wanted
    QTest::addColumn<bool>("endsAtOnce");
    QTest::addColumn<QString>("expected");

    constexpr qsizetype limit = OnboardingM3uProbeService::m3uReadUnits;
    const QString start = QStringLiteral("#EXTM3U\n#EXTGRP:Canais\n");
    QTest::newRow("exactly the limit: the next piece is read")
        << textOfUnits(start, limit, QStringLiteral("\n")) << QByteArray("#EXTINF:-1,A\nhttp://x/1.ts\n")
        << false << verdict::m3uFound;
    QTest::newRow("one unit past the limit: the next piece is not read")
        << textOfUnits(start, limit + 1, QStringLiteral("\n")) << QByteArray("#EXTINF:-1,A\nhttp://x/1.ts\n")
        << true << verdict::notRecognised;
    QTest::newRow("entries at the end of the piece that passes the limit")
        << textOfUnits(start, limit + 1, QStringLiteral("#EXTINF:-1,A\n")) << QByteArray("\xFF\xFE not read")
        << true << verdict::m3uFound;
}

void ProbeServiceTest::readLimit()
{
    QFETCH(QString, first);
    QFETCH(QByteArray, second);
    QFETCH(bool, endsAtOnce);
    QFETCH(QString, expected);

    // Bytes, code points and UTF-16 units of the first piece all differ.
    const QByteArray firstBytes = first.toUtf8();
    QVERIFY(firstBytes.size() > first.size());
    QVERIFY(first.toUcs4().size() < OnboardingM3uProbeService::m3uReadUnits);

    FakeClock clock;
    ClockProbe probe(clock);
    const OnboardingM3uProbeLimits limits = shortProbeLimits();
    ScriptedHttpPeer peer;
    ScriptedAnswer script;
    script.write(ScriptedAnswer::head(200, {}, firstBytes.size() + second.size()) + firstBytes)
        .wait(1000)
        .write(second)
        .stall();
    peer.setFallback(script);

    const OnboardingM3uProbeService service(limits);
    auto run = startProbe(service, peer.url(QStringLiteral("/lista.m3u")));
    if (endsAtOnce) {
        // Ends with the piece that passes the limit, without waiting for more,
        // and drops the connection.
        QVERIFY(finishProbe(run));
        COMPARE_VERDICT(run->result, expected);
        QTRY_COMPARE_WITH_TIMEOUT(peer.openConnections(), 0, 2000);
        return;
    }
    waitUntilQuiet(probe, int(limits.bodyIdle.count()), run);
    QVERIFY2(!run->done, qPrintable(verdictText(run->result)));
    clock.advance(1000);
    QVERIFY(finishProbe(run));
    COMPARE_VERDICT(run->result, expected);
}

void ProbeServiceTest::oneHugePieceIsNotTakenWhole()
{
    // One write of 8 MiB whose first entry comes 1.5 MiB in. Qt could read
    // all of it ahead and hand it over in one piece; the probe must still stop
    // within its limit and one piece of Qt's read-ahead (1 MiB) after it.
    constexpr qsizetype size = 8 * 1024 * 1024;
    QByteArray body = "#EXTM3U\n";
    body += QByteArray(3 * 512 * 1024, 'x');
    body += "\n#EXTINF:-1,A\nhttp://x/1.ts\n";
    body += QByteArray(size - body.size(), 'y');
    ScriptedHttpPeer peer;
    peer.setFallback(thenStall(ScriptedAnswer::head(200, {}, size) + body));

    const OnboardingM3uProbeService service(shortProbeLimits());
    auto run = startProbe(service, peer.url(QStringLiteral("/lista.m3u")));
    QVERIFY(finishProbe(run));
    COMPARE_VERDICT(run->result, verdict::notRecognised);
    QTRY_COMPARE_WITH_TIMEOUT(peer.openConnections(), 0, 2000);
}

void ProbeServiceTest::listTimeLimits_data()
{
    QTest::addColumn<QString>("where"); // "peer" or "backlog"
    QTest::addColumn<ScriptedAnswer>("script");
    QTest::addColumn<bool>("defaults");  // the service's own limits instead of the short ones
    QTest::addColumn<int>("armedMs");    // once the probe got far enough, a limit of this interval...
    QTest::addColumn<int>("armedTimes"); // ...has been started this often

    const QByteArray head = ScriptedAnswer::head(200, {}, 1000);
    QTest::newRow("connect") << "backlog" << ScriptedAnswer() << false << 800 << 1;
    QTest::newRow("head") << "peer" << ScriptedAnswer::silent() << false << 1200 << 1;
    QTest::newRow("head in part") << "peer" << thenStall("HTTP/1.1 200 OK\r\nContent-") << false << 1200 << 1;
    QTest::newRow("head, then no body") << "peer" << thenStall(head) << false << 1500 << 1;
    QTest::newRow("between two pieces") << "peer" << thenStall(head + "#EXTM3U\n") << false << 1500 << 2;
    QTest::newRow("default connect limit is 8 s") << "backlog" << ScriptedAnswer() << true << 8000 << 1;
    QTest::newRow("default head limit is 12 s") << "peer" << ScriptedAnswer::silent() << true << 12000 << 1;
    // The head limit, then the pause limit from the head and from the piece.
    QTest::newRow("default pause limit is 12 s")
        << "peer" << thenStall(head + "#EXTM3U\n") << true << 12000 << 3;
}

void ProbeServiceTest::listTimeLimits()
{
    QFETCH(QString, where);
    QFETCH(ScriptedAnswer, script);
    QFETCH(bool, defaults);
    QFETCH(int, armedMs);
    QFETCH(int, armedTimes);

    FakeClock clock;
    ClockProbe probe(clock);
    ScriptedHttpPeer peer;
    peer.setFallback(script);
    FullBacklogPort backlog;
    QString link = peer.url(QStringLiteral("/lista.m3u"));
    if (where == QLatin1String("backlog")) {
        if (!backlog.isValid())
            QSKIP("no loopback port with a full accept queue on this system");
        link = backlog.baseUrl() + QStringLiteral("/lista.m3u");
    }

    const OnboardingM3uProbeService service(defaults ? OnboardingM3uProbeLimits() : shortProbeLimits());
    auto run = startProbe(service, link);
    QVERIFY(probe.waitForStarts(armedMs, armedTimes));
    clock.advance(armedMs - 1);
    QVERIFY2(!run->done, qPrintable(verdictText(run->result)));
    clock.advance(1);
    QVERIFY(finishProbe(run));
    COMPARE_VERDICT(run->result, verdict::timedOut);
    QTRY_COMPARE_WITH_TIMEOUT(peer.openConnections(), 0, 2000);
}

void ProbeServiceTest::drippedReadEndsAtItsDeadline_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QList<ScriptedAnswer>>("answers");
    QTest::addColumn<bool>("defaults"); // the service's own limits instead of the short ones
    QTest::addColumn<int>("everyMs");   // within every pause limit
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("requests");

    const QByteArray listHead = ScriptedAnswer::head(200, {}, 1000000) + "#EXTM3U\n";
    const QByteArray jsonHead = ScriptedAnswer::head(200, {{"Content-Type", "application/json"}}, 1000)
        + "{\"user_info\":";
    QTest::newRow("list, default deadline of 20 s")
        << "/lista.m3u" << QList<ScriptedAnswer>{ScriptedAnswer::drip(listHead, " ", 1000, 40)} << true
        << 1000 << verdict::timedOut << 1;
    QTest::newRow("list, short limits")
        << "/lista.m3u" << QList<ScriptedAnswer>{ScriptedAnswer::drip(listHead, " ", 500, 20)} << false << 500
        << verdict::timedOut << 1;
    // The panel's read ends at its own deadline and the list is read instead.
    QTest::newRow("panel") << panelPath
                           << QList<ScriptedAnswer>{ScriptedAnswer::drip(jsonHead, " ", 500, 20),
                                                    ScriptedAnswer::http(200, listBody)}
                           << false << 500 << verdict::m3uFound << 2;
}

// A server that sends a byte now and then never lets a pause limit pass;
// each read still ends at its deadline, counted from its request.
void ProbeServiceTest::drippedReadEndsAtItsDeadline()
{
    QFETCH(QString, path);
    QFETCH(QList<ScriptedAnswer>, answers);
    QFETCH(bool, defaults);
    QFETCH(int, everyMs);
    QFETCH(QString, expected);
    QFETCH(int, requests);

    FakeClock clock;
    ClockProbe probe(clock);
    ScriptedHttpPeer peer;
    for (const ScriptedAnswer &answer : answers)
        peer.enqueue(answer);
    const OnboardingM3uProbeLimits limits = defaults ? OnboardingM3uProbeLimits() : shortProbeLimits();
    const int idleMs = int(limits.bodyIdle.count());
    const int wholeMs = int(limits.whole.count());
    auto run = startProbe(OnboardingM3uProbeService(limits), peer.url(path));
    // The head's own limit counts too when it has the same interval.
    QVERIFY(probe.waitForStarts(idleMs, limits.head == limits.bodyIdle ? 2 : 1)); // the head came
    QVERIFY(advanceThroughDrip(clock, probe, wholeMs - 1, everyMs, idleMs));
    QVERIFY2(!run->done, qPrintable(verdictText(run->result)));
    clock.advance(1);
    QVERIFY(finishProbe(run));
    COMPARE_VERDICT(run->result, expected);
    QCOMPARE(peer.requests().size(), requests);
    QTRY_COMPARE_WITH_TIMEOUT(peer.openConnections(), 0, 2000);
}

void ProbeServiceTest::panel_data()
{
    QTest::addColumn<QByteArray>("answer"); // player_api.php's answer about the account
    QTest::addColumn<QList<ScriptedAnswer>>("categoryAnswers");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QVariant>("status");
    QTest::addColumn<QDateTime>("expiresAt");
    QTest::addColumn<QVariant>("maxConnections");
    QTest::addColumn<QVariant>("activeConnections");
    QTest::addColumn<QVariantList>("counts"); // live, vod, series; invalid for none

    const auto n = [](qint64 value) { return QVariant::fromValue(value); };
    const QVariant none;
    const QDateTime newYear(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC);
    const QVariantList threeCounts{n(3), n(5), n(7)};

    QTest::newRow("active account") << userInfo(
        R"("username":"ana","auth":1,"status":"Active","exp_date":"1767225600",)"
        R"("max_connections":"2","active_cons":"0")")
                                    << categories(3, 5, 7) << verdict::panelActive
                                    << QVariant(QStringLiteral("Active")) << newYear << n(2) << n(0)
                                    << threeCounts;
    QTest::newRow("auth as text, numbers as numbers")
        << userInfo(
               R"("auth":"1","status":"active","exp_date":1767225600,"max_connections":3,"active_cons":1)")
        << categories(3, 5, 7) << verdict::panelActive << QVariant(QStringLiteral("active")) << newYear
        << n(3) << n(1) << threeCounts;
    QTest::newRow("status absent") << userInfo(R"("auth":1)") << categories(3, 5, 7) << verdict::panelActive
                                   << none << QDateTime() << none << none << threeCounts;
    QTest::newRow("status null") << userInfo(R"("auth":1,"status":null)") << categories(3, 5, 7)
                                 << verdict::panelActive << none << QDateTime() << none << none
                                 << threeCounts;
    QTest::newRow("status in capitals") << userInfo(R"("auth":1,"status":"ACTIVE")") << categories(0, 0, 0)
                                        << verdict::panelActive << QVariant(QStringLiteral("ACTIVE"))
                                        << QDateTime() << none << none << QVariantList{n(0), n(0), n(0)};

    // Not active: still a panel verdict, with all the panel said.
    QTest::newRow("auth 0") << userInfo(R"("auth":0,"status":"Active","max_connections":"1")")
                            << categories(3, 5, 7) << verdict::panelInactive
                            << QVariant(QStringLiteral("Active")) << QDateTime() << n(1) << none
                            << threeCounts;
    QTest::newRow("auth as text 0") << userInfo(R"("auth":"0")") << categories(3, 5, 7)
                                    << verdict::panelInactive << none << QDateTime() << none << none
                                    << threeCounts;
    QTest::newRow("auth absent") << userInfo(R"("status":"Active")") << categories(3, 5, 7)
                                 << verdict::panelInactive << QVariant(QStringLiteral("Active"))
                                 << QDateTime() << none << none << threeCounts;
    QTest::newRow("auth true") << userInfo(R"("auth":true)") << categories(3, 5, 7) << verdict::panelInactive
                               << none << QDateTime() << none << none << threeCounts;
    QTest::newRow("status Expired") << userInfo(R"("auth":1,"status":"Expired","exp_date":"1767225600")")
                                    << categories(3, 5, 7) << verdict::panelInactive
                                    << QVariant(QStringLiteral("Expired")) << newYear << none << none
                                    << threeCounts;
    QTest::newRow("status empty text")
        << userInfo(R"("auth":1,"status":"")") << categories(3, 5, 7) << verdict::panelInactive
        << QVariant(QString()) << QDateTime() << none << none << threeCounts;

    // Values that read as none.
    QTest::newRow("expiry and numbers that do not read")
        << userInfo(R"("auth":1,"exp_date":null,"max_connections":"2.0","active_cons":2.5)")
        << categories(3, 5, 7) << verdict::panelActive << none << QDateTime() << none << none << threeCounts;
    QTest::newRow("expiry 0 and empty texts")
        << userInfo(R"("auth":1,"exp_date":"0","max_connections":"","active_cons":"")") << categories(3, 5, 7)
        << verdict::panelActive << none << QDateTime() << none << none << threeCounts;
    QTest::newRow("expiry a decimal number")
        << userInfo(R"("auth":1,"exp_date":1767225600.5)") << categories(3, 5, 7) << verdict::panelActive
        << none << QDateTime() << none << none << threeCounts;

    // Category reads that fail leave their count none, and nothing else.
    QTest::newRow("category reads fail")
        << userInfo(R"("auth":1,"status":"Active")")
        << QList<ScriptedAnswer>{ScriptedAnswer::http(500, "erro"),
                                 ScriptedAnswer::http(200, "<html>nada</html>",
                                                      {{"Content-Type", "text/html"}}),
                                 ScriptedAnswer::json(200, "[{\"category_id\":")}
        << verdict::panelActive << QVariant(QStringLiteral("Active")) << QDateTime() << none << none
        << QVariantList{none, none, none};
    QTest::newRow("category answers that are not lists")
        << userInfo(R"("auth":1)")
        << QList<ScriptedAnswer>{ScriptedAnswer::json(200, "{\"0\":{}}"), ScriptedAnswer::json(200, "null"),
                                 ScriptedAnswer::json(200, "[1,2]")}
        << verdict::panelActive << none << QDateTime() << none << none << QVariantList{none, none, n(2)};
    QTest::newRow("one category read fails, the others count")
        << userInfo(R"("auth":0)")
        << QList<ScriptedAnswer>{ScriptedAnswer::json(200, categoryList(4)), ScriptedAnswer::http(404, "{}"),
                                 ScriptedAnswer::json(200, "[]")}
        << verdict::panelInactive << none << QDateTime() << none << none << QVariantList{n(4), none, n(0)};
}

void ProbeServiceTest::panel()
{
    QFETCH(QByteArray, answer);
    QFETCH(QList<ScriptedAnswer>, categoryAnswers);
    QFETCH(QString, expected);
    QFETCH(QVariant, status);
    QFETCH(QDateTime, expiresAt);
    QFETCH(QVariant, maxConnections);
    QFETCH(QVariant, activeConnections);
    QFETCH(QVariantList, counts);

    ScriptedHttpPeer peer;
    peer.enqueue(ScriptedAnswer::json(200, answer));
    for (const ScriptedAnswer &categoryAnswer : categoryAnswers)
        peer.enqueue(categoryAnswer);
    peer.setFallback(ScriptedAnswer::http(200, listBody)); // a list read would find a list

    const OnboardingM3uProbeService service(shortProbeLimits());
    auto run = startProbe(service, peer.url(panelPath));
    QVERIFY(finishProbe(run));
    const OnboardingM3uProbeResult &result = run->result;
    COMPARE_VERDICT(result, expected);
    QCOMPARE(result.host(), std::optional<QString>(QStringLiteral("127.0.0.1")));
    QCOMPARE(result.username(), std::optional<QString>(QStringLiteral("ana")));
    const OnboardingM3uProbePanel &said = result.panel();
    QCOMPARE(said.status.has_value(), status.isValid());
    if (status.isValid())
        QCOMPARE(*said.status, status.toString());
    QCOMPARE(said.expiresAt.has_value(), expiresAt.isValid());
    if (expiresAt.isValid()) {
        QCOMPARE(said.expiresAt->toUTC(), expiresAt);
        QCOMPARE(said.expiresAt->timeSpec(), Qt::LocalTime);
    }
    const auto compareNumber = [](const std::optional<qint64> &value, const QVariant &expectedValue) {
        return value.has_value() == expectedValue.isValid()
            && (!value || *value == expectedValue.value<qint64>());
    };
    QVERIFY(compareNumber(said.maxConnections, maxConnections));
    QVERIFY(compareNumber(said.activeConnections, activeConnections));
    QVERIFY2(compareNumber(said.liveCategories, counts[0]), "live");
    QVERIFY2(compareNumber(said.vodCategories, counts[1]), "vod");
    QVERIFY2(compareNumber(said.seriesCategories, counts[2]), "series");

    // The account, then the three category lists in order; no list read.
    QCOMPARE(peer.requests().size(), 4);
    const QList<QByteArray> targets{apiTarget, apiTarget + "&action=get_live_categories",
                                    apiTarget + "&action=get_vod_categories",
                                    apiTarget + "&action=get_series_categories"};
    for (qsizetype i = 0; i < targets.size(); ++i) {
        const RecordedRequest &request = peer.requests()[i];
        QCOMPARE(request.method, QByteArray("GET"));
        QCOMPARE(request.target, targets[i]);
        QCOMPARE(request.header("accept"), QByteArray("application/json"));
    }
}

void ProbeServiceTest::panelFallsBackToList_data()
{
    QTest::addColumn<QList<ScriptedAnswer>>("answers"); // the panel's, then the list's
    QTest::addColumn<qint64>("maxPanelBytes");          // 0: the service's own cap
    QTest::addColumn<QString>("expected");

    const QByteArray account = userInfo(R"("auth":1,"status":"Active")");
    const ScriptedAnswer list = ScriptedAnswer::http(200, listBody);
    const HeaderList json{{"Content-Type", "application/json"}};
    const qint64 defaultCap = OnboardingM3uProbeLimits().maxPanelBytes;
    // The account padded with blanks (still one JSON value) to `size` bytes.
    const auto padded = [&](qint64 size) { return account + QByteArray(size - account.size(), ' '); };

    QTest::newRow("404 page") << QList<ScriptedAnswer>{
        ScriptedAnswer::http(404, "<html>Not Found</html>", {{"Content-Type", "text/html"}}),
        list} << qint64(0) << verdict::m3uFound;
    QTest::newRow("HTML page") << QList<ScriptedAnswer>{ScriptedAnswer::http(200, "<html>Painel</html>"),
                                                        list}
                               << qint64(0) << verdict::m3uFound;
    QTest::newRow("JSON without user_info")
        << QList<ScriptedAnswer>{ScriptedAnswer::json(200, R"({"server_info":{}})"), list} << qint64(0)
        << verdict::m3uFound;
    QTest::newRow("user_info a list")
        << QList<ScriptedAnswer>{ScriptedAnswer::json(200, R"({"user_info":[]})"), list} << qint64(0)
        << verdict::m3uFound;
    QTest::newRow("user_info a text")
        << QList<ScriptedAnswer>{ScriptedAnswer::json(200, R"({"user_info":"ok"})"), list} << qint64(0)
        << verdict::m3uFound;
    QTest::newRow("answer a list") << QList<ScriptedAnswer>{ScriptedAnswer::json(200, "[{}]"), list}
                                   << qint64(0) << verdict::m3uFound;
    QTest::newRow("malformed UTF-8 in the JSON")
        << QList<ScriptedAnswer>{ScriptedAnswer::json(200, "{\"user_info\":{\"auth\":1,\"x\":\"\xC3\x28\"}}"),
                                 list}
        << qint64(0) << verdict::m3uFound;
    QTest::newRow("401") << QList<ScriptedAnswer>{ScriptedAnswer::json(401, account), list} << qint64(0)
                         << verdict::m3uFound;
    QTest::newRow("then the list itself is refused")
        << QList<ScriptedAnswer>{ScriptedAnswer::http(404, "nada"), ScriptedAnswer::http(403, "nada")}
        << qint64(0) << verdict::unavailable(403);

    // The panel's answer is capped.
    QTest::newRow("announced length over the cap")
        << QList<ScriptedAnswer>{thenStall(ScriptedAnswer::head(200, json, 4097)), list} << qint64(4096)
        << verdict::m3uFound;
    QTest::newRow("chunked body passing the cap")
        << QList<ScriptedAnswer>{thenStall(ScriptedAnswer::head(200, {{"Transfer-Encoding", "chunked"}})
                                           + ScriptedAnswer::chunk(QByteArray(3000, ' '))
                                           + ScriptedAnswer::chunk(QByteArray(1097, ' '))),
                                 list}
        << qint64(4096) << verdict::m3uFound;
    QTest::newRow("exactly the cap is read")
        << (QList<ScriptedAnswer>{ScriptedAnswer::json(200, padded(4096))} + categories(1, 1, 1))
        << qint64(4096) << verdict::panelActive;
    QTest::newRow("default cap of 4 MiB passed")
        << QList<ScriptedAnswer>{thenStall(ScriptedAnswer::head(200, json, defaultCap + 1)), list}
        << qint64(0) << verdict::m3uFound;
    QTest::newRow("default cap of 4 MiB exactly")
        << (QList<ScriptedAnswer>{ScriptedAnswer::json(200, padded(defaultCap))} + categories(1, 1, 1))
        << qint64(0) << verdict::panelActive;
}

void ProbeServiceTest::panelFallsBackToList()
{
    QFETCH(QList<ScriptedAnswer>, answers);
    QFETCH(qint64, maxPanelBytes);
    QFETCH(QString, expected);

    ScriptedHttpPeer peer;
    for (const ScriptedAnswer &answer : answers)
        peer.enqueue(answer);
    OnboardingM3uProbeLimits limits = shortProbeLimits();
    limits.maxPanelBytes = maxPanelBytes > 0 ? maxPanelBytes : OnboardingM3uProbeLimits().maxPanelBytes;

    const OnboardingM3uProbeService service(limits);
    auto run = startProbe(service, peer.url(panelPath));
    QVERIFY(finishProbe(run));
    COMPARE_VERDICT(run->result, expected);
    QCOMPARE(peer.requests().first().target, apiTarget);
    if (run->result.kind() == OnboardingM3uProbeKind::xtream)
        return;
    // The list read is of the link as typed, with all its query.
    QCOMPARE(peer.requests().size(), 2);
    QCOMPARE(peer.requests()[1].target, panelTarget);
    QVERIFY(!run->result.username());
    QCOMPARE(run->result.panel(), OnboardingM3uProbePanel());
    QTRY_COMPARE_WITH_TIMEOUT(peer.openConnections(), 0, 2000);
}

void ProbeServiceTest::panelTimeLimits_data()
{
    QTest::addColumn<QString>("where"); // "peer" or "backlog"
    QTest::addColumn<QList<ScriptedAnswer>>("answers");
    QTest::addColumn<QList<int>>("steps"); // pairs: a limit's interval and how often it has started by then
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("requests");

    const QByteArray account = userInfo(R"("auth":1,"status":"Active")");
    const ScriptedAnswer list = ScriptedAnswer::http(200, listBody);
    const QByteArray jsonHead = ScriptedAnswer::head(200, {{"Content-Type", "application/json"}}, 500);

    // The panel's read ends at its limit and the list is read instead.
    QTest::newRow("panel head") << "peer" << QList<ScriptedAnswer>{ScriptedAnswer::silent(), list}
                                << QList<int>{1200, 1} << verdict::m3uFound << 2;
    QTest::newRow("panel head, then no body") << "peer" << QList<ScriptedAnswer>{thenStall(jsonHead), list}
                                              << QList<int>{1500, 1} << verdict::m3uFound << 2;
    QTest::newRow("panel body pausing")
        << "peer" << QList<ScriptedAnswer>{thenStall(jsonHead + "{\"user_info\":{\"auth\":"), list}
        << QList<int>{1500, 2} << verdict::m3uFound << 2;
    // Nothing answers the connection: the panel's read and then the list's
    // end at the connect limit.
    QTest::newRow("connect") << "backlog" << QList<ScriptedAnswer>() << QList<int>{800, 1, 800, 2}
                             << verdict::timedOut << 0;
    // A category read that stalls leaves only its own count none.
    QTest::newRow("category read head")
        << "peer"
        << QList<ScriptedAnswer>{ScriptedAnswer::json(200, account), ScriptedAnswer::silent(),
                                 ScriptedAnswer::json(200, categoryList(2)),
                                 ScriptedAnswer::json(200, categoryList(2))}
        << QList<int>{1200, 2} << verdict::panelActive << 4;
}

void ProbeServiceTest::panelTimeLimits()
{
    QFETCH(QString, where);
    QFETCH(QList<ScriptedAnswer>, answers);
    QFETCH(QList<int>, steps);
    QFETCH(QString, expected);
    QFETCH(int, requests);

    FakeClock clock;
    ClockProbe probe(clock);
    ScriptedHttpPeer peer;
    for (const ScriptedAnswer &answer : answers)
        peer.enqueue(answer);
    FullBacklogPort backlog;
    QString link = peer.url(panelPath);
    if (where == QLatin1String("backlog")) {
        if (!backlog.isValid())
            QSKIP("no loopback port with a full accept queue on this system");
        link = backlog.baseUrl() + panelPath;
    }

    const OnboardingM3uProbeService service(shortProbeLimits());
    auto run = startProbe(service, link);
    for (qsizetype i = 0; i + 1 < steps.size(); i += 2) {
        QVERIFY(probe.waitForStarts(steps[i], steps[i + 1]));
        clock.advance(steps[i] - 1);
        QVERIFY2(!run->done, qPrintable(verdictText(run->result)));
        clock.advance(1);
    }
    QVERIFY(finishProbe(run));
    COMPARE_VERDICT(run->result, expected);
    QCOMPARE(peer.requests().size(), requests);
    if (expected == verdict::m3uFound)
        QCOMPARE(peer.requests().last().target, panelTarget);
    if (expected == verdict::panelActive) {
        QVERIFY(!run->result.panel().liveCategories);
        QCOMPARE(run->result.panel().vodCategories, std::optional<qint64>(2));
        QCOMPARE(run->result.panel().seriesCategories, std::optional<qint64>(2));
    }
    QTRY_COMPARE_WITH_TIMEOUT(peer.openConnections(), 0, 2000);
}

void ProbeServiceTest::panelCredentialsArriveExactly_data()
{
    QTest::addColumn<QString>("query");    // the typed link's query
    QTest::addColumn<QString>("username"); // as the link gives it, decoded
    QTest::addColumn<QString>("password");
    QTest::addColumn<QByteArray>("sentQuery"); // player_api.php's query, byte for byte

    QTest::newRow("reserved and non-ASCII bytes, encoded in the link")
        << "username=ana&password=a%2Bb%26c%3Dd%25e%23f%20g%C3%A9h&type=m3u_plus"
        << "ana" << QStringLiteral("a+b&c=d%e#f g\u00e9h")
        << QByteArray("username=ana&password=a%2Bb%26c%3Dd%25e%23f%20g%C3%A9h");
    QTest::newRow("blank and non-ASCII as typed")
        << QStringLiteral("username=ana&password=s\u00e9 nh@") << "ana" << QStringLiteral("s\u00e9 nh@")
        << QByteArray("username=ana&password=s%C3%A9%20nh%40");
    QTest::newRow("user name with a plus and non-ASCII")
        << "username=jo%C3%A3o%2B1&password=x%3D%3D" << QStringLiteral("jo\u00e3o+1")
        << "x==" << QByteArray("username=jo%C3%A3o%2B1&password=x%3D%3D");
    // As the panel reads its own link: "+" is a blank there.
    QTest::newRow("a plus as typed is a blank") << "username=ana&password=a+b"
                                                << "ana"
                                                << "a b" << QByteArray("username=ana&password=a%20b");
    QTest::newRow("a repeated name keeps its last value") << "username=x&username=ana&password=p1&password=p2"
                                                          << "ana"
                                                          << "p2" << QByteArray("username=ana&password=p2");
}

void ProbeServiceTest::panelCredentialsArriveExactly()
{
    QFETCH(QString, query);
    QFETCH(QString, username);
    QFETCH(QString, password);
    QFETCH(QByteArray, sentQuery);

    ScriptedHttpPeer peer;
    peer.enqueue(ScriptedAnswer::json(200, userInfo(R"("auth":1,"status":"Active")")));
    for (const ScriptedAnswer &answer : categories(1, 1, 1))
        peer.enqueue(answer);

    const OnboardingM3uProbeService service(shortProbeLimits());
    auto run = startProbe(service, peer.url(QStringLiteral("/painel/get.php?") + query));
    QVERIFY(finishProbe(run));
    COMPARE_VERDICT(run->result, verdict::panelActive);
    QCOMPARE(run->result.username(), std::optional<QString>(username));

    QCOMPARE(peer.requests().size(), 4);
    QCOMPARE(peer.requests()[0].target, "/painel/player_api.php?" + sentQuery);
    for (const RecordedRequest &request : peer.requests()) {
        QVERIFY2(request.target.startsWith("/painel/player_api.php?" + sentQuery),
                 request.target.constData());
        // What the panel decodes is the user name and password, byte for byte.
        const auto fields = formFields(request.target);
        QVERIFY(fields.size() >= 2);
        QCOMPARE(fields[0], qMakePair(QByteArray("username"), username.toUtf8()));
        QCOMPARE(fields[1], qMakePair(QByteArray("password"), password.toUtf8()));
    }

    // The verdict keeps no password, in any property QML could read.
    const QMetaObject &meta = OnboardingM3uProbeResult::staticMetaObject;
    for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i) {
        const QString value = meta.property(i).readOnGadget(&run->result).toString();
        QVERIFY2(!value.contains(password), meta.property(i).name());
    }
}

void ProbeServiceTest::redirects_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("elsewhere"); // to another server
    QTest::addColumn<bool>("thenSilent");
    QTest::addColumn<QString>("expected");

    QTest::newRow("302 to another path") << 302 << false << false << verdict::m3uFound;
    QTest::newRow("301 to another server") << 301 << true << false << verdict::m3uFound;
    QTest::newRow("307 to another server") << 307 << true << false << verdict::m3uFound;
    // The head limit applies again to the redirect's own request.
    QTest::newRow("redirected, then no answer") << 302 << true << true << verdict::timedOut;
}

void ProbeServiceTest::redirects()
{
    QFETCH(int, status);
    QFETCH(bool, elsewhere);
    QFETCH(bool, thenSilent);
    QFETCH(QString, expected);

    FakeClock clock;
    ClockProbe probe(clock);
    ScriptedHttpPeer origin;
    ScriptedHttpPeer other;
    ScriptedHttpPeer &target = elsewhere ? other : origin;
    const QString location = target.url(QStringLiteral("/listas/nova.m3u?k=1"));
    origin.enqueue(ScriptedAnswer::http(status, "movido", {{"Location", location.toUtf8()}}));
    target.enqueue(thenSilent ? ScriptedAnswer::silent() : ScriptedAnswer::http(200, listBody));

    const OnboardingM3uProbeService service(shortProbeLimits());
    auto run = startProbe(service, origin.url(QStringLiteral("/lista.m3u")));
    if (thenSilent) {
        QVERIFY(probe.waitForStarts(1200, 2));
        clock.advance(1199);
        QVERIFY2(!run->done, qPrintable(verdictText(run->result)));
        clock.advance(1);
    }
    QVERIFY(finishProbe(run));
    COMPARE_VERDICT(run->result, expected);
    QCOMPARE(run->result.host(), std::optional<QString>(QStringLiteral("127.0.0.1")));
    QCOMPARE(origin.requests().first().target, QByteArray("/lista.m3u"));
    QCOMPARE(target.requests().last().target, QByteArray("/listas/nova.m3u?k=1"));
    QTRY_COMPARE_WITH_TIMEOUT(target.openConnections(), 0, 2000);
}

void ProbeServiceTest::everyReadHasItsOwnClient_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QList<ScriptedAnswer>>("answers");
    QTest::addColumn<QString>("expected");

    QTest::newRow("panel: four reads")
        << panelPath
        << QList<ScriptedAnswer>{keepAlive(userInfo(R"("auth":1)")), keepAlive("[]"), keepAlive("[]"),
                                 keepAlive("[]")}
        << verdict::panelActive;
    QTest::newRow("panel, then the list")
        << panelPath << QList<ScriptedAnswer>{keepAlive("{}"), keepAlive(listBody)} << verdict::m3uFound;
    QTest::newRow("list") << QStringLiteral("/lista.m3u") << QList<ScriptedAnswer>{keepAlive(listBody)}
                          << verdict::m3uFound;
}

void ProbeServiceTest::everyReadHasItsOwnClient()
{
    QFETCH(QString, path);
    QFETCH(QList<ScriptedAnswer>, answers);
    QFETCH(QString, expected);

    ScriptedHttpPeer peer;
    for (const ScriptedAnswer &answer : answers)
        peer.enqueue(answer);
    const OnboardingM3uProbeService service(shortProbeLimits());
    auto run = startProbe(service, peer.url(path));
    QVERIFY(finishProbe(run));
    COMPARE_VERDICT(run->result, expected);
    // The peer would keep each connection; every read opened its own and
    // closed it when it ended.
    QCOMPARE(peer.requests().size(), answers.size());
    QCOMPARE(peer.connectionCount(), answers.size());
    QTRY_COMPARE_WITH_TIMEOUT(peer.openConnections(), 0, 2000);
}

void ProbeServiceTest::serviceGoneMidProbe()
{
    FakeClock clock;
    ScriptedHttpPeer peer;
    peer.enqueue(ScriptedAnswer().wait(100).write(
        ScriptedAnswer::response(200, userInfo(R"("auth":1,"status":"Active")"))));
    for (const ScriptedAnswer &answer : categories(1, 2, 3))
        peer.enqueue(answer);

    auto service = std::make_unique<OnboardingM3uProbeService>(shortProbeLimits());
    auto run = startProbe(*service, peer.url(panelPath));
    QVERIFY(peer.waitForRequests(1));
    service.reset();
    clock.advance(100);
    QVERIFY(finishProbe(run));
    COMPARE_VERDICT(run->result, verdict::panelActive);
    QCOMPARE(run->result.panel().seriesCategories, std::optional<qint64>(3));
}

void ProbeServiceTest::nothingPrintsTheLink()
{
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=true"));
    const QString secretQuery = QStringLiteral("?username=USERSECRET&password=PASSSECRET&type=m3u_plus");
    struct Case {
        QString scheme;
        bool refused;
        QList<ScriptedAnswer> answers;
    };
    const QList<Case> cases{
        {QStringLiteral("http"),
         false,
         {ScriptedAnswer::http(404, "<html>"), ScriptedAnswer::http(403, "nada")}},
        {QStringLiteral("http"),
         false,
         {ScriptedAnswer::json(200, "{\"user_info\":\xC3\x28}"), ScriptedAnswer::http(200, "\xFF")}},
        {QStringLiteral("http"),
         false,
         {ScriptedAnswer::json(200, userInfo(R"("auth":0)")), ScriptedAnswer::http(500),
          ScriptedAnswer::closeAtOnce(),
          ScriptedAnswer::raw("HTTP/1.1 200 OK\r\nContent-Length: x\r\n\r\n")}},
        {QStringLiteral("http"),
         false,
         {ScriptedAnswer::http(302, "", {{"Location", "http://127.0.0.1:1/PATHSECRET?password=PASSSECRET"}}),
          ScriptedAnswer::http(302, "", {{"Location", "ftp://127.0.0.1/PATHSECRET"}})}},
        {QStringLiteral("https"), false, {ScriptedAnswer::http(200, listBody).beforeRequest()}},
        {QStringLiteral("http"), true, {}},
    };

    MessageCapture capture;
    for (const Case &c : cases) {
        ScriptedHttpPeer peer;
        for (const ScriptedAnswer &answer : c.answers)
            peer.enqueue(answer);
        peer.setFallback(c.answers.isEmpty() ? ScriptedAnswer::closeAtOnce() : c.answers.last());
        const quint16 port = c.refused ? ScriptedHttpPeer::refusedPort() : peer.port();
        const QString link = QStringLiteral("%1://127.0.0.1:%2/PATHSECRET/get.php").arg(c.scheme).arg(port)
            + secretQuery;
        const OnboardingM3uProbeService service(shortProbeLimits());
        auto run = startProbe(service, link);
        QVERIFY(finishProbe(run));
        QVERIFY(!verdictText(run->result).contains(QLatin1String("SECRET")));
    }
    QLoggingCategory::setFilterRules(QString());

    for (const QString &line : std::as_const(MessageCapture::lines())) {
        QVERIFY2(!line.contains(QLatin1String("SECRET")), qPrintable(line));
        QVERIFY2(!line.startsWith(QLatin1String("telvora")), qPrintable(line));
    }
}

QTEST_GUILESS_MAIN(ProbeServiceTest)
#include "tst_probe_service.moc"
