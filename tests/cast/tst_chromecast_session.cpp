// The Chromecast session against a receiver on loopback that is built on the
// castv2 package (receiver/receiver.js): TLS with certificates made here (and
// the one first seen per device kept), the channel's framing, heartbeats, the
// application launch and the media commands, and a receiver that misbehaves
// or goes away.
#include "platform/cast/chromecast/ChromecastSession.h"
#include "support/FakeClock.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace telvora::cast;
using namespace std::chrono_literals;

// Needed for the state arguments that QSignalSpy records and for the data columns that hold these
// types.
Q_DECLARE_METATYPE(telvora::cast::SessionState)
Q_DECLARE_METATYPE(telvora::cast::MediaType)

namespace {

// The receiver reports the namespace of each message it gets, and the tests pick messages out by
// comparing with these strings.
const QString nsConnection = QStringLiteral("urn:x-cast:com.google.cast.tp.connection");
const QString nsHeartbeat = QStringLiteral("urn:x-cast:com.google.cast.tp.heartbeat");
const QString nsReceiver = QStringLiteral("urn:x-cast:com.google.cast.receiver");
const QString nsMedia = QStringLiteral("urn:x-cast:com.google.cast.media");

// How an awaited call ended.
struct Outcome {
    // Set last, after the other two, so they are final once it is true. It stays false when a wait
    // ran out, which is why tests check it as well as `failed`.
    bool done = false;
    bool failed = false;
    QString error;
};

// Both parameters are taken by value, so the coroutine owns the task and a share of the outcome
// and can finish after its caller has returned. Only CastError is turned into an outcome; another
// exception would leave `done` false and look like a call that never ended.
QCoro::Task<void> capture(QCoro::Task<void> task, std::shared_ptr<Outcome> outcome)
{
    try {
        co_await std::move(task);
    } catch (const CastError &error) {
        outcome->failed = true;
        outcome->error = error.message();
    }
    outcome->done = true;
}

// Starts `task` and returns its outcome, to be waited for.
std::shared_ptr<Outcome> start(QCoro::Task<void> task)
{
    auto outcome = std::make_shared<Outcome>();
    // The returned task is dropped on purpose. A QCoro task starts running at once and goes on
    // when its handle is gone, and the shared outcome reports how it ended.
    capture(std::move(task), outcome);
    return outcome;
}

// Runs `task` to its end (at most `timeoutMs` of real time).
Outcome run(QCoro::Task<void> task, int timeoutMs = 10000)
{
    // Waiting runs the event loop, which the session's socket and the child process need to make
    // progress. When the time is up the call is not cancelled; the copy returned just has `done`
    // false.
    auto outcome = start(std::move(task));
    (void)QTest::qWaitFor([&] { return outcome->done; }, timeoutMs);
    return *outcome;
}

// The node receiver as a child process. Its stdout reports the messages it
// received ("RECV <json>"), the commands it carried out ("DONE <command>")
// and its port ("READY <port>"); commands go to its stdin.
class NodeReceiver
{
public:
    ~NodeReceiver()
    {
        // Asks first and forces later: the closed stdin lets the receiver leave by itself within 3
        // s, and only then is it killed. The last wait collects a killed process and returns at
        // once for one that has already ended.
        if (m_process.state() != QProcess::NotRunning) {
            m_process.closeWriteChannel(); // it exits when stdin ends
            if (!m_process.waitForFinished(3000))
                m_process.kill();
            m_process.waitForFinished(1000);
        }
    }

    // Returns true only once the port is known, so a caller can connect straight away. On failure
    // `error` says which step went wrong.
    bool start(const QString &cert, const QString &key, const QStringList &flags, QString &error)
    {
        m_process.setWorkingDirectory(QStringLiteral(CAST_RECEIVER_DIR));
        // The receiver's error output goes straight to the test's own, which leaves stdout to the
        // lines that readLines() understands.
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // Connected before the start so that no early line is missed. The process is a member, so
        // the connection ends with this object.
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] { readLines(); });
        m_process.start(QStringLiteral("node"),
                        QStringList{QStringLiteral("receiver.js"), QStringLiteral("--cert"), cert,
                                    QStringLiteral("--key"), key}
                            + flags);
        if (!m_process.waitForStarted(5000)) {
            error = QStringLiteral("node did not start: ") + m_process.errorString();
            return false;
        }
        // The wait also ends when the process dies, so a receiver that fails at startup does not
        // cost the full 10 s. The second test of the port tells that case from success.
        if (!QTest::qWaitFor([this] { return port != 0 || m_process.state() == QProcess::NotRunning; }, 10000)
            || port == 0) {
            error = QStringLiteral("receiver did not report its port");
            return false;
        }
        return true;
    }

    // Sends one line and waits up to 5 s for the receiver to confirm it. The confirmation means
    // the receiver acted, not that the session has read the result, so callers still wait for the
    // effect or follow up with "ping". A wait that runs out is not reported here.
    void command(const QString &line)
    {
        m_process.write((line + QLatin1Char('\n')).toUtf8());
        // Only the first word comes back: "status PAUSED 123.25" is confirmed by "DONE status".
        const QString done = QStringLiteral("DONE ") + line.section(QLatin1Char(' '), 0, 0);
        (void)QTest::qWaitFor([&] { return m_done.contains(done); }, 5000);
        // Uses up this confirmation, so that the next command of the same name waits for its own.
        m_done.removeOne(done);
    }

    // Messages received on `nameSpace` of `type` (any type when empty).
    QList<QJsonObject> messages(const QString &nameSpace, const QString &type = {}) const
    {
        // Holds what has been read from the child's stdout so far, in order of arrival. A message
        // the session has just sent may still be missing, hence the QTRY checks around many calls.
        QList<QJsonObject> out;
        for (const QJsonObject &m : received) {
            if (m.value(QStringLiteral("namespace")).toString() != nameSpace)
                continue;
            const QJsonObject data = m.value(QStringLiteral("data")).toObject();
            if (type.isEmpty() || data.value(QStringLiteral("type")).toString() == type)
                out << m;
        }
        return out;
    }
    QJsonObject data(const QString &nameSpace, const QString &type) const
    {
        const auto list = messages(nameSpace, type);
        // The latest message wins. With none, the empty object makes every value read from it a
        // default, such as 0 or an empty string, so a check against a real value also proves that
        // the message came.
        return list.isEmpty() ? QJsonObject() : list.last().value(QStringLiteral("data")).toObject();
    }
    bool running() const { return m_process.state() == QProcess::Running; }

    // 0 until the READY line has been read; start() relies on that.
    quint16 port = 0;
    // Grows for the receiver's whole life and is never cleared, so counts taken from it add up
    // over all connections a test makes.
    QList<QJsonObject> received;

