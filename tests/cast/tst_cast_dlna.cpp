// DLNA discovery and casting over a real network: the test enters a private
// network namespace of its own before anything else runs, gives it a veth
// pair (10.213.0.1 on tv0, 10.213.0.2 on tv1, multicast on, 239.0.0.0/8
// routed), and talks only there. Nothing leaves that namespace, and it ends
// with the process (gmediarender is killed with it).
//
// - SSDP discovery against a scripted responder: renderers whose
//   description, control or event address is not on the address they
//   answered from are dropped, and nothing is sent to those other hosts.
// - A whole cast against gmediarender, a renderer nobody here wrote.
#include "platform/cast/CastAddress.h"
#include "platform/cast/DefaultCastLibrary.h"
#include "platform/cast/HttpExchange.h"
#include "platform/cast/dlna/AvTransport.h"
#include "platform/cast/dlna/SsdpDiscoveryProvider.h"
#include "platform/cast/XmlText.h"
#include "service/cast/PlayerCastService.h"
#include "support/FakeClock.h"
#include "support/TaskRunner.h"

#include <QFile>
#include <QHostAddress>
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
#include <functional>
#include <memory>
#include <optional>

#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>

using namespace telvora;
using namespace telvora::cast;
using namespace std::chrono_literals;

namespace {

// These two addresses are the ones initTestCase() assigns to tv0 and tv1. The ip steps and several
// expected strings spell them out again as text, so a change here has to be made there as well.
const QHostAddress kClientAddress(QStringLiteral("10.213.0.1"));   // tv0
const QHostAddress kRendererAddress(QStringLiteral("10.213.0.2")); // tv1
const QHostAddress kSsdpGroup(QStringLiteral("239.255.255.250"));

// Runs the event loop until the task ends; returns its result or throws its
// exception (a time-out throws too).
template<typename T>
T await(QCoro::Task<T> &task, int timeoutMs = 30000)
{
    // The task is moved from, so the caller's variable is spent afterwards and a task can be
    // awaited only once.
    return test::runTask(std::move(task), timeoutMs);
}
// This overload takes temporaries, which lets the tests write await(service.startCast(...)) in one
// expression.
template<typename T>
T await(QCoro::Task<T> &&task, int timeoutMs = 30000)
{
    return test::runTask(std::move(task), timeoutMs);
}

// A small HTTP/1.1 server for GET requests: one answer per connection, with
// byte ranges (renderers fetch media in ranges).
class TinyHttpServer : public QObject
{
public:
    // A default-made Reply is already a complete 404. The foreign host in the discovery test and
    // unknown paths on the media server rely on that.
    struct Reply {
        int status = 404;
        QByteArray contentType = "text/plain";
        QByteArray body;
    };
    using Handler = std::function<Reply(const QByteArray &path)>;

