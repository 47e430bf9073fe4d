// Casting from the player screen to two real receivers over a real network.
// The test enters a private network namespace of its own before anything
// else runs and gives it a veth pair: 10.213.0.1 on tv0 is this client's
// side (the stand-in's media is reached there), 10.213.0.2 on tv1 is the
// receivers' side. On it run gmediarender (a UPnP renderer nobody here
// wrote) and the castv2-based receiver of tests/support/cast-receiver,
// announced by a small mDNS responder and reached through a relay, since it
// listens on loopback only. The screen has the real cast service and a
// scripted local player, on the real clock.
//
// The renderer is handed the stand-in's Motion JPEG copy of the movie clip
// (its GStreamer decodes no H.264 or AAC, so on the usual clip its clock
// would not move), the Chromecast the usual H.264 clip.
#include "support/PlayerFakes.h"
#include "support/DnsBuilder.h"

#include "platform/cast/HttpExchange.h"
#include "platform/cast/XmlText.h"
#include "platform/cast/chromecast/MdnsMessage.h"
#include "platform/cast/dlna/AvTransport.h"
#include "service/cast/PlayerCastService.h"
#include "support/Standin.h"
#include "support/TaskRunner.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QUdpSocket>

#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>

#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>

using namespace telvora;
using namespace std::chrono_literals;
using std::chrono::milliseconds;

namespace {

const QHostAddress kClientAddress(QStringLiteral("10.213.0.1"));   // tv0
const QHostAddress kReceiverAddress(QStringLiteral("10.213.0.2")); // tv1
const QHostAddress kMdnsGroup(QStringLiteral("224.0.0.251"));
const QString kRendererName = QStringLiteral("Test Renderer");
const QString kChromecastName = QStringLiteral("Sala");
const QString kChromecastId = QStringLiteral("a1b2c3d4");
const QString kClip = QStringLiteral("/media/vod/filme-0.mp4"); // 30 s
const QString kRendererClip = QStringLiteral("/media/vod/filme-0-mjpeg.mp4"); // the same, Motion JPEG

// Runs a program to its end, blocking for up to 30 seconds, and returns true only for a normal
// exit with code 0. `output` is also filled when the program fails, with its error text merged in,
// so callers can show it. After a timeout or a failed start it is left untouched.
bool run(const QString &program, const QStringList &arguments, QString *output = nullptr)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished();
        return false;
    }
    if (output)
        *output = QString::fromLocal8Bit(process.readAll());
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// Forwards every connection made to `address` (a free port) to `target` on
// loopback, both ways, until either side closes.
class TcpRelay : public QObject
{
public:
    TcpRelay(const QHostAddress &address, quint16 target)
        : m_target(target)
    {
        // Port 0 lets the system pick a free port, to be read from port() afterwards. A
        // constructor cannot return a failure, so callers check isListening().
        m_server.listen(address, 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            // One newConnection signal may stand for several waiting connections, so the queue is
            // emptied each time.
            while (QTcpSocket *in = m_server.nextPendingConnection()) {
                peers << in->peerAddress().toString();
                pipe(in);
            }
        });
    }
    bool isListening() const { return m_server.isListening(); }
    quint16 port() const { return m_server.serverPort(); }

    // The address of each connection's peer, in order.
    QStringList peers;

private:
    void pipe(QTcpSocket *in)
    {
        // The server owns the sockets it hands out; taking this one over puts both ends of the
        // pair under the relay.
        in->setParent(this);
        auto *out = new QTcpSocket(this);
        // Bytes are read only when the other side can take them. Until then they stay in the
        // source socket's buffer, so nothing is dropped while the loopback connection is still
        // being made.
        const auto forward = [](QTcpSocket *from, QTcpSocket *to) {
            return [from, to] {
                if (to->state() == QAbstractSocket::ConnectedState)
                    to->write(from->readAll());
            };
        };
        connect(in, &QTcpSocket::readyRead, out, forward(in, out));
        connect(out, &QTcpSocket::readyRead, in, forward(out, in));
        // Sends on what arrived early. A request that came in before `out` was connected raised
        // its readyRead already, and without this it would wait until the client sent more.
        connect(out, &QTcpSocket::connected, in, forward(in, out));
        // Closing one end closes the other, whose own signal may run this a second time. That does
        // no harm, as a repeated deleteLater() has no further effect.
        const auto close = [in, out] {
            in->disconnectFromHost();
            out->disconnectFromHost();
            in->deleteLater();
            out->deleteLater();
        };
        connect(in, &QTcpSocket::disconnected, this, close);
        connect(out, &QTcpSocket::disconnected, this, close);
        // A refused connection on loopback raises an error and no disconnect, so without this line
        // the client's side would be left open.
        connect(out, &QTcpSocket::errorOccurred, this, close);
        // Comes last, when all the handlers are in place.
        out->connectToHost(QHostAddress::LocalHost, m_target);
    }

    QTcpServer m_server;
    quint16 m_target;
};