private:
    void readLines()
    {
        // One signal can bring several lines, or part of one. The loop takes the whole lines and
        // leaves the rest buffered until more arrives.
        while (m_process.canReadLine()) {
            // Trimming removes the line end, without which command() would not find its exact
            // "DONE" text.
            const QString line = QString::fromUtf8(m_process.readLine()).trimmed();
            if (line.startsWith(QLatin1String("READY ")))
                port = quint16(line.mid(6).toUInt());
            else if (line.startsWith(QLatin1String("RECV ")))
                received << QJsonDocument::fromJson(line.mid(5).toUtf8()).object();
            else if (line.startsWith(QLatin1String("DONE ")))
                m_done << line;
        }
    }

    QProcess m_process;
    QStringList m_done;
};

CastDevice deviceAt(quint16 port)
{
    // The id is the same for every port, so to the certificate pins all these devices are one.
    // Tests that need another device change the id.
    CastDevice d;
    d.id = QStringLiteral("a1b2c3");
    d.name = QStringLiteral("Sala");
    d.protocol = CastProtocol::chromecast;
    d.address = QStringLiteral("127.0.0.1");
    d.port = port;
    return d;
}

ChromecastSession::Timing fastTiming()
{
    // Each limit is well under the 10 s that run() waits, so an unanswered step ends with the
    // session's own error and not with the helper giving up. Fields not set here keep their
    // defaults.
    ChromecastSession::Timing t;
    t.connectTimeoutMs = 3000;
    t.requestTimeoutMs = 3000;
    t.launchTimeoutMs = 3000;
    t.closeTimeoutMs = 500;
    return t;
}

MediaDescription hlsMedia()
{
    MediaDescription m;
    m.url = QStringLiteral("http://127.0.0.1:18480/media/filme.m3u8?token=1");
    m.type = MediaType::hls;
    m.title = QStringLiteral("O Filme");
    m.imageUrl = QStringLiteral("http://127.0.0.1:18480/poster.jpg");
    // Tests count on this start: it appears as currentTime 42.0 in the LOAD message and as
    // position 42000 ms afterwards.
    m.startPosition = 42s;
    return m;
}

QList<SessionState> states(const QSignalSpy &spy)
{
    QList<SessionState> out;
    // Expects a spy on stateChanged, whose first argument is the new state.
    for (const auto &args : spy)
        out << args.at(0).value<SessionState>();
    return out;
}

bool runOpenssl(const QStringList &args, const QString &dir, QString &error)
{
    QProcess p;
    p.setWorkingDirectory(dir);
    p.start(QStringLiteral("openssl"), args);
    // False as well when openssl could not be started, so a missing program and a failed command
    // are reported alike. The error text joins what openssl printed and what QProcess says.
    if (!p.waitForFinished(30000) || p.exitCode() != 0) {
        error = QString::fromUtf8(p.readAllStandardError()) + p.errorString();
        return false;
    }
    return true;
}

} // namespace

class ChromecastSessionTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    void connectsLaunchesAndLoads();
    void describesMediaInLoad_data();
    void describesMediaInLoad();
    void joinsARunningMediaReceiver();
    void controlsPlayback();
    void followsReceiverStatus();
    void advancesPositionWhilePlaying();
    void refusesCommandsOutOfTurn();
    void failsWhenReceiverRefuses_data();
    void failsWhenReceiverRefuses();
    void failsOnBadPeers_data();
    void failsOnBadPeers();
    void keepsTheFirstCertificateOfEachDevice();
    void keepsHeartbeatAndNoticesSilence();
    void endsWhenReceiverGoesAway_data();
    void endsWhenReceiverGoesAway();
    void ignoresBrokenMessages();
    void disconnectsBestEffort();
    void disconnectWhileConnectingCancelsIt();
    void destroyingTheSessionEndsWaitingCalls();

private:
    // `certificate`: "cert" (the usual one), "expired" or "other".
    bool startReceiver(NodeReceiver &receiver, const QStringList &flags = {},
                       const QString &certificate = QStringLiteral("cert"));
    // A session connected to `receiver` (and, with `loaded`, playing hlsMedia()).
    std::unique_ptr<ChromecastSession> connected(NodeReceiver &receiver, bool loaded,
                                                 ChromecastSession::Timing timing = fastTiming());

    // Holds the keys and certificates made in initTestCase(), shared by all tests and deleted with
    // the test object.
    QTemporaryDir m_certs;
};