    // Port 0 lets the system pick a free port, which url() and port() read back later. A failed
    // listen is not reported here, so each test checks isListening() before it uses the server.
    TinyHttpServer(const QHostAddress &address, Handler handler)
        : m_handler(std::move(handler))
    {
        m_server.listen(address, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
            // One newConnection signal may stand for several waiting connections, so the queue is
            // drained completely.
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                // Counted on accept, before a byte is read. A peer that connects and sends nothing
                // still shows up, which is what makes a count of 0 strong evidence in the
                // discovery test.
                ++connections;
                // A pending socket starts as a child of the QTcpServer. Owned by this object
                // instead, a connection still open at the end of a test is deleted together with
                // it.
                socket->setParent(this);
                QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
                // The signal is emitted from inside the socket's own code, so deletion has to wait
                // for the event loop.
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }

    bool isListening() const { return m_server.isListening(); }
    // Valid only after a successful listen; the path brings its own leading slash. It is inserted
    // last, so a percent sign in it is not mistaken for a placeholder.
    QString url(const QString &path) const
    {
        return QStringLiteral("http://%1:%2%3")
            .arg(m_server.serverAddress().toString())
            .arg(m_server.serverPort())
            .arg(path);
    }
    quint16 port() const { return m_server.serverPort(); }

    int connections = 0;
    // One entry per complete request, in order of arrival and with repeats, so paths.count(path)
    // tells how often something was fetched.
    QList<QByteArray> paths;

private:
    // Runs whenever bytes arrive and returns early until the blank line that ends the headers is
    // there. A request split over several packets is therefore put together in m_buffers first. No
    // request body is expected.
    void read(QTcpSocket *socket)
    {
        QByteArray &buffer = m_buffers[socket];
        buffer += socket->readAll();
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        const QList<QByteArray> lines = buffer.left(end).split('\n');
        // From here on the buffer reference is dangling. The lines were split off as separate byte
        // arrays before the removal, so nothing below may go back to the buffer.
        m_buffers.remove(socket);
        const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
        // "GET /good.xml HTTP/1.1" gives "/good.xml". With value() a malformed request line yields
        // an empty path instead of an out-of-range access, and the handler treats it like other
        // unknown paths.
        const QByteArray path = requestLine.value(1);
        paths.append(path);
        QByteArray range;
        for (const QByteArray &line : lines) {
            // Header names are case-insensitive in HTTP, so only the comparison is lower-cased.
            // The 6 skips "range:", and trimmed() also removes the carriage return left by
            // splitting on line feeds.
            if (line.toLower().startsWith("range:"))
                range = line.mid(6).trimmed();
        }
        const Reply reply = m_handler(path);
        QByteArray body = reply.body;
        int status = reply.status;
        QByteArray extra = "Accept-Ranges: bytes\r\n";
        if (status == 200 && range.startsWith("bytes=")) {
            const QList<QByteArray> bounds = range.mid(6).split('-');
            const qint64 from = bounds.value(0).toLongLong();
            // An open range such as "bytes=100-" runs to the last byte. An end past the body is
            // cut back: for a 1000-byte body, "bytes=900-2000" becomes 900 to 999.
            qint64 to = bounds.value(1).isEmpty() ? body.size() - 1 : bounds.value(1).toLongLong();
            to = qMin<qint64>(to, body.size() - 1);
            // A start past the end, or an empty body, leaves from greater than to. The answer then
            // stays a plain 200 with the whole body.
            if (from <= to) {
                extra += "Content-Range: bytes " + QByteArray::number(from) + '-' + QByteArray::number(to)
                    + '/' + QByteArray::number(body.size()) + "\r\n";
                // Both bounds are inclusive, hence the + 1: 900 to 999 is 100 bytes. Content-Range
                // was built first because it needs the full size, while Content-Length below is
                // taken from the shortened body.
                body = body.mid(from, to - from + 1);
                status = 206;
            }
        }
        socket->write("HTTP/1.1 " + QByteArray::number(status) + (status < 300 ? " OK" : " Not Found")
                      + "\r\nContent-Type: " + reply.contentType + "\r\nContent-Length: "
                      + QByteArray::number(body.size()) + "\r\n" + extra + "Connection: close\r\n\r\n");
        socket->write(body);
        // Closes only after the queued bytes have been written, so the body is not cut off.
        socket->disconnectFromHost();
    }

    QTcpServer m_server;
    Handler m_handler;
    QHash<QTcpSocket *, QByteArray> m_buffers;
};

// The values are pasted in without XML escaping, so they must not hold markup characters. An empty
// urlBase leaves the element out, and relative addresses then resolve against the description's
// own address.
QByteArray rendererDescription(const QByteArray &udn, const QByteArray &name, const QByteArray &control,
                               const QByteArray &event, const QByteArray &urlBase = {})
{
    QByteArray out = "<?xml version=\"1.0\"?><root xmlns=\"urn:schemas-upnp-org:device-1-0\">"
                     "<specVersion><major>1</major><minor>0</minor></specVersion>";
    if (!urlBase.isEmpty())
        out += "<URLBase>" + urlBase + "</URLBase>";
    return out + "<device><deviceType>urn:schemas-upnp-org:device:MediaRenderer:1</deviceType><friendlyName>"
        + name + "</friendlyName><UDN>" + udn
        + "</UDN><serviceList><service><serviceType>urn:schemas-upnp-org:service:AVTransport:1</serviceType>"
          "<serviceId>urn:upnp-org:serviceId:AVTransport</serviceId><controlURL>"
        + control + "</controlURL><eventSubURL>" + event
        + "</eventSubURL></service></serviceList></device></root>";
}

// Each answer carries the same USN, uuid:x. The id expected in the discovery test is uuid:good, so
// the identity has to come from the fetched description and not from this header.
QByteArray ssdpAnswer(const QString &location)
{
    return "HTTP/1.1 200 OK\r\nCACHE-CONTROL: max-age=100\r\nEXT:\r\nLOCATION: " + location.toLatin1()
        + "\r\nSERVER: test/1.0 UPnP/1.0\r\nST: urn:schemas-upnp-org:device:MediaRenderer:1\r\nUSN: uuid:x::"
          "urn:schemas-upnp-org:device:MediaRenderer:1\r\n\r\n";
}

// Returns true only for a normal exit with code 0. A program that cannot start, crashes or needs
// more than 10 s gives false. The output is set only when the program finished in time, and it
// includes the error stream, so failure messages can show it.
bool run(const QString &program, const QStringList &arguments, QString *output = nullptr)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(10000)) {
        process.kill();
        // Waits for the killed process to be gone before the QProcess is destroyed.
        process.waitForFinished();
        return false;
    }
    if (output)
        *output = QString::fromLocal8Bit(process.readAll());
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// Returns a copy, so the result outlives the temporary list that castToGmediarender() passes in.
// The name must match exactly.
std::optional<CastDeviceModel> findByName(const QList<CastDeviceModel> &devices, const QString &name)
{
    for (const CastDeviceModel &d : devices) {
        if (d.name == name)
            return d;
    }
    return std::nullopt;
}

} // namespace