// Announces one Chromecast receiver by mDNS from the receivers' address:
// PTR, SRV, TXT and A for every query of the Chromecast service.
class MdnsAnnouncer : public QObject
{
public:
    MdnsAnnouncer(quint16 port)
    {
        // The reply is built once, as nothing in it changes. The SRV record carries the port given
        // here, which is the relay's and not the receiver's loopback port. The records that lead
        // from the service name to an address and port travel in one datagram, so a client can
        // connect without asking again.
        const std::string service = "_googlecast._tcp.local";
        const std::string instance = "Chromecast-test." + service;
        test::DnsBuilder b;
        b.ptr(service, instance)
            .additionals()
            .srv(instance, port, "cc-test.local")
            .txt(instance, {"id=" + kChromecastId.toStdString(), "md=Chromecast",
                            "fn=" + kChromecastName.toStdString(), "ve=05"})
            .a("cc-test.local", test::ipv4(10, 213, 0, 2));
        m_answer = b.datagram();
        connect(&m_listener, &QUdpSocket::readyRead, this, &MdnsAnnouncer::read);
    }

    bool open()
    {
        // Sharing the address lets other sockets in the namespace hold the mDNS port at the same
        // time.
        if (!m_listener.bind(QHostAddress::AnyIPv4, 5353,
                             QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint))
            return false;
        // Group membership is held per interface, so the listener joins on both ends of the pair
        // and hears a query on either.
        for (const char *name : {"tv0", "tv1"}) {
            if (!m_listener.joinMulticastGroup(kMdnsGroup, QNetworkInterface::interfaceFromName(
                                                               QString::fromLatin1(name))))
                return false;
        }
        if (!m_replier.bind(kReceiverAddress, 0))
            return false;
        // Set after the bind, since Qt applies this only to a bound socket. Without it the group's
        // route would send multicast replies out through tv0.
        m_replier.setMulticastInterface(QNetworkInterface::interfaceFromName(QStringLiteral("tv1")));
        return true;
    }

    // Counts only the queries that were answered. The scan's case reads it to make sure the client
    // really asked over mDNS.
    int queries = 0;

private:
    void read()
    {
        // All waiting datagrams are read in one go, because readyRead is not raised again while
        // one is still pending.
        while (m_listener.hasPendingDatagrams()) {
            const QNetworkDatagram d = m_listener.receiveDatagram();
            const QByteArray bytes = d.data();
            const auto m = cast::mdns::parseMessage(std::span<const std::uint8_t>(
                reinterpret_cast<const std::uint8_t *>(bytes.constData()), std::size_t(bytes.size())));
            // Responses are passed over because the listener is in the group that the answers are
            // sent to and can hear those too.
            if (!m || m->isResponse() || m->questions.empty())
                continue;
            const cast::mdns::Question &q = m->questions.front();
            if (q.type != cast::mdns::typePtr || !cast::mdns::sameName(q.name, "_googlecast._tcp.local"))
                continue;
            ++queries;
            // An asker that set the unicast bit, or that sent from a port other than 5353, is
            // answered directly. For example, a query from port 40000 gets its reply at that port,
            // while one from 5353 without the bit is answered to the whole group.
            if (q.unicastResponse || d.senderPort() != 5353)
                m_replier.writeDatagram(m_answer, d.senderAddress(), quint16(d.senderPort()));
            else
                m_replier.writeDatagram(m_answer, kMdnsGroup, 5353);
        }
    }

    QUdpSocket m_listener;
    QUdpSocket m_replier;
    QByteArray m_answer;
};

// The castv2-based receiver as a child process: "READY <port>" once it
// listens, "RECV <json>" per message received, "DONE <command>" per command.
class NodeReceiver
{
public:
    // Stops the child while `m_process` still exists, so no receiver outlives its owner.
    ~NodeReceiver() { kill(); }

    // Starts the child and returns once it has reported its port, or false with `error` filled.
    // The certificate and key paths must be absolute, because the child runs in the receiver's
    // folder and not in the test's.
    bool start(const QString &cert, const QString &key, QString &error)
    {
        m_process.setWorkingDirectory(QStringLiteral(CAST_RECEIVER_DIR));
        // The child's error output goes straight to the test's own, which leaves standard output
        // to the protocol lines.
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // Runs in the child before the program is loaded. The kernel then kills the child when the
        // thread that started it ends, even if the test crashes and no destructor runs.
        m_process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        // Connected before the start, so that the first line cannot be missed.
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] { readLines(); });
        m_process.start(QStringLiteral("node"), {QStringLiteral("receiver.js"), QStringLiteral("--cert"), cert,
                                                 QStringLiteral("--key"), key});
        if (!m_process.waitForStarted(5000)) {
            error = QStringLiteral("node did not start: ") + m_process.errorString();
            return false;
        }
        // The wait also ends when the process dies, which saves the rest of the 20 seconds. The
        // port then tells the two outcomes apart: it is still 0 if the receiver never listened.
        if (!test::spinUntil([this] { return port != 0 || m_process.state() == QProcess::NotRunning; }, 20000)
            || port == 0) {
            error = QStringLiteral("the receiver did not report its port");
            return false;
        }
        return true;
    }
    // Sends one line and waits until the receiver confirms its first word: "status PAUSED 1234"
    // waits for "DONE status". A missing confirmation is not reported here; the caller's next
    // check shows whether the command took effect.
    void command(const QString &line)
    {
        m_process.write((line + QLatin1Char('\n')).toUtf8());
        const QString done = QStringLiteral("DONE ") + line.section(QLatin1Char(' '), 0, 0);
        (void)test::spinUntil([&] { return m_done.contains(done); }, 5000);
        // Used up here, so that a second command with the same first word waits for its own
        // confirmation.
        m_done.removeOne(done);
    }
    void kill()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(3000);
        }
    }
    // The data of the messages of `type` on `nameSpace` received from `from` on.
    QList<QJsonObject> messages(const QString &nameSpace, const QString &type, qsizetype from = 0) const
    {
        // `received` only grows, so a caller notes its size before an action and passes it as
        // `from` to look only at what came after.
        QList<QJsonObject> out;
        for (qsizetype i = from; i < received.size(); ++i) {
            const QJsonObject &m = received.at(i);
            const QJsonObject data = m.value(QStringLiteral("data")).toObject();
            if (m.value(QStringLiteral("namespace")).toString() == nameSpace
                && data.value(QStringLiteral("type")).toString() == type)
                out << data;
        }
        return out;
    }

    quint16 port = 0;
    QList<QJsonObject> received;