// Qt Test runs this before the other tests and skips them if it fails, so missing packages or a
// missing openssl give one clear failure instead of one for each test.
void ChromecastSessionTest::initTestCase()
{
    qRegisterMetaType<SessionState>();
    QVERIFY2(QFile::exists(QStringLiteral(CAST_RECEIVER_DIR "/node_modules/castv2/package.json")),
             "the test receiver's packages are missing: run scripts/setup "
             "(npm ci --prefix tests/support/cast-receiver)");
    QVERIFY(m_certs.isValid());
    const QString dir = m_certs.path();
    QString error;
    // A self-signed certificate good for one day. The key is left without a passphrase (-nodes),
    // so the receiver can load it unattended.
    QVERIFY2(runOpenssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=test", "-days", "1",
                         "-keyout", "key.pem", "-out", "cert.pem"},
                        dir, error),
             qPrintable(error));
    // Another host's certificate, as good as the first.
    QVERIFY2(runOpenssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=test", "-days", "1",
                         "-keyout", "other-key.pem", "-out", "other.pem"},
                        dir, error),
             qPrintable(error));

    // A certificate that expired long ago: self-signed too, but with a fault
    // the session must not overlook.
    QDir(dir).mkpath(QStringLiteral("db"));
    // openssl ca keeps its records in files that must exist beforehand: an empty index and a
    // serial number to start from.
    QFile index(dir + QStringLiteral("/db/index.txt"));
    QVERIFY(index.open(QIODevice::WriteOnly));
    index.close();
    QFile serial(dir + QStringLiteral("/db/serial"));
    QVERIFY(serial.open(QIODevice::WriteOnly));
    serial.write("01\n");
    serial.close();
    QFile config(dir + QStringLiteral("/ca.cnf"));
    QVERIFY(config.open(QIODevice::WriteOnly));
    // The paths are relative, which works because runOpenssl() runs in this directory. The policy
    // asks for nothing but a common name, the one field that the "/CN=test" subject has.
    config.write("[ca]\ndefault_ca=test_ca\n[test_ca]\ndatabase=./db/index.txt\nnew_certs_dir=./db\n"
                 "serial=./db/serial\ndefault_md=sha256\npolicy=any\nunique_subject=no\n"
                 "[any]\ncommonName=supplied\n");
    config.close();
    // Two steps, because req -x509 as used above counts its days from now. The request made here
    // is signed below by openssl ca, which accepts explicit dates, all of them in the past.
    QVERIFY2(runOpenssl({"req", "-new", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=test", "-keyout",
                         "expired-key.pem", "-out", "expired.csr"},
                        dir, error),
             qPrintable(error));
    QVERIFY2(runOpenssl({"ca", "-batch", "-config", "ca.cnf", "-selfsign", "-keyfile", "expired-key.pem",
                         "-in", "expired.csr", "-out", "expired.pem", "-startdate", "20190101000000Z",
                         "-enddate", "20200101000000Z"},
                        dir, error),
             qPrintable(error));
}

bool ChromecastSessionTest::startReceiver(NodeReceiver &receiver, const QStringList &flags,
                                          const QString &certificate)
{
    const QString dir = m_certs.path();
    QString error;
    // File names follow two patterns: "cert" goes with key.pem, while "other" and "expired" go
    // with other-key.pem and expired-key.pem.
    const QString key = certificate == QLatin1String("cert") ? QStringLiteral("key") : certificate + "-key";
    const bool ok = receiver.start(dir + '/' + certificate + ".pem", dir + '/' + key + ".pem", flags, error);
    if (!ok)
        qWarning() << error;
    return ok;
}

std::unique_ptr<ChromecastSession> ChromecastSessionTest::connected(NodeReceiver &receiver, bool loaded,
                                                                    ChromecastSession::Timing timing)
{
    // Returns null when connecting or loading fails, after logging why, so callers must check the
    // pointer before using it. A spy made on the result sees only what happens after these steps.
    auto session = std::make_unique<ChromecastSession>(deviceAt(receiver.port), nullptr);
    session->setTiming(timing);
    const Outcome c = run(session->connectToDevice());
    if (!c.done || c.failed) {
        qWarning() << "connect:" << c.error;
        return nullptr;
    }
    if (loaded) {
        const Outcome l = run(session->load(hlsMedia()));
        if (!l.done || l.failed) {
            qWarning() << "load:" << l.error;
            return nullptr;
        }
    }
    return session;
}