// main() enters the namespace and hands the result in. initTestCase() then builds the network that
// the test functions share, and Qt Test runs those in the order they are declared. Only
// castToGmediarender() starts an outside renderer, which cleanup() ends.
class CastDlnaTest : public QObject
{
    Q_OBJECT
public:
    explicit CastDlnaTest(int namespaceError)
        : m_namespaceError(namespaceError)
    {
    }

private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void ssdpDiscoveryKeepsRenderersOnTheirOwnAddress();
    void unreachableRendererTimesOut();
    void castToGmediarender();

private:
    bool startRenderer();

    // The errno of the unshare call in main(), or 0 when the process is in its own namespace.
    int m_namespaceError = 0;
    // Set by startRenderer() and cleared by cleanup(), which Qt Test calls after each test
    // function, failed or skipped ones included.
    std::unique_ptr<QProcess> m_renderer;
};

void CastDlnaTest::initTestCase()
{
    // This check has to stay ahead of the ip commands. Without a private namespace they would
    // reconfigure the machine's real network. A skip in initTestCase() skips the test functions
    // too.
    if (m_namespaceError != 0)
        QSKIP(qPrintable(QStringLiteral("private network namespaces are not permitted here (unshare: %1); "
                                        "this test needs root or CAP_SYS_ADMIN")
                             .arg(QString::fromLocal8Bit(std::strerror(m_namespaceError)))));
    if (QStandardPaths::findExecutable(QStringLiteral("ip")).isEmpty())
        QSKIP("the ip tool (iproute2) is missing");

    // The order matters: the pair must exist before it gets addresses, and tv0 must be up before a
    // route can be set on it.
    const QList<QStringList> steps = {
        {"link", "set", "lo", "up"},
        {"link", "add", "tv0", "type", "veth", "peer", "name", "tv1"},
        {"addr", "add", "10.213.0.1/24", "dev", "tv0"},
        {"addr", "add", "10.213.0.2/24", "dev", "tv1"},
        {"link", "set", "tv0", "up", "multicast", "on"},
        {"link", "set", "tv1", "up", "multicast", "on"},
        {"route", "add", "239.0.0.0/8", "dev", "tv0"},
    };
    for (const QStringList &step : steps) {
        QString output;
        if (!run(QStringLiteral("ip"), step, &output))
            QFAIL(qPrintable(QStringLiteral("ip %1 failed: %2").arg(step.join(' '), output)));
    }
    // The namespace holds only what this test made.
    QStringList names;
    for (const QNetworkInterface &iface : QNetworkInterface::allInterfaces())
        names.append(iface.name());
    // The interfaces come in no promised order, so they are sorted before the comparison.
    names.sort();
    QCOMPARE(names, (QStringList{"lo", "tv0", "tv1"}));
    // The addresses are usable once both ends of the pair are running.
    QTRY_VERIFY(
        (QNetworkInterface::interfaceFromName(QStringLiteral("tv0")).flags() & QNetworkInterface::IsRunning)
        && (QNetworkInterface::interfaceFromName(QStringLiteral("tv1")).flags()
            & QNetworkInterface::IsRunning));
}