private:
    void readLines()
    {
        // Only whole lines are taken. Part of a long message stays in the process's buffer until
        // its line end arrives, so JSON is not parsed in pieces.
        while (m_process.canReadLine()) {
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

const QString nsMedia = QStringLiteral("urn:x-cast:com.google.cast.media");
const QString nsReceiver = QStringLiteral("urn:x-cast:com.google.cast.receiver");
const QString nsConnection = QStringLiteral("urn:x-cast:com.google.cast.tp.connection");

} // namespace

class PlayerCastTest : public QObject
{
    Q_OBJECT
public:
    // Takes the result of entering the namespace, 0 or an errno value, because a skip can only be
    // reported from within a running test.
    explicit PlayerCastTest(int namespaceError)
        : m_namespaceError(namespaceError)
    {
    }

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    // Qt Test runs these in the order they are declared, and the order matters: the scan stores
    // the renderer's control address, the last row of the next case leaves the Chromecast casting
    // for the disconnect, and the switch leaves the renderer casting for the watchdog.
    void scanFindsBothReceivers();
    void castStartsOnReceiver_data();
    void castStartsOnReceiver();
    void disconnectReturnsToLocalPlayback();
    void switchingReceiversKeepsOneSession();
    void watchdogEndsCastOfVanishedRenderer();

private:
    bool startRenderer(QString &error);
    // A new screen (the previous one goes) playing the stand-in's `clip`.
    void buildScreen(const QString &clip);
    // Scans until both receivers are listed, a bounded number of times.
    void scan();
    // Taps the device named `name`'s tile and waits for the cast to start.
    bool castTo(const QString &name);
    // Empty when no listed device has that name, which the callers use as "not found".
    QString deviceId(const QString &name) const;
    // One AVTransport action on the renderer; the answer's body.
    QString renderer(const QString &action);
    // The renderer's own position (GetPositionInfo's RelTime).
    std::optional<milliseconds> rendererPosition();
    QString osd() const { return m_screen->session()->osdText(); }
    const PlayerDisplayState &state() const { return m_screen->state(); }

    int m_namespaceError = 0;
    QTemporaryDir m_folder;
    std::unique_ptr<QProcess> m_gmediarender;
    std::unique_ptr<NodeReceiver> m_chromecast;
    std::unique_ptr<TcpRelay> m_chromecastRelay;
    std::unique_ptr<MdnsAnnouncer> m_mdns;
    std::unique_ptr<test::Standin> m_standin;
    std::unique_ptr<TcpRelay> m_mediaRelay;
    // Filled in by scanFindsBothReceivers() and used by every request of renderer(), so the later
    // cases need that one to have run.
    QUrl m_rendererControl;

    test::FakeWindowService m_window;
    std::unique_ptr<WindowsPlayerShellService> m_shell;
    std::shared_ptr<test::FakeCatalogService> m_catalog = std::make_shared<test::FakeCatalogService>();
    std::shared_ptr<test::FakePlaybackService> m_playback = std::make_shared<test::FakePlaybackService>();
    // The player and the cast service belong to the parent handed to their factories. These
    // pointers only watch them and turn null when they are deleted.
    QPointer<test::FakeMediaPlayer> m_player;
    QPointer<PlayerCastService> m_cast;
    // The screen's non-empty messages in the order shown, cleared before a step whose messages are
    // checked.
    QStringList m_messages;
    // Declared last and so destroyed first, while the window, shell and fakes it was given still
    // exist.
    std::unique_ptr<PlayerScreenController> m_screen;
};

void PlayerCastTest::initTestCase()
{
    // Comes before anything else: without a namespace of its own, the `ip` commands below would be
    // aimed at the machine's real network.
    if (m_namespaceError != 0)
        QSKIP(qPrintable(QStringLiteral("private network namespaces are not permitted here (unshare: %1); "
                                        "this test needs root or CAP_SYS_ADMIN")
                             .arg(QString::fromLocal8Bit(std::strerror(m_namespaceError)))));
    for (const char *tool : {"ip", "gmediarender", "node", "openssl"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            QSKIP(qPrintable(QStringLiteral("%1 is not installed").arg(QString::fromLatin1(tool))));
    }
    QVERIFY2(QFile::exists(QStringLiteral(CAST_RECEIVER_DIR "/node_modules/castv2/package.json")),
             "the test receiver's packages are missing: run scripts/setup "
             "(npm ci --prefix tests/support/cast-receiver)");
    QVERIFY(m_folder.isValid());

    const QList<QStringList> steps = {
        {"link", "set", "lo", "up"},
        {"link", "add", "tv0", "type", "veth", "peer", "name", "tv1"},
        {"addr", "add", "10.213.0.1/24", "dev", "tv0"},
        {"addr", "add", "10.213.0.2/24", "dev", "tv1"},
        {"link", "set", "tv0", "up", "multicast", "on"},
        {"link", "set", "tv1", "up", "multicast", "on"},
        {"route", "add", "224.0.0.0/4", "dev", "tv0"},
    };
    for (const QStringList &step : steps) {
        QString output;
        if (!run(QStringLiteral("ip"), step, &output))
            QFAIL(qPrintable(QStringLiteral("ip %1 failed: %2").arg(step.join(' '), output)));
    }
    // A veth end counts as running only when its peer is up too, and that may show a moment after
    // the commands return.
    QVERIFY(test::spinUntil(
        [] {
            return (QNetworkInterface::interfaceFromName(QStringLiteral("tv0")).flags()
                    & QNetworkInterface::IsRunning)
                && (QNetworkInterface::interfaceFromName(QStringLiteral("tv1")).flags()
                    & QNetworkInterface::IsRunning);
        },
        10000));

    // The stand-in on the namespace's loopback, its media reached on tv0.
    m_standin = std::make_unique<test::Standin>();
    QVERIFY2(m_standin->isRunning(), qPrintable(m_standin->errorString()));
    m_mediaRelay = std::make_unique<TcpRelay>(kClientAddress, m_standin->port());
    QVERIFY(m_mediaRelay->isListening());
    // The clips are made on first request; casting needs them ready.
    QVERIFY2(test::spinUntil(
                 [&] {
                     // Both clips must answer 200 in the same pass. The limit of two minutes
                     // leaves time for them to be encoded.
                     return m_standin->send("HEAD", kClip).httpStatus == 200
                         && m_standin->send("HEAD", kRendererClip).httpStatus == 200;
                 },
                 120000, [] { QTest::qWait(200); }),
             "the stand-in's clips were not made");

    QString error;
    QVERIFY2(startRenderer(error), qPrintable(error));

    const QString dir = m_folder.path();
    QString output;
    // A throwaway certificate in the temporary folder, valid for one day, for the receiver's TLS.
    // With "-nodes" the key has no passphrase, so nothing stops to ask for one.
    QVERIFY2(run(QStringLiteral("openssl"),
                 {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=test", "-days", "1", "-keyout",
                  dir + "/key.pem", "-out", dir + "/cert.pem"},
                 &output),
             qPrintable(output));
    // The next steps each need the one before: the receiver reports its port, the relay forwards
    // to that port, and the announcer publishes the relay's port.
    m_chromecast = std::make_unique<NodeReceiver>();
    QVERIFY2(m_chromecast->start(dir + "/cert.pem", dir + "/key.pem", error), qPrintable(error));
    m_chromecastRelay = std::make_unique<TcpRelay>(kReceiverAddress, m_chromecast->port);
    QVERIFY(m_chromecastRelay->isListening());
    m_mdns = std::make_unique<MdnsAnnouncer>(m_chromecastRelay->port());
    QVERIFY(m_mdns->open());

    // The first case casts to the renderer.
    buildScreen(kRendererClip);
}

void PlayerCastTest::cleanupTestCase()
{
    // The screen goes first, while the fakes it works with are still there; only then are the
    // calls they hold open ended.
    m_screen.reset();
    m_catalog->nextEpisodeCall.endUnanswered();
    m_playback->saveCall.endUnanswered();
    // Null when setup was skipped or failed before the renderer was started.
    if (m_gmediarender) {
        m_gmediarender->kill();
        m_gmediarender->waitForFinished(5000);
    }
    m_chromecast.reset();
}

bool PlayerCastTest::startRenderer(QString &error)
{
    m_gmediarender = std::make_unique<QProcess>();
    // With both outputs merged, the ready line is found whichever one the renderer writes it to.
    m_gmediarender->setProcessChannelMode(QProcess::MergedChannels);
    m_gmediarender->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    // Sinks that keep to the clock and take any stream as it comes.
    m_gmediarender->start(QStringLiteral("gmediarender"),
                          {QStringLiteral("-I"), QStringLiteral("tv1"), QStringLiteral("-f"), kRendererName,
                           QStringLiteral("-u"), QStringLiteral("telvora-player-renderer"),
                           QStringLiteral("--gstout-audiopipe=fakesink sync=true"),
                           QStringLiteral("--gstout-videopipe=fakesink sync=true")});
    if (!m_gmediarender->waitForStarted(5000)) {
        error = QStringLiteral("gmediarender did not start");
        return false;
    }
    // Gathered over several reads, because readAll() takes what it returns and the ready line may
    // arrive in two parts.
    QByteArray output;
    (void)test::spinUntil(
        [&] {
            output += m_gmediarender->readAll();
            return output.contains("Ready for rendering") || m_gmediarender->state() == QProcess::NotRunning;
        },
        60000);
    // The wait above also ends when the renderer exits, so both conditions are checked again; the
    // gathered output goes into the error to show why.
    if (m_gmediarender->state() != QProcess::Running || !output.contains("Ready for rendering")) {
        error = QStringLiteral("gmediarender did not get ready: ") + QString::fromLocal8Bit(output);
        return false;
    }
    return true;
}

void PlayerCastTest::buildScreen(const QString &clip)
{
    // The old screen has to go before `m_shell` is replaced, as its services hold a plain pointer
    // to that shell.
    m_screen.reset();
    m_shell = std::make_unique<WindowsPlayerShellService>(&m_window);
    PlayerScreenController::Services s;
    s.catalog = m_catalog;
    s.playback = m_playback;
    s.createPlayer = [this](QObject *parent) {
        m_player = new test::FakeMediaPlayer();
        m_player->setParent(parent);
        return m_player.data();
    };
    s.createCast = [this](QObject *parent) {
        m_cast = new PlayerCastService(parent);
        return m_cast.data();
    };
    // A finished coroutine, so the screen can await it and carries on at once.
    s.resetPlaybackWindow = []() -> QCoro::Task<> { co_return; };
    s.shell = m_shell.get();
    s.window = &m_window;
    m_screen = std::make_unique<PlayerScreenController>(std::move(s));

    CatalogItemModel item;
    item.id = 7;
    item.contentType = QStringLiteral("movie");
    item.title = QStringLiteral("Filme de Teste");
    item.posterUrl = QStringLiteral("http://10.213.0.1:%1/imagens/w342/mp.png").arg(m_mediaRelay->port());
    CatalogSourceModel source;
    source.id = 70;
    source.itemId = 7;
    source.streamUrl = QStringLiteral("http://10.213.0.1:%1%2").arg(m_mediaRelay->port()).arg(clip);
    source.rawTitle = QStringLiteral("Filme de Teste");
    m_screen->setItem(item, source);
    // Connected before start(), so the first messages are caught too. The empty text that takes a
    // message away is not recorded.
    connect(m_screen->session(), &PlayerSessionController::osdChanged, this, [this] {
        if (!osd().isEmpty())
            m_messages << osd();
    });

    m_screen->start();
    // The player pointer is null until the screen has called its factory, hence the check before
    // looking for the open call.
    QVERIFY(test::spinUntil([this] { return m_player && !m_player->callsOf(QStringLiteral("open")).isEmpty(); }));
    // Plays the part of a local player that is well under way: 8 seconds into a clip of 30. The
    // first row of castStartsOnReceiver() expects its cast to start from these 8 seconds.
    m_player->setPlaying(true);
    m_player->setBuffering(false);
    m_player->setDuration(30s);
    m_player->setPosition(8s);
    QVERIFY(m_cast);
}

QString PlayerCastTest::deviceId(const QString &name) const
{
    for (const CastDeviceModel &d : state().castDevices) {
        if (d.name == name)
            return d.id;
    }
    return {};
}

// Clears the messages first, so that the first one afterwards belongs to this cast. The wait asks
// for the tapped device by id: during a switch the old receiver is still active for a while, and
// that must not count.
bool PlayerCastTest::castTo(const QString &name)
{
    const QString id = deviceId(name);
    m_messages.clear();
    m_screen->cast()->start(id);
    return test::spinUntil(
        [&] {
            return !state().connectingCastDeviceId && state().activeCastDevice
                && state().activeCastDevice->id == id;
        },
        30000);
}

// Asks the renderer directly, past the screen, so that its answers can be held against what the
// screen shows. A failed or late request gives an empty string, which a polling caller takes as
// "not yet".
QString PlayerCastTest::renderer(const QString &action)
{
    QObject owner;
    try {
        const cast::HttpResponse answer = test::runTask(
            cast::sendHttpRequest(&owner, cast::dlna::avTransportRequest(m_rendererControl, action,
                                                                          {{QStringLiteral("InstanceID"),
                                                                            QStringLiteral("0")}})),
            10000);
        return QString::fromUtf8(answer.body);
    } catch (const std::exception &) {
        return {};
    }
}

// Empty both when the request failed and when the answer has no readable time. A RelTime of
// "0:00:10" gives 10000 ms.
std::optional<milliseconds> PlayerCastTest::rendererPosition()
{
    const std::optional<QString> at =
        cast::xmlElementText(renderer(QStringLiteral("GetPositionInfo")), QStringLiteral("RelTime"));
    return at ? cast::dlna::parseDlnaTime(*at) : std::nullopt;
}

namespace {
// A missing tag reads as an empty string, so comparing it simply fails.
QString element(const QString &xml, const QString &tag)
{
    return cast::xmlElementText(xml, tag).value_or(QString());
}
} // namespace

void PlayerCastTest::scan()
{
    // A receiver may miss one window (the renderer's first announcements,
    // the responder's first query): scan again, a bounded number of times.
    for (int attempt = 0; attempt < 3; ++attempt) {
        m_screen->cast()->openPanel();
        // The start is awaited before the end, or the second wait could pass before the scan has
        // begun. A failure here returns only from scan(), which is why callers then look at
        // currentTestFailed().
        QVERIFY(test::spinUntil([this] { return state().castScanning; }, 5000));
        QVERIFY(test::spinUntil([this] { return !state().castScanning; }, 30000));
        if (!deviceId(kRendererName).isEmpty() && !deviceId(kChromecastName).isEmpty())
            break;
        // Closed so that the next attempt opens it afresh and scans again. After a successful scan
        // the panel stays open. Three misses are no failure here: callers check the devices
        // themselves.
        m_screen->closePanel();
    }
}

void PlayerCastTest::scanFindsBothReceivers()
{
    scan();
    if (QTest::currentTestFailed())
        return;
    QStringList listed;
    for (const CastDeviceModel &d : state().castDevices)
        listed << QStringLiteral("%1|%2|%3").arg(d.name, d.address, castCapabilityLabel(d.capability));
    // The order is checked along with the contents, because castStartsOnReceiver() finds the tiles
    // by it: 0 is the Chromecast, 1 the renderer.
    QCOMPARE(listed, (QStringList{"Sala|10.213.0.2|Chromecast", "Test Renderer|10.213.0.2|DLNA/UPnP"}));
    // The Chromecast's id comes from the "id" entry of its TXT record, and the renderer's is the
    // value given to it with "-u" behind "uuid:".
    QCOMPARE(deviceId(kChromecastName), kChromecastId);
    QCOMPARE(deviceId(kRendererName), QStringLiteral("uuid:telvora-player-renderer"));
    QVERIFY(m_mdns->queries > 0);

    for (const CastDeviceModel &d : state().castDevices) {
        if (d.name == kRendererName)
            m_rendererControl =
                QUrl(d.device.metadata.value(QStringLiteral("avTransportControlUrl")).toString());
    }
    QCOMPARE(m_rendererControl.host(), QStringLiteral("10.213.0.2"));
    QCOMPARE(m_screen->cast()->tiles().size(), 2);
}

void PlayerCastTest::castStartsOnReceiver_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("clip"); // the screen's source
    QTest::addColumn<qint64>("startSeconds");
    // This row can use the screen made in initTestCase(), which already has this clip. The
    // Chromecast row comes last because the disconnect case needs its cast, and it starts at 12
    // seconds, so a start position left over from the first row would be noticed.
    QTest::newRow("DLNA renderer") << kRendererName << kRendererClip << qint64(8);
    QTest::newRow("Chromecast") << kChromecastName << kClip << qint64(12);
}

void PlayerCastTest::castStartsOnReceiver()
{
    QFETCH(QString, name);
    QFETCH(QString, clip);
    QFETCH(qint64, startSeconds);
    QVERIFY2(!deviceId(name).isEmpty(), "the scan did not find the receiver");
    // Ends the previous row's cast, so that this row starts from local playback.
    if (state().activeCastDevice) {
        m_screen->cast()->stop();
        QVERIFY(test::spinUntil([this] { return !state().activeCastDevice; }, 20000));
    }
    // The second row gets here with the Motion JPEG clip: "filme-0-mjpeg.mp4" does not end with
    // "/media/vod/filme-0.mp4", so a new screen is built.
    if (!m_screen->source().streamUrl.endsWith(clip)) {
        // Another source: a screen of its own, which scans afresh.
        buildScreen(clip);
        if (QTest::currentTestFailed())
            return;
        scan();
        QVERIFY2(!deviceId(name).isEmpty(), "the new screen's scan did not find the receiver");
    }
    m_player->setPosition(std::chrono::seconds(startSeconds));
    QCOMPARE(state().position, milliseconds(std::chrono::seconds(startSeconds)));
    // The player's calls and the receiver's messages pile up over the cases, so their counts are
    // noted now and compared after the cast.
    const int pausesBefore = int(m_player->callsOf(QStringLiteral("pause")).size());
    const int playsBefore = int(m_player->callsOf(QStringLiteral("play")).size());
    const qsizetype chromecastSeen = m_chromecast->received.size();
    const QString streamUrl = m_screen->source().streamUrl;
    QVERIFY(streamUrl.endsWith(clip));

    // From before the tap: a receiver playing from 0 since then is at most
    // this far in.
    QElapsedTimer sinceTap;
    sinceTap.start();
    QVERIFY2(castTo(name), qPrintable(m_messages.join(QStringLiteral(" / "))));
    QCOMPARE(m_messages.value(0), QStringLiteral("Transmitindo em ") + name);
    // Casting pauses the local player exactly once and does not start it again, so the two do not
    // play side by side.
    QCOMPARE(m_player->callsOf(QStringLiteral("pause")).size(), pausesBefore + 1);
    QCOMPARE(m_player->callsOf(QStringLiteral("play")).size(), playsBefore);
    QVERIFY(m_screen->cast()
                ->tiles()
                .at(name == kChromecastName ? 0 : 1)
                .toMap()
                .value(QStringLiteral("active"))
                .toBool());

    if (name == kRendererName) {
        // The renderer fetched the stand-in's clip itself, from the title's
        // start position on.
        const QString media = renderer(QStringLiteral("GetMediaInfo"));
        QCOMPARE(element(media, QStringLiteral("CurrentURI")), streamUrl);
        QVERIFY2(element(media, QStringLiteral("CurrentURIMetaData")).contains(QStringLiteral("Filme de Teste")),
                 qPrintable(media));
        QVERIFY(test::spinUntil(
            [&] {
                return element(renderer(QStringLiteral("GetTransportInfo")), QStringLiteral("CurrentTransportState"))
                    == QLatin1String("PLAYING");
            },
            15000, [] { QTest::qWait(250); }));
        // Nothing else in this namespace fetches the clip: the renderer did.
        QVERIFY(test::spinUntil([&] { return !m_mediaRelay->peers.isEmpty(); }, 10000));

        // The screen read the renderer at once.
        QVERIFY(test::spinUntil([&] { return state().castDiagnostic.has_value(); }, 15000));
        QCOMPARE(state().castDiagnostic->protocolLabel, QStringLiteral("DLNA/UPnP"));
        QCOMPARE(state().castDiagnostic->origin, QStringLiteral("DLNA GetPositionInfo"));
        QVERIFY2(!state().castDiagnostic->failure, qPrintable(state().castDiagnostic->failure.value_or(QString())));
        // The first reading may come while the renderer is still loading the clip, so both states
        // are accepted.
        QVERIFY(state().castDiagnostic->remoteState == QLatin1String("PLAYING")
                || state().castDiagnostic->remoteState == QLatin1String("TRANSITIONING"));

        // The renderer plays from the screen's position: it gets there ahead
        // of what playing from 0 since the tap could explain, and not past it
        // by more than the time gone by.
        const milliseconds start = std::chrono::seconds(startSeconds);
        std::optional<milliseconds> at;
        qint64 readAtMs = 0;
        QVERIFY2(test::spinUntil(
                     [&] {
                         at = rendererPosition();
                         // Read after the position, so the time taken by the request counts as
                         // elapsed and the upper limit below holds.
                         readAtMs = sinceTap.elapsed();
                         return at && *at >= start;
                     },
                     15000, [] { QTest::qWait(200); }),
                 qPrintable(QStringLiteral("renderer at %1 ms").arg(at ? at->count() : -1)));
        const QString when =
            QStringLiteral("renderer at %1 ms, %2 ms after the tap").arg(at->count()).arg(readAtMs);
        // Suppose 8000 ms is read 3000 ms after the tap: 8000 is at least 4000 and at most 11000,
        // so both checks pass. A renderer that had started from 0 would need 8000 ms or more to
        // get there, and 8000 is less than the 9000 then required.
        QVERIFY2(at->count() >= readAtMs + 1000, qPrintable(when));
        QVERIFY2(*at <= start + milliseconds(readAtMs), qPrintable(when));

        // The renderer moves on (its clock runs on this clip) and is paused
        // by its own remote: the next reading puts the seek bar where the
        // renderer stopped, no longer where the screen left it.
        QVERIFY(test::spinUntil(
            [&] {
                // Two seconds past the start sets the stopping point clearly apart from the 8
                // seconds where the screen left off.
                at = rendererPosition();
                return at && *at >= start + 2s;
            },
            10000, [] { QTest::qWait(200); }));
        // Sent straight to the renderer, so the screen can learn of the pause only from its own
        // readings.
        QVERIFY(!renderer(QStringLiteral("Pause")).isEmpty());
        QVERIFY(test::spinUntil(
            [&] {
                return element(renderer(QStringLiteral("GetTransportInfo")),
                               QStringLiteral("CurrentTransportState"))
                    == QLatin1String("PAUSED_PLAYBACK");
            },
            10000, [] { QTest::qWait(200); }));
        // Read only after the renderer reports the pause, when its position stands still and can
        // be compared exactly.
        const std::optional<milliseconds> paused = rendererPosition();
        QVERIFY(paused && *paused >= start + 2s);
        // Allows one full interval between readings, plus ten seconds for the request and a busy
        // machine.
        QVERIFY2(test::spinUntil([&] { return state().position == *paused; },
                                 PlayerCastController::probeMs + 10000),
                 qPrintable(QStringLiteral("screen at %1 ms, renderer paused at %2 ms")
                                .arg(state().position.count())
                                .arg(paused->count())));
        QCOMPARE(rendererPosition(), paused); // it did not move meanwhile
        QCOMPARE(state().castDiagnostic->remoteState, QStringLiteral("PAUSED_PLAYBACK"));
        QCOMPARE(state().castDiagnostic->remotePosition, paused);
        QCOMPARE(state().castDiagnostic->remoteDuration, std::optional<milliseconds>(30s));
        QVERIFY(state().castDiagnostic->progressReadable);
        QCOMPARE(state().duration, milliseconds(30s));
        QCOMPARE(m_screen->seekValue(), double(paused->count()));
    } else {
        // Only messages since the tap count, and there must be a single LOAD: a second would
        // restart the clip on the receiver.
        const QList<QJsonObject> loads = m_chromecast->messages(nsMedia, QStringLiteral("LOAD"), chromecastSeen);
        QCOMPARE(loads.size(), 1);
        const QJsonObject media = loads.first().value(QStringLiteral("media")).toObject();
        QCOMPARE(media.value(QStringLiteral("contentId")).toString(), streamUrl);
        QCOMPARE(media.value(QStringLiteral("contentType")).toString(), QStringLiteral("video/mp4"));
        QCOMPARE(media.value(QStringLiteral("metadata")).toObject().value(QStringLiteral("title")).toString(),
                 QStringLiteral("Filme de Teste"));
        // The protocol counts in seconds, so the 12 second start must arrive as 12 and not as
        // 12000.
        QCOMPARE(loads.first().value(QStringLiteral("currentTime")).toDouble(), double(startSeconds));

        // The receiver moves on by itself and pauses: the next reading puts
        // the seek bar where the receiver says.
        m_chromecast->command(QStringLiteral("status PAUSED 1234"));
        // 1234 seconds lies far beyond the 30 second clip, so this position can only have come
        // from the receiver. The same goes for the duration of 3600.5 seconds checked next.
        QVERIFY2(
            test::spinUntil([&] { return state().position == 1234s; }, PlayerCastController::probeMs + 10000),
            qPrintable(QString::number(state().position.count())));
        QCOMPARE(state().duration, milliseconds(3600500));
        QCOMPARE(state().castDiagnostic->remoteState, QStringLiteral("paused"));
        QCOMPARE(state().castDiagnostic->origin, QStringLiteral("sessao Chromecast"));
    }
}

void PlayerCastTest::disconnectReturnsToLocalPlayback()
{
    // Stops with a clear reason when this case is run alone or the one before it failed.
    QVERIFY2(state().activeCastDevice && state().activeCastDevice->name == kChromecastName,
             "needs the Chromecast cast of the previous case");
    QCOMPARE(state().position, milliseconds(1234s));
    const qsizetype seen = m_chromecast->received.size();
    const int playsBefore = int(m_player->callsOf(QStringLiteral("play")).size());
    m_messages.clear();

    m_screen->cast()->stop();
    QVERIFY(test::spinUntil([this] { return !state().activeCastDevice; }, 20000));
    // Exactly one message, and the one for a disconnect made from the screen; an end on the
    // receiver's side has a different text.
    QCOMPARE(m_messages, QStringList{QStringLiteral("Cast desconectado")});
    QVERIFY(!state().disconnectingCastDeviceId);
    QVERIFY(!state().castDiagnostic);
    // Local playback, still paused, the seek bar where the receiver was.
    QCOMPARE(m_player->callsOf(QStringLiteral("play")).size(), playsBefore);
    // The seek bar counts in milliseconds: 1234 seconds is 1234000.
    QCOMPARE(m_screen->seekValue(), 1234000.0);
    QVERIFY(!m_cast->activeSessionStatusStream());
    // The receiver was told the session is over.
    QVERIFY(test::spinUntil(
        [&] {
            // Either message ends the session, stopping the app or closing the connection, so one
            // of them is enough. `seen` leaves out those from earlier casts.
            return !m_chromecast->messages(nsReceiver, QStringLiteral("STOP"), seen).isEmpty()
                || !m_chromecast->messages(nsConnection, QStringLiteral("CLOSE"), seen).isEmpty();
        },
        5000));
}

void PlayerCastTest::switchingReceiversKeepsOneSession()
{
    QVERIFY(!state().activeCastDevice);
    QVERIFY(castTo(kChromecastName));
    // Noted after the first cast has started, so its LOAD is not counted. The check further down
    // that no LOAD follows then shows that the second cast did not reach this receiver.
    const qsizetype seen = m_chromecast->received.size();

    // A tap on the other receiver while casting moves the cast there.
    QVERIFY(castTo(kRendererName));
    QCOMPARE(m_messages.value(0), QStringLiteral("Transmitindo em ") + kRendererName);
    QVERIFY(m_cast->library()->activeSession());
    QCOMPARE(m_cast->library()->activeSession()->device().name, kRendererName);
    QVERIFY(test::spinUntil(
        [&] {
            return !m_chromecast->messages(nsReceiver, QStringLiteral("STOP"), seen).isEmpty()
                || !m_chromecast->messages(nsConnection, QStringLiteral("CLOSE"), seen).isEmpty();
        },
        10000));
    QVERIFY(m_chromecast->messages(nsMedia, QStringLiteral("LOAD"), seen).isEmpty());
    // Only the state is checked and not the position, because this screen has the H.264 clip, on
    // which the renderer's clock stands still.
    QVERIFY(test::spinUntil(
        [&] {
            return element(renderer(QStringLiteral("GetTransportInfo")), QStringLiteral("CurrentTransportState"))
                == QLatin1String("PLAYING");
        },
        15000, [] { QTest::qWait(250); }));
    int active = 0;
    for (const QVariant &tile : m_screen->cast()->tiles())
        active += tile.toMap().value(QStringLiteral("active")).toBool() ? 1 : 0;
    QCOMPARE(active, 1);
    // Late news of the first receiver does not end the new cast.
    QTest::qWait(1000);
    // After a second for late events, the renderer must still be the active device, and the
    // message for a cast ended by the receiver must not have appeared.
    QCOMPARE(state().activeCastDevice->name, kRendererName);
    QVERIFY(!m_messages.contains(QStringLiteral("Cast desconectado na TV")));
}

void PlayerCastTest::watchdogEndsCastOfVanishedRenderer()
{
    QVERIFY2(state().activeCastDevice && state().activeCastDevice->name == kRendererName,
             "needs the renderer's cast of the previous case");
    m_messages.clear();
    QElapsedTimer sinceKill;
    // A killed process says no goodbye on the network, so the screen has to find out from readings
    // that fail.
    m_gmediarender->kill();
    m_gmediarender->waitForFinished(5000);
    // Started once the process is gone, so the time measured is only that in which the renderer
    // could no longer answer.
    sinceKill.start();

    const int limit = PlayerCastController::watchdogMs * PlayerCastController::watchdogMisses;
    // Waits longer than the 3 seconds of slack allowed below, so a watchdog that is only a little
    // late fails with its measured time and not with a bare timeout.
    QVERIFY(test::spinUntil([this] { return !state().activeCastDevice; }, limit + 15000));
    const qint64 took = sinceKill.elapsed();
    QCOMPARE(m_messages, QStringList{QStringLiteral("Cast desconectado na TV")});
    QVERIFY2(took <= limit + 3000, qPrintable(QString::number(took)));
    // The count of misses must go back to 0, or the next cast would start with some already
    // against it.
    QCOMPARE(state().castWatchdogFailures, 0);
    QVERIFY(!state().castDiagnostic);
    QVERIFY(!state().connectingCastDeviceId && !state().disconnectingCastDeviceId);
}

int main(int argc, char *argv[])
{
    // Before Qt starts any thread: every thread and child process of this test
    // lives in the private namespace.
    const int namespaceError = ::unshare(CLONE_NEWNET) == 0 ? 0 : errno;
    // The error number was saved above because later calls may overwrite errno. A failure does not
    // stop the program here: the test still runs and reports itself as skipped.
    QCoreApplication app(argc, argv);
    PlayerCastTest test(namespaceError);
    return QTest::qExec(&test, argc, argv);
}

#include "tst_player_cast.moc"