void ChromecastSessionTest::connectsLaunchesAndLoads()
{
    NodeReceiver receiver;
    QVERIFY(startReceiver(receiver));
    ChromecastSession session(deviceAt(receiver.port), nullptr);
    session.setTiming(fastTiming());
    // Watches from before the first call, so that the passage through `connecting` is recorded
    // too.
    QSignalSpy spy(&session, &CastSession::stateChanged);
    QCOMPARE(session.state(), SessionState::disconnected);

    const Outcome c = run(session.connectToDevice());
    QVERIFY2(c.done && !c.failed, qPrintable(c.error));
    QCOMPARE(session.state(), SessionState::connected);
    QCOMPARE(states(spy), (QList<SessionState>{SessionState::connecting, SessionState::connected}));
    // The ids the test receiver hands out. They come back below as the destination and the
    // sessionId of the LOAD message.
    QCOMPARE(session.transportId(), QStringLiteral("web-7"));
    QCOMPARE(session.applicationSessionId(), QStringLiteral("session-7"));

    // The platform connection first, then the status, the launch and the
    // connection to the application.
    const auto order = [&] {
        // Built anew on each try of the QTRY below. Heartbeats are left out because they come by
        // the clock and not in a fixed place. An entry reads "connection:CONNECT->receiver-0": the
        // last part of the namespace, the type and the destination.
        QStringList out;
        for (const QJsonObject &m : std::as_const(receiver.received)) {
            if (m.value("namespace").toString() == nsHeartbeat)
                continue;
            out << m.value("namespace").toString().section('.', -1) + ':'
                    + m.value("data").toObject().value("type").toString() + "->"
                    + m.value("destination").toString();
        }
        return out;
    };
    // Has to wait: connectToDevice() may return before the receiver's report of the last CONNECT
    // has come through its stdout.
    QTRY_COMPARE(order(),
                 (QStringList{"connection:CONNECT->receiver-0", "receiver:GET_STATUS->receiver-0",
                              "receiver:LAUNCH->receiver-0", "connection:CONNECT->web-7"}));
    QCOMPARE(receiver.data(nsReceiver, "LAUNCH").value("appId").toString(), QStringLiteral("CC1AD845"));
    for (const QJsonObject &m : std::as_const(receiver.received))
        QCOMPARE(m.value("source").toString(), QStringLiteral("sender-0"));
    const int getStatusId = receiver.data(nsReceiver, "GET_STATUS").value("requestId").toInt();
    const int launchId = receiver.data(nsReceiver, "LAUNCH").value("requestId").toInt();
    // A missing message or id would read as 0, so this also shows that both requests were sent
    // with an id.
    QVERIFY(getStatusId > 0);
    QVERIFY(launchId > 0);
    QVERIFY(launchId != getStatusId);

    spy.clear();
    const Outcome l = run(session.load(hlsMedia()));
    QVERIFY2(l.done && !l.failed, qPrintable(l.error));
    QCOMPARE(states(spy), (QList<SessionState>{SessionState::loading, SessionState::playing}));
    QCOMPARE(session.mediaSessionId(), std::optional<qint64>(1));
    // This test runs on the real clock and the media is already playing, so the position may have
    // moved on a little from 42 s.
    QVERIFY(session.position() >= 42000ms);
    QVERIFY(session.position() < 45000ms);
    QCOMPARE(session.duration(), 3600500ms);

    const QJsonObject load = receiver.data(nsMedia, "LOAD");
    QCOMPARE(receiver.messages(nsMedia, "LOAD").last().value("destination").toString(),
             QStringLiteral("web-7"));
    QCOMPARE(load.value("sessionId").toString(), QStringLiteral("session-7"));
    QCOMPARE(load.value("autoplay").toBool(), true);
    QCOMPARE(load.value("currentTime").toDouble(), 42.0);
    const QJsonObject media = load.value("media").toObject();
    QCOMPARE(media.value("contentId").toString(), hlsMedia().url);
    QCOMPARE(media.value("contentType").toString(), QStringLiteral("application/x-mpegURL"));
    QCOMPARE(media.value("streamType").toString(), QStringLiteral("BUFFERED"));
    const QJsonObject metadata = media.value("metadata").toObject();
    // The default of -1 tells a missing field from the 0 that is expected.
    QCOMPARE(metadata.value("metadataType").toInt(-1), 0);
    QCOMPARE(metadata.value("title").toString(), QStringLiteral("O Filme"));
    const QJsonArray images{QJsonObject{{"url", QStringLiteral("http://127.0.0.1:18480/poster.jpg")}}};
    QCOMPARE(metadata.value("images").toArray(), images);
}

void ChromecastSessionTest::describesMediaInLoad_data()
{
    QTest::addColumn<MediaType>("type");
    QTest::addColumn<int>("startSeconds"); // -1: none
    QTest::addColumn<QString>("contentType");
    QTest::newRow("HLS from the start") << MediaType::hls << -1 << "application/x-mpegURL";
    QTest::newRow("MKV at 10 min") << MediaType::mkv << 600 << "video/x-matroska";
    QTest::newRow("MPEG-TS") << MediaType::mpegTs << -1 << "video/mp2t";
    QTest::newRow("MP4 at 1 s") << MediaType::mp4 << 1 << "video/mp4";
}

void ChromecastSessionTest::describesMediaInLoad()
{
    QFETCH(MediaType, type);
    QFETCH(int, startSeconds);
    QFETCH(QString, contentType);
    NodeReceiver receiver;
    QVERIFY(startReceiver(receiver));
    auto session = connected(receiver, false);
    QVERIFY(session);

    MediaDescription media;
    media.url = QStringLiteral("http://127.0.0.1:18480/stream");
    media.type = type;
    if (startSeconds >= 0)
        media.startPosition = std::chrono::seconds(startSeconds);
    const Outcome l = run(session->load(media));
    QVERIFY2(l.done && !l.failed, qPrintable(l.error));

    const QJsonObject load = receiver.data(nsMedia, "LOAD");
    QCOMPARE(load.value("media").toObject().value("contentType").toString(), contentType);
    // Without a start position the field must be absent, not 0, so its presence is checked before
    // its value.
    QCOMPARE(load.contains("currentTime"), startSeconds >= 0);
    if (startSeconds >= 0)
        QCOMPARE(load.value("currentTime").toDouble(), double(startSeconds));
    // No title or image given: none sent.
    const QJsonObject metadata = load.value("media").toObject().value("metadata").toObject();
    // The whole object is compared, so an empty title or an empty image list would fail the test
    // too.
    const QJsonObject bare{{"metadataType", 0}};
    QCOMPARE(metadata, bare);
    // For -1 the media starts at 0. For 600 the position must lie from 600 s up to, but not
    // including, 605 s, which leaves room for real time passing.
    const auto from = std::chrono::seconds(std::max(0, startSeconds));
    QVERIFY(session->position() >= from);
    QVERIFY(session->position() < from + 5s);
}