// The renderer is killed, waited for and then released, so that no renderer from one test can
// answer a search in the next.
void CastDlnaTest::cleanup()
{
    if (m_renderer) {
        m_renderer->kill();
        m_renderer->waitForFinished(5000);
        m_renderer.reset();
    }
}

// A scripted responder answers each search with junk, four renderers that point elsewhere in
// different ways, and one good renderer. The test waits for the fetches to settle, runs a second
// round, and then checks the device list, the fetch counts and the text of the search itself.
void CastDlnaTest::ssdpDiscoveryKeepsRenderersOnTheirOwnAddress()
{
    // A host the renderers point at but must never make the client reach.
    TinyHttpServer foreign(kClientAddress, [](const QByteArray &) { return TinyHttpServer::Reply{}; });
    QVERIFY(foreign.isListening());
    // The foreign address has a real listener behind it, so a stray request would succeed and be
    // counted instead of failing unseen.
    const QByteArray elsewhere = "http://10.213.0.1:" + QByteArray::number(foreign.port());

    // Each bad description differs from the good one in a single point: the control address, the
    // event address, or a URLBase that moves both relative addresses. The good one mixes an
    // absolute path with a relative one.
    TinyHttpServer descriptions(kRendererAddress, [&](const QByteArray &path) {
        TinyHttpServer::Reply reply;
        reply.status = 200;
        reply.contentType = "text/xml; charset=\"utf-8\"";
        if (path == "/good.xml")
            reply.body = rendererDescription("uuid:good", "Boa", "/ctl/good", "evt/good");
        else if (path == "/control-elsewhere.xml")
            reply.body = rendererDescription("uuid:control", "Controle fora", elsewhere + "/ctl", "/evt");
        else if (path == "/event-elsewhere.xml")
            reply.body = rendererDescription("uuid:event", "Eventos fora", "/ctl", elsewhere + "/evt");
        else if (path == "/urlbase-elsewhere.xml")
            reply.body = rendererDescription("uuid:base", "Base fora", "/ctl", "/evt", elsewhere + "/");
        else
            reply.status = 404;
        return reply;
    });
    QVERIFY(descriptions.isListening());

    // The responder hears the group on both ends and answers from the
    // renderer's own address, as a renderer does.
    QUdpSocket listener;
    QVERIFY(
        listener.bind(QHostAddress::AnyIPv4, 1900, QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint));
    // Group membership is per interface, so joining on both ends catches the search whichever one
    // it arrives on.
    for (const char *name : {"tv0", "tv1"})
        QVERIFY(listener.joinMulticastGroup(kSsdpGroup,
                                            QNetworkInterface::interfaceFromName(QString::fromLatin1(name))));
    QUdpSocket replier;
    // Answers go out through a socket of their own, because the listener is bound to any address
    // and the system would choose its sender address. The address check under test depends on
    // these coming from 10.213.0.2.
    QVERIFY(replier.bind(kRendererAddress, 0));
    QList<QByteArray> searches;
    connect(&listener, &QUdpSocket::readyRead, this, [&] {
        // All waiting datagrams are read at once, since readyRead does not repeat for those left
        // in the queue.
        while (listener.hasPendingDatagrams()) {
            const QNetworkDatagram d = listener.receiveDatagram();
            if (!d.data().startsWith("M-SEARCH"))
                continue;
            searches.append(d.data());
            // The good answer comes last, so it is listed only if the junk and the rejected
            // answers before it did not stop the reading. The one with /desc.xml is foreign in its
            // location already and must be dropped without a fetch.
            const QList<QByteArray> answers = {
                "garbage \x01\x02\xff",
                QByteArray(9000, 'A'),
                ssdpAnswer(descriptions.url("/control-elsewhere.xml")),
                ssdpAnswer(descriptions.url("/event-elsewhere.xml")),
                ssdpAnswer(descriptions.url("/urlbase-elsewhere.xml")),
                ssdpAnswer(QString::fromLatin1(elsewhere + "/desc.xml")),
                ssdpAnswer(descriptions.url("/good.xml")),
            };
            for (const QByteArray &a : answers)
                replier.writeDatagram(a, d.senderAddress(), quint16(d.senderPort()));
        }
    });

    // The search rounds and the fetches' limits run on a fake clock: a round
    // is over once every description it asked for has been read.
    test::FakeClock clock;
    dlna::SsdpDiscoveryProvider provider;
    QList<CastDevice> seen;
    connect(&provider, &DiscoveryProvider::devicesChanged, this,
            [&seen](const QList<CastDevice> &d) { seen = d; });
    // The descriptions served from the renderer's own address, all of which must be fetched. The
    // foreign /desc.xml is absent because reading it would be the failure.
    const QList<QByteArray> fetchable = {"/good.xml", "/control-elsewhere.xml", "/event-elsewhere.xml",
                                         "/urlbase-elsewhere.xml"};
    const auto fetched = [&](const QByteArray &path) { return int(descriptions.paths.count(path)); };
    const auto settled = [&](int atLeast) {
        for (const QByteArray &path : fetchable) {
            if (fetched(path) < atLeast)
                return false;
        }
        // The server counts a path when it answers, which is before the client has read and judged
        // the description. The in-flight count covers that gap.
        return provider.fetchesInFlight() == 0;
    };
    provider.start();
    QTRY_VERIFY_WITH_TIMEOUT(settled(1) && !seen.isEmpty(), 10000);

    // The next round: renderers that gave nothing usable are read again, the
    // listed one is not.
    const int searchesBefore = int(searches.size());
    const int elsewhereBefore = fetched("/control-elsewhere.xml");
    clock.advance(3000);
    QTRY_VERIFY_WITH_TIMEOUT(int(searches.size()) > searchesBefore
                                 && fetched("/control-elsewhere.xml") > elsewhereBefore
                                 && provider.fetchesInFlight() == 0,
                             10000);
    QCOMPARE(fetched("/good.xml"), 1);
    provider.stop();

    // A failed QCOMPARE would show just the two sizes, so the devices are printed first.
    if (seen.size() != 1) {
        for (const CastDevice &d : seen)
            qWarning() << "listed:" << d.id << d.address << d.metadata;
    }
    QCOMPARE(seen.size(), 1);
    const CastDevice &good = seen.first();
    QCOMPARE(good.id, QStringLiteral("uuid:good"));
    QCOMPARE(good.name, QStringLiteral("Boa"));
    QCOMPARE(good.protocol, CastProtocol::dlna);
    QCOMPARE(good.address, QStringLiteral("10.213.0.2"));
    QCOMPARE(good.metadata.value(QStringLiteral("avTransportControlUrl")).toString(),
             descriptions.url(QStringLiteral("/ctl/good")));
    // No connection at all: neither the foreign description nor a foreign control, event or base
    // address was contacted.
    QCOMPARE(foreign.connections, 0);
    QVERIFY(descriptions.paths.contains("/control-elsewhere.xml")); // fetched, then dropped

    QVERIFY(!searches.isEmpty());
    const QByteArray &search = searches.first();
    QVERIFY(search.startsWith("M-SEARCH * HTTP/1.1\r\n"));
    QVERIFY(search.contains("\r\nHOST: 239.255.255.250:1900\r\n"));
    QVERIFY(search.contains("\r\nMAN: \"ssdp:discover\"\r\n"));
    QVERIFY(search.contains("\r\nMX: 2\r\n"));
    QVERIFY(search.contains("\r\nST: urn:schemas-upnp-org:device:MediaRenderer:1\r\n"));
}

// The address is inside the /24 on the veth pair, so the system tries to resolve it locally and
// gets no reply. It gives up with a host-unreachable error after a few seconds, so the 400 ms
// limit must stay well below that for the time-out to come first.
void CastDlnaTest::unreachableRendererTimesOut()
{
    // Nothing answers 10.213.0.77 on the private network: the connection
    // attempt hangs until the client's limit.
    QObject owner;
    HttpRequest request;
    request.method = "POST";
    request.url = QUrl(QStringLiteral("http://10.213.0.77:49152/ctl"));
    HttpLimits limits;
    limits.connectTimeout = 400ms;
    try {
        await(sendHttpRequest(&owner, request, limits));
        QFAIL("nothing should answer");
    } catch (const HttpError &error) {
        QCOMPARE(error.kind(), HttpError::Kind::connectTimeout);
    }
}

// Returns true once the renderer is running and has printed its ready line. On false the process
// object stays in m_renderer, and cleanup() disposes of it.
bool CastDlnaTest::startRenderer()
{
    m_renderer = std::make_unique<QProcess>();
    m_renderer->setProcessChannelMode(QProcess::MergedChannels);
    // The renderer dies with the test, whatever ends it.
    m_renderer->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    // Sinks that keep to the clock: playback takes its real time, so the
    // states and positions in between can be read.
    m_renderer->start(QStringLiteral("gmediarender"),
                      {QStringLiteral("-I"), QStringLiteral("tv1"), QStringLiteral("-f"),
                       QStringLiteral("Test Renderer"), QStringLiteral("-u"),
                       QStringLiteral("telvora-test-renderer"),
                       QStringLiteral("--gstout-audiopipe=fakesink sync=true"),
                       QStringLiteral("--gstout-videopipe=fakesink sync=true")});
    if (!m_renderer->waitForStarted(5000))
        return false;
    QByteArray output;
    (void)QTest::qWaitFor(
        [&] {
            // The output is collected over all reads because the ready line may arrive in pieces.
            // The wait also ends when the process exits, which saves the full minute.
            output += m_renderer->readAll();
            return output.contains("Ready for rendering") || m_renderer->state() == QProcess::NotRunning;
        },
        60000);
    // The result of the wait is ignored, so both conditions are checked again here. A renderer
    // that printed the line and then exited counts as failed.
    if (m_renderer->state() != QProcess::Running || !output.contains("Ready for rendering")) {
        qWarning().noquote() << "gmediarender:" << output;
        return false;
    }
    return true;
}