void ChromecastSessionTest::joinsARunningMediaReceiver()
{
    NodeReceiver receiver;
    QVERIFY(startReceiver(receiver, {"--app-running"}));
    // Loading as well shows that the application that was already running can be used, not just
    // found.
    auto session = connected(receiver, true);
    QVERIFY(session);
    // The receiver reports its application in the first status, so the session takes the transport
    // id from there and sends no LAUNCH.
    QVERIFY(receiver.messages(nsReceiver, "LAUNCH").isEmpty());
    QCOMPARE(session->transportId(), QStringLiteral("web-7"));
    QCOMPARE(session->state(), SessionState::playing);
}

void ChromecastSessionTest::controlsPlayback()
{
    NodeReceiver receiver;
    QVERIFY(startReceiver(receiver));
    auto session = connected(receiver, true);
    QVERIFY(session);
    QSignalSpy spy(session.get(), &CastSession::stateChanged);

    Outcome o = run(session->pause());
    QVERIFY2(o.done && !o.failed, qPrintable(o.error));
    QCOMPARE(session->state(), SessionState::paused);
    QCOMPARE(receiver.data(nsMedia, "PAUSE").value("mediaSessionId").toInt(), 1);
    QCOMPARE(receiver.messages(nsMedia, "PAUSE").last().value("destination").toString(),
             QStringLiteral("web-7"));

    // The media is paused here, so the position stands still and can be compared exactly. The
    // session counts in milliseconds and the message in seconds: 90500 ms goes out as 90.5.
    o = run(session->seek(90500ms));
    QVERIFY2(o.done && !o.failed, qPrintable(o.error));
    QCOMPARE(receiver.data(nsMedia, "SEEK").value("currentTime").toDouble(), 90.5);
    QCOMPARE(session->position(), 90500ms);

    o = run(session->play());
    QVERIFY2(o.done && !o.failed, qPrintable(o.error));
    QCOMPARE(session->state(), SessionState::playing);

    o = run(session->stop());
    QVERIFY2(o.done && !o.failed, qPrintable(o.error));
    QCOMPARE(session->state(), SessionState::idle);
    // The seek adds no state of its own, and stopping the media ends in `idle` with the session
    // still connected.
    QCOMPARE(states(spy),
             (QList<SessionState>{SessionState::paused, SessionState::playing, SessionState::idle}));

    // Every request carried its own id.
    QSet<int> ids;
    for (const QJsonObject &m : receiver.messages(nsMedia))
        ids.insert(m.value("data").toObject().value("requestId").toInt());
    // A repeated id would collapse in the set and make it smaller than the list of messages.
    QCOMPARE(ids.size(), receiver.messages(nsMedia).size());
}

void ChromecastSessionTest::followsReceiverStatus()
{
    NodeReceiver receiver;
    QVERIFY(startReceiver(receiver));
    auto session = connected(receiver, true);
    QVERIFY(session);

    // Each step differs from the state before it, beginning with the `playing` that connected()
    // leaves, so the wait below cannot succeed on an old state.
    const QList<std::pair<QString, SessionState>> steps{{"BUFFERING", SessionState::buffering},
                                                        {"PAUSED", SessionState::paused},
                                                        {"PLAYING", SessionState::playing},
                                                        {"IDLE", SessionState::idle}};
    for (const auto &[playerState, expected] : steps) {
        receiver.command("status " + playerState + " 123.25");
        QTRY_COMPARE(session->state(), expected);
        // While playing, the position runs on from the reported 123.25 s, so only the states in
        // which it stands still are compared exactly.
        if (expected != SessionState::playing)
            QCOMPARE(session->position(), 123250ms);
    }
    QCOMPARE(session->duration(), 3600500ms);
}

void ChromecastSessionTest::advancesPositionWhilePlaying()
{
    // Declared before the session so that it is in place when the session starts and is destroyed
    // after it. Time moves only through advance(), which makes the exact positions below possible.
    telvora::test::FakeClock clock;
    NodeReceiver receiver;
    QVERIFY(startReceiver(receiver));
    auto session = connected(receiver, true);
    QVERIFY(session);
    QCOMPARE(session->position(), 42000ms);

    clock.advance(10000);
    QCOMPARE(session->position(), 52000ms);
    QCOMPARE(session->state(), SessionState::playing); // heartbeats answered meanwhile

    const Outcome o = run(session->pause());
    QVERIFY2(o.done && !o.failed, qPrintable(o.error));
    // The receiver's report replaces the 52 s that the session had reckoned by itself.
    QCOMPARE(session->position(), 42000ms); // where the receiver says it paused
    clock.advance(10000);
    QCOMPARE(session->position(), 42000ms);

    // Never past the media's end.
    receiver.command("status PLAYING 3599");
    // The session was paused, so reaching `playing` shows that the new status has been read before
    // the clock moves.
    QTRY_COMPARE(session->state(), SessionState::playing);
    clock.advance(5000);
    // 3599 s plus 5 s would be 3604 s; the reported duration of 3600.5 s is the limit.
    QCOMPARE(session->position(), 3600500ms);
}

void ChromecastSessionTest::refusesCommandsOutOfTurn()
{
    // Never connected, so nothing has to listen on this port. Commands must fail by themselves
    // instead of opening a connection or waiting for one.
    ChromecastSession idle(deviceAt(9), nullptr);
    Outcome o = run(idle.load(hlsMedia()));
    QVERIFY(o.done && o.failed);
    QCOMPARE(o.error, QStringLiteral("Sessao de cast nao conectada"));
    o = run(idle.pause());
    QVERIFY(o.done && o.failed);
    QCOMPARE(idle.state(), SessionState::disconnected);

    NodeReceiver receiver;
    QVERIFY(startReceiver(receiver));
    auto session = connected(receiver, false);
    QVERIFY(session);
    o = run(session->play());
    QVERIFY(o.done && o.failed);
    QCOMPARE(o.error, QStringLiteral("Nenhuma midia carregada no receptor"));
    o = run(session->connectToDevice());
    QVERIFY(o.done && o.failed);
    QCOMPARE(session->state(), SessionState::connected); // the live connection is untouched
    // The refused play() was stopped in the session: no media message reached the receiver.
    QVERIFY(receiver.messages(nsMedia).isEmpty());
}