// Makes a clip, serves it from the client address and drives a real renderer through discovery,
// play, pause, stop, a resumed cast and disconnect. At each step the renderer's own reported state
// is compared with what the service says.
void CastDlnaTest::castToGmediarender()
{
    if (QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty())
        QSKIP("ffmpeg is not installed");
    if (QStandardPaths::findExecutable(QStringLiteral("gmediarender")).isEmpty())
        QSKIP("gmediarender is not installed");

    // A 20 s clip made now. Motion JPEG video: the MP4 container the
    // program casts, with a codec the installed GStreamer plugins decode.
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString clipPath = folder.filePath(QStringLiteral("clip.mp4"));
    QString ffmpegOutput;
    // With faststart the index is written at the front of the file, so a player can begin without
    // fetching the end first.
    QVERIFY2(run(QStringLiteral("ffmpeg"),
                 {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                  "testsrc=duration=20:size=320x240:rate=10", "-c:v", "mjpeg", "-q:v", "15", "-movflags",
                  "+faststart", clipPath},
                 &ffmpegOutput),
             qPrintable(ffmpegOutput));
    QFile clipFile(clipPath);
    QVERIFY(clipFile.open(QIODevice::ReadOnly));
    const QByteArray clip = clipFile.readAll();

    TinyHttpServer media(kClientAddress, [&clip](const QByteArray &path) {
        TinyHttpServer::Reply reply;
        if (path == "/clip.mp4") {
            reply.status = 200;
            reply.contentType = "video/mp4";
            reply.body = clip;
        }
        return reply;
    });
    QVERIFY(media.isListening());

    QVERIFY2(startRenderer(), "gmediarender did not get ready");

    PlayerCastService::Options options;
    options.discoveryWindow = 4000ms;
    PlayerCastService service(createDefaultCastLibrary(), options);

    std::optional<CastDeviceModel> renderer;
    // Discovery may miss the renderer in one window, so up to four are tried, stopping at the
    // first hit.
    for (int attempt = 0; attempt < 4 && !renderer; ++attempt)
        renderer = findByName(await(service.discoverDevices()), QStringLiteral("Test Renderer"));
    QVERIFY2(renderer, "gmediarender was not discovered");
    QCOMPARE(renderer->capability, CastCapability::dlna);
    QCOMPARE(renderer->address, QStringLiteral("10.213.0.2"));
    // The value given to gmediarender with -u, prefixed with "uuid:".
    QCOMPARE(renderer->id, QStringLiteral("uuid:telvora-test-renderer"));
    const QUrl control(renderer->device.metadata.value(QStringLiteral("avTransportControlUrl")).toString());
    QVERIFY(isHttpUrlOnHost(control, kRendererAddress));

    // Cast from the start.
    await(service.startCast(*renderer, QString(), 0s, media.url(QStringLiteral("/clip.mp4")),
                            QStringLiteral("Clip de teste")));
    // Taken once, for the first cast, and not again for the second. The later wait for
    // disconnected therefore shows that the first session was ended by the new one.
    auto stream = service.activeSessionStatusStream();
    QVERIFY(stream);
    QList<CastSessionStatus> statuses;
    connect(stream.get(), &CastSessionStatusStream::statusChanged, this,
            [&statuses](CastSessionStatus s) { statuses.append(s); });

    // Shared by readUntil() and the conditions passed to it: each poll overwrites it before the
    // condition looks, and the last reading stays available for the checks that follow.
    CastPlaybackDiagnostic reading;
    auto readUntil = [&](const std::function<bool()> &done) {
        return QTest::qWaitFor(
            [&] {
                reading = await(service.activePlaybackDiagnostic(*renderer));
                return done();
            },
            15000);
    };
    QVERIFY2(readUntil([&] {
                 return reading.remoteState == QLatin1String("PLAYING") && reading.remotePosition
                     && *reading.remotePosition >= 1s;
             }),
             qPrintable(reading.remoteState + QLatin1Char(' ') + reading.failure.value_or(QString())));
    QCOMPARE(reading.protocolLabel, QStringLiteral("DLNA/UPnP"));
    QCOMPARE(reading.origin, QStringLiteral("DLNA GetPositionInfo"));
    // Matches duration=20 in the ffmpeg call.
    QCOMPARE(reading.remoteDuration, std::optional<std::chrono::milliseconds>(20s));
    QVERIFY(reading.progressReadable);
    QVERIFY(!reading.failure);
    QVERIFY(await(service.isActiveSessionAlive(*renderer)));
    QVERIFY(media.paths.contains("/clip.mp4")); // the renderer fetched the stream itself
    // Statuses arrive by signal, separately from the polled readings, so they are waited for
    // rather than compared at once.
    QTRY_VERIFY(statuses.contains(CastSessionStatus::playing));

    // The session is used directly here for pause and stop. The pointer is not owned and is not
    // used after the second startCast(), which drops this session.
    CastSession *session = service.library()->activeSession();
    QVERIFY(session);
    await(session->pause());
    QVERIFY(readUntil([&] { return reading.remoteState == QLatin1String("PAUSED_PLAYBACK"); }));
    QVERIFY(await(service.isActiveSessionAlive(*renderer)));
    QTRY_VERIFY(statuses.contains(CastSessionStatus::paused));

    await(session->stop());
    QVERIFY(readUntil([&] { return reading.remoteState == QLatin1String("STOPPED"); }));
    // A paused session still counts as alive, a stopped one does not.
    QVERIFY(!await(service.isActiveSessionAlive(*renderer)));
    QTRY_VERIFY(statuses.contains(CastSessionStatus::idle));

    // Cast again, resuming at 10 s: the previous session is dropped first.
    await(service.startCast(*renderer, QString(), 10s, media.url(QStringLiteral("/clip.mp4")),
                            QStringLiteral("Clip de teste")));
    QTRY_VERIFY(statuses.contains(CastSessionStatus::disconnected));
    QVERIFY(readUntil([&] {
        return reading.remoteState == QLatin1String("PLAYING") && reading.remotePosition
            && *reading.remotePosition >= 10s;
    }));

    // Ending the cast stops playback on the renderer.
    await(service.disconnect());
    QVERIFY(!service.activeSessionStatusStream());
    QCOMPARE(await(service.activePlaybackDiagnostic(*renderer)).protocolLabel, QStringLiteral("nenhum"));
    // The service has no session left to ask, so the renderer is queried directly at the control
    // address saved before the cast.
    const HttpRequest ask = dlna::avTransportRequest(control, QStringLiteral("GetTransportInfo"),
                                                     {{QStringLiteral("InstanceID"), QStringLiteral("0")}});
    QObject owner;
    const HttpResponse answer = await(sendHttpRequest(&owner, ask));
    QCOMPARE(xmlElementText(QString::fromUtf8(answer.body), QStringLiteral("CurrentTransportState")),
             std::optional<QString>(QStringLiteral("STOPPED")));

    await(service.dispose());
}

// A failed unshare does not end the program: the error travels into the test object, so that the
// run is reported as skipped with its reason.
int main(int argc, char *argv[])
{
    // Before Qt starts any thread: every thread and child process of this test
    // lives in the private namespace.
    const int namespaceError = ::unshare(CLONE_NEWNET) == 0 ? 0 : errno;
    QCoreApplication app(argc, argv);
    CastDlnaTest test(namespaceError);
    return QTest::qExec(&test, argc, argv);
}

#include "tst_cast_dlna.moc"