void ChromecastSessionTest::failsWhenReceiverRefuses_data()
{
    QTest::addColumn<QString>("flag");
    QTest::addColumn<bool>("atConnect");
    QTest::addColumn<QString>("error");
    QTest::addColumn<SessionState>("after");
    QTest::newRow("launch refused") << "--launch-error" << true
                                    << "O receptor nao abriu o reprodutor: LAUNCH_ERROR (NOT_FOUND)"
                                    << SessionState::disconnected;
    QTest::newRow("launch unanswered")
        << "--launch-silent" << true << "O receptor nao respondeu a tempo" << SessionState::disconnected;
    // A refused LOAD leaves the connection up, so the session ends in `idle`, while a failure
    // during the launch ends the whole connection.
    QTest::newRow("load failed") << "--load-fail" << false << "O receptor nao carregou a midia: LOAD_FAILED"
                                 << SessionState::idle;
}

void ChromecastSessionTest::failsWhenReceiverRefuses()
{
    QFETCH(QString, flag);
    QFETCH(bool, atConnect);
    QFETCH(QString, error);
    QFETCH(SessionState, after);
    NodeReceiver receiver;
    QVERIFY(startReceiver(receiver, {flag}));
    ChromecastSession session(deviceAt(receiver.port), nullptr);
    ChromecastSession::Timing timing = fastTiming();
    // Only the unanswered launch waits for this limit, so it is shortened to keep that row quick.
    timing.launchTimeoutMs = 400;
    session.setTiming(timing);

    Outcome o = run(session.connectToDevice());
    // For a load failure the connection has to succeed first; the error checked below is then that
    // of load().
    if (!atConnect) {
        QVERIFY2(o.done && !o.failed, qPrintable(o.error));
        o = run(session.load(hlsMedia()));
    }
    QVERIFY(o.done);
    QVERIFY(o.failed);
    QCOMPARE(o.error, error);
    QCOMPARE(session.state(), after);
}

void ChromecastSessionTest::failsOnBadPeers_data()
{
    QTest::addColumn<QString>("peer");
    // Only the beginning is compared where the session adds the network or TLS library's own text,
    // which varies with the platform.
    QTest::addColumn<QString>("errorStart");
    QTest::newRow("nothing listening") << "closed"
                                       << "Nao foi possivel conectar ao receptor: ";
    QTest::newRow("no TLS spoken") << "plain"
                                   << "Nao foi possivel conectar ao receptor: ";
    QTest::newRow("handshake never answered") << "silent"
                                              << "Tempo esgotado ao conectar ao receptor";
    QTest::newRow("expired certificate") << "expired"
                                         << "Nao foi possivel conectar ao receptor: ";
    QTest::newRow("address that is no address") << "bad-address"
                                                << "Endereco do receptor invalido";
}

void ChromecastSessionTest::failsOnBadPeers()
{
    QFETCH(QString, peer);
    QFETCH(QString, errorStart);

    QTcpServer server;
    NodeReceiver receiver;
    CastDevice device = deviceAt(0);
    QList<QTcpSocket *> accepted;
    if (peer == "expired") {
        QVERIFY(startReceiver(receiver, {}, QStringLiteral("expired")));
        device.port = receiver.port;
    } else if (peer == "bad-address") {
        device.address = QStringLiteral("sala.local");
        device.port = 8009;
    } else {
        // Listening first gets a free port from the system. For "closed" the server then stops,
        // which leaves a port with nobody on it.
        QVERIFY(server.listen(QHostAddress::LocalHost));
        device.port = server.serverPort();
        if (peer == "closed") {
            server.close();
        } else {
            // "plain" sends text where a TLS handshake belongs, and "silent" accepts the
            // connection and says nothing, so that only the connect timeout of 500 ms can end it.
            QObject::connect(&server, &QTcpServer::newConnection, [&] {
                QTcpSocket *s = server.nextPendingConnection();
                accepted << s;
                if (peer == "plain")
                    s->write("HTTP/1.1 400 Bad Request\r\n\r\nnot a receiver\r\n");
            });
        }
    }

    ChromecastSession session(device, nullptr);
    ChromecastSession::Timing timing = fastTiming();
    timing.connectTimeoutMs = 500;
    session.setTiming(timing);
    QSignalSpy spy(&session, &CastSession::stateChanged);
    const Outcome o = run(session.connectToDevice());
    QVERIFY(o.done);
    QVERIFY(o.failed);
    QVERIFY2(o.error.startsWith(errorStart), qPrintable(o.error));
    QCOMPARE(session.state(), SessionState::disconnected);
    // The invalid address is left out because it is refused before there is anything to connect
    // to; the other peers must go through `connecting` and back.
    if (peer != "bad-address")
        QCOMPARE(states(spy), (QList<SessionState>{SessionState::connecting, SessionState::disconnected}));
    if (peer == "expired") {
        // Shows that the date was the reason. The certificate is also self-signed, which the
        // session accepts from the usual receiver.
        QVERIFY2(o.error.contains("expired", Qt::CaseInsensitive), qPrintable(o.error));
        receiver.command("sync");             // the receiver has handled what came before
        QVERIFY(receiver.received.isEmpty()); // nothing was said to it
    }
}

void ChromecastSessionTest::keepsTheFirstCertificateOfEachDevice()
{
    // Shared by all sessions of this test. connectTo() makes a new session each time, so whatever
    // is remembered between two calls is in here.
    auto pins = std::make_shared<CertificatePins>();
    const auto connectTo = [&](NodeReceiver &receiver, const QString &deviceId) {
        CastDevice device = deviceAt(receiver.port);
        device.id = deviceId;
        auto session = std::make_unique<ChromecastSession>(device, nullptr);
        session->setTiming(fastTiming());
        session->setCertificatePins(pins);
        const Outcome o = run(session->connectToDevice());
        // Ends a good connection before the session goes away, so the receiver is free for the
        // next one. How the disconnect ended does not matter here.
        if (o.done && !o.failed)
            (void)run(session->disconnectFromDevice());
        return o;
    };

    NodeReceiver first;
    QVERIFY(startReceiver(first));
    Outcome o = connectTo(first, QStringLiteral("a1b2c3"));
    QVERIFY2(o.done && !o.failed, qPrintable(o.error));
    // The same receiver again: the same certificate.
    o = connectTo(first, QStringLiteral("a1b2c3"));
    QVERIFY2(o.done && !o.failed, qPrintable(o.error));

    // Another host at the device's address, with a certificate of its own.
    NodeReceiver impostor;
    // This certificate is as valid as the first, so only the comparison with the remembered one
    // can refuse it.
    QVERIFY(startReceiver(impostor, {}, QStringLiteral("other")));
    o = connectTo(impostor, QStringLiteral("a1b2c3"));
    QVERIFY(o.done && o.failed);
    QCOMPARE(o.error,
             QStringLiteral(
                 "Nao foi possivel conectar ao receptor: certificado do receptor diferente do conhecido"));
    impostor.command("sync");
    QVERIFY(impostor.received.isEmpty()); // nothing was said to it

    // The same certificate is a first contact for another device id, and the
    // first device's own still counts.
    o = connectTo(impostor, QStringLiteral("d4e5f6"));
    QVERIFY2(o.done && !o.failed, qPrintable(o.error));
    // Also shows that the refused attempt did not replace the remembered certificate; otherwise
    // the first receiver would now be the stranger.
    o = connectTo(first, QStringLiteral("a1b2c3"));
    QVERIFY2(o.done && !o.failed, qPrintable(o.error));
    // No real certificate has these bytes, so a known device id must answer `changed` and an id
    // never seen `firstContact`.
    QCOMPARE(pins->check(QStringLiteral("d4e5f6"), QByteArray("x")), CertificatePins::Verdict::changed);
    QCOMPARE(pins->check(QStringLiteral("g7"), QByteArray("x")), CertificatePins::Verdict::firstContact);
}

void ChromecastSessionTest::keepsHeartbeatAndNoticesSilence()
{
    telvora::test::FakeClock clock;
    NodeReceiver receiver;
    QVERIFY(startReceiver(receiver));
    ChromecastSession::Timing timing = fastTiming();
    timing.heartbeatIntervalMs = 250;
    // With a period of 250 ms this sets the silence limit at 4 x 250 = 1000 ms. Both values must
    // be set before the session connects, which connected() sees to.
    timing.missedHeartbeats = 4;
    auto session = connected(receiver, true, timing);
    QVERIFY(session);
    QSignalSpy spy(session.get(), &CastSession::stateChanged);

    // Every period a PING; a receiver that answers keeps the session well
    // past the silence limit (1 s here). Each round ends once the receiver's
    // own PING was answered, so all it sent before has been read.
    for (int round = 1; round <= 6; ++round) {
        clock.advance(timing.heartbeatIntervalMs);
        // Counts add up over the rounds, so the number must equal the round: one PING for each
        // period, none missing and none extra.
        QTRY_COMPARE(receiver.messages(nsHeartbeat, "PING").size(), round);
        receiver.command("ping");
        QTRY_COMPARE(receiver.messages(nsHeartbeat, "PONG").size(), round);
    }
    QCOMPARE(session->state(), SessionState::playing);
    QCOMPARE(receiver.messages(nsHeartbeat, "PING").first().value("destination").toString(),
             QStringLiteral("receiver-0"));
    QCOMPARE(receiver.messages(nsHeartbeat, "PONG").first().value("destination").toString(),
             QStringLiteral("receiver-0"));

    // Silent from now on: the session ends when four periods have passed.
    receiver.command("silence");
    // One millisecond short of the limit, 999 of 1000 ms. The fake clock has not moved since the
    // last answer was read, so the count starts there.
    clock.advance(timing.heartbeatIntervalMs * timing.missedHeartbeats - 1);
    QCOMPARE(session->state(), SessionState::playing);
    clock.advance(1);
    // Checked without waiting, because the session's timer runs out inside advance().
    QCOMPARE(session->state(), SessionState::disconnected);
    QCOMPARE(states(spy), QList<SessionState>{SessionState::disconnected});
    QCOMPARE(session->transportId(), QString());

    // Commands on the ended session fail instead of hanging.
    const Outcome o = run(session->pause());
    QVERIFY(o.done && o.failed);
}

void ChromecastSessionTest::endsWhenReceiverGoesAway_data()
{
    QTest::addColumn<QString>("command");
    QTest::newRow("application stopped on the TV") << "stop-app";
    QTest::newRow("connection dropped") << "drop";
    // A frame over the size limit ends the session, unlike the broken messages in
    // ignoresBrokenMessages(), which leave it playing.
    QTest::newRow("oversized frame") << "oversize";
}

void ChromecastSessionTest::endsWhenReceiverGoesAway()
{
    QFETCH(QString, command);
    NodeReceiver receiver;
    QVERIFY(startReceiver(receiver));
    auto session = connected(receiver, true);
    QVERIFY(session);
    QSignalSpy spy(session.get(), &CastSession::stateChanged);
    receiver.command(command);
    QTRY_COMPARE(session->state(), SessionState::disconnected);
    // One change and no more: the session goes straight from playing to disconnected, with no
    // `idle` in between.
    QCOMPARE(states(spy), QList<SessionState>{SessionState::disconnected});
    QCOMPARE(session->position(), 0ms);
    // The child is still alive, so the session ended because of the command and not because the
    // receiver crashed.
    QVERIFY(receiver.running());

    const Outcome o = run(session->disconnectFromDevice());
    QVERIFY(o.done && !o.failed);
    // Disconnecting an ended session succeeds and emits nothing; the one signal is still the
    // earlier one.
    QCOMPARE(spy.count(), 1);
}

void ChromecastSessionTest::ignoresBrokenMessages()
{
    NodeReceiver receiver;
    QVERIFY(startReceiver(receiver));
    auto session = connected(receiver, true);
    QVERIFY(session);
    QSignalSpy spy(session.get(), &CastSession::stateChanged);

    receiver.command("garbage");
    // The answer to a PING sent after the garbage shows it has all been read.
    receiver.command("ping");
    QTRY_COMPARE(receiver.messages(nsHeartbeat, "PONG").size(), 1);
    QCOMPARE(session->state(), SessionState::playing);
    QCOMPARE(session->mediaSessionId(), std::optional<qint64>(1));
    QCOMPARE(session->duration(), 3600500ms);
    // Broken messages must leave no trace: the state, the media session and the duration are as
    // before, and no signal was sent.
    QVERIFY(spy.isEmpty());

    // The stream is still framed right: the next command works.
    const Outcome o = run(session->pause());
    QVERIFY2(o.done && !o.failed, qPrintable(o.error));
    QCOMPARE(session->state(), SessionState::paused);
}

void ChromecastSessionTest::disconnectsBestEffort()
{
    NodeReceiver receiver;
    QVERIFY(startReceiver(receiver));
    auto session = connected(receiver, true);
    QVERIFY(session);
    QSignalSpy spy(session.get(), &CastSession::stateChanged);

    Outcome o = run(session->disconnectFromDevice());
    QVERIFY(o.done && !o.failed);
    QCOMPARE(session->state(), SessionState::disconnected);
    QCOMPARE(states(spy), QList<SessionState>{SessionState::disconnected});

    // The application is stopped and both connections closed.
    QTRY_COMPARE(receiver.messages(nsConnection, "CLOSE").size(), 2);
    const QJsonObject stop = receiver.data(nsReceiver, "STOP");
    QCOMPARE(stop.value("sessionId").toString(), QStringLiteral("session-7"));
    QStringList closed;
    for (const QJsonObject &m : receiver.messages(nsConnection, "CLOSE"))
        closed << m.value("destination").toString();
    // The order counts: the application's connection is closed first and the platform connection,
    // which carries the others, last.
    QCOMPARE(closed, (QStringList{"web-7", "receiver-0"}));

    // Again: nothing to do, no failure, no new state.
    o = run(session->disconnectFromDevice());
    QVERIFY(o.done && !o.failed);
    QCOMPARE(spy.count(), 1);

    // And the same session can connect again.
    o = run(session->connectToDevice());
    QVERIFY2(o.done && !o.failed, qPrintable(o.error));
    QCOMPARE(session->state(), SessionState::connected);
}

void ChromecastSessionTest::disconnectWhileConnectingCancelsIt()
{
    NodeReceiver receiver;
    QVERIFY(startReceiver(receiver, {"--launch-silent"}));
    ChromecastSession session(deviceAt(receiver.port), nullptr);
    session.setTiming(fastTiming());
    auto connecting = start(session.connectToDevice());
    // The receiver never answers the LAUNCH, so once it has arrived the connect call is known to
    // be waiting halfway through.
    QTRY_VERIFY(!receiver.messages(nsReceiver, "LAUNCH").isEmpty());
    QCOMPARE(session.state(), SessionState::connecting);

    const Outcome d = run(session.disconnectFromDevice());
    QVERIFY(d.done && !d.failed);
    // The waiting call must end too, and with a failure: a caller left hanging would never learn
    // that the connection was given up.
    QTRY_VERIFY(connecting->done);
    QVERIFY(connecting->failed);
    QCOMPARE(session.state(), SessionState::disconnected);
}

void ChromecastSessionTest::destroyingTheSessionEndsWaitingCalls()
{
    NodeReceiver receiver;
    QVERIFY(startReceiver(receiver, {"--launch-silent"}));
    // Made with new so that the test can delete it while connectToDevice() is still waiting.
    auto *session = new ChromecastSession(deviceAt(receiver.port), nullptr);
    session->setTiming(fastTiming());
    auto connecting = start(session->connectToDevice());
    QTRY_VERIFY(!receiver.messages(nsReceiver, "LAUNCH").isEmpty());
    // The waiting coroutine has its own share of the outcome, so it can still record its end when
    // the session is gone.
    delete session;
    QTRY_VERIFY(connecting->done);
    QVERIFY(connecting->failed);
    // The text tells this end from a launch that timed out, which reads "O receptor nao respondeu
    // a tempo".
    QCOMPARE(connecting->error, QStringLiteral("Sessao de cast encerrada"));
}

// Needs only a QCoreApplication, whose event loop drives the sockets, the child process and the
// coroutines.
QTEST_GUILESS_MAIN(ChromecastSessionTest)
#include "tst_chromecast_session.moc"
