// The player's cast service, the casting library's service and the DLNA
// session, against fake discovery providers, fake sessions and fake
// renderers on loopback. Time-outs are either driven by the fake clock or
// shortened to a few hundred milliseconds.
#include "platform/cast/CastLibraryService.h"
#include "core/Completion.h"
#include "platform/cast/HttpExchange.h"
#include "platform/cast/dlna/DlnaSession.h"
#include "platform/cast/dlna/SsdpDiscoveryProvider.h"
#include "service/cast/PlayerCastService.h"
#include "support/FakeClock.h"
#include "support/ScriptedHttpPeer.h"
#include "support/TaskRunner.h"

#include <QHostAddress>
#include <QNetworkDatagram>
#include <QPointer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QUdpSocket>

#include <exception>
#include <map>
#include <memory>
#include <stdexcept>

using namespace telvora;
using namespace telvora::cast;
using namespace std::chrono_literals;
using telvora::test::FakeClock;
using telvora::test::ScriptedAnswer;
using telvora::test::ScriptedHttpPeer;

// QTest keeps data-table values by meta type, so ScriptedAnswer has to be known to Qt before
// addColumn and QFETCH can carry it. The macro specialises a Qt template and therefore stands at
// global scope, outside the anonymous namespace below.
Q_DECLARE_METATYPE(telvora::test::ScriptedAnswer)

namespace {

// ---- waiting for tasks ----------------------------------------------------------

template<typename T>
T await(QCoro::Task<T> &task, int timeoutMs = 15000)
{
    // Moves the task out of the caller's variable, so a named task can be awaited once. Tests that
    // look at isReady() do so before this call, as with the scans and exchanges driven by the fake
    // clock.
    return test::runTask(std::move(task), timeoutMs);
}
template<typename T>
T await(QCoro::Task<T> &&task, int timeoutMs = 15000)
{
    // A second overload is needed for temporaries: Task<T> && with a deduced T is a plain rvalue
    // reference, not a forwarding one, and would not bind to a named task. An exception held by
    // the task comes out of either overload, which the try blocks below rely on.
    return test::runTask(std::move(task), timeoutMs);
}

// ---- fakes -----------------------------------------------------------------

class FakeProvider final : public DiscoveryProvider
{
public:
    using DiscoveryProvider::DiscoveryProvider;
    void start() override
    {
        // Starting only records the call. The fake finds nothing by itself; a test decides when
        // devices or a failure appear through publish() and fail().
        running = true;
        ++starts;
    }
    void stop() override
    {
        running = false;
        ++stops;
    }
    // The list stands for everything this provider knows at that moment, not an addition. A test
    // that wants to keep an earlier device has to pass it again, as the merge test does with cc:b.
    void publish(const QList<CastDevice> &devices) { Q_EMIT devicesChanged(devices); }
    // Leaves `running` as it is. After a failure it turns false only when stop() is called, so a
    // test can tell that the library stopped the provider as well.
    void fail() { Q_EMIT failed(QStringLiteral("falhou")); }

    bool running = false;
    int starts = 0;
    int stops = 0;
};

// Records what the library asks of its sessions, in order.
struct SessionScript {
    // Entries read "connect id", "load id" and "disconnect id". They are written as the call
    // begins, before its outcome is known, so a refused connect or load shows up here too. Play,
    // pause, seek and stop leave no entry.
    QStringList log;
    QSet<QString> refuse;                // device ids whose connect fails
    // The test completes the entry in the map while the session waits on a copy of it, so this
    // depends on copies of a Completion sharing one state.
    std::map<QString, Completion> gates; // device ids whose connect waits for the gate
    // Empty lets load() succeed; any other text becomes the message of the CastError it throws. It
    // applies to each session that uses this script.
    QString loadFailure;
};

// Stands in for a receiver. Its outcomes come from the shared SessionScript, and its calls finish
// without waiting, except a connect that has a gate. Tests also call set() from outside to play a
// change that the receiver made by itself.
class FakeSession final : public CastSession
{
public:
    // The script is borrowed, not owned, and is written to on connect, load and disconnect. It has
    // to outlive the session, so the tests declare it before whatever holds the sessions.
    FakeSession(CastDevice device, SessionScript *script, QObject *parent)
        : CastSession(parent)
        , m_device(std::move(device))
        , m_script(script)
    {
    }

    const CastDevice &device() const override { return m_device; }
    SessionState state() const override { return m_state; }
    std::chrono::milliseconds position() const override { return positionValue; }
    std::chrono::milliseconds duration() const override { return durationValue; }

    QCoro::Task<void> connectToDevice() override
    {
        // Logged before the gate is looked up, so the log gives the order in which connects were
        // begun, even for one that is still waiting.
        m_script->log.append(QStringLiteral("connect ") + m_device.id);
        set(SessionState::connecting);
        if (auto it = m_script->gates.find(m_device.id); it != m_script->gates.end()) {
            // As real sessions do: a session deleted while it waits stops.
            QPointer<FakeSession> self(this);
            // The copy lives in the coroutine frame, so the wait needs neither the iterator nor
            // this object to survive it. Awaiting through m_script would reach into a session that
            // may be deleted meanwhile.
            Completion gate = it->second;
            co_await gate;
            // Must come before any use of a member after the wait: with the session gone, m_script
            // and m_device are gone too. The throw gives the caller a failed connect instead of a
            // task that carries on with freed memory.
            if (!self)
                throw CastError(QStringLiteral("sessao encerrada"));
        }
        // Looked at after the gate, so a test may still decide on a refusal while the connect is
        // waiting.
        if (m_script->refuse.contains(m_device.id)) {
            set(SessionState::disconnected);
            // The state is already back at disconnected when the caller sees the error, so a
            // listener hears connecting and then disconnected.
            throw CastError(QStringLiteral("receptor recusou"));
        }
        set(SessionState::connected);
    }
    QCoro::Task<void> load(MediaDescription media) override
    {
        m_script->log.append(QStringLiteral("load ") + m_device.id);
        // A refused load throws before anything is stored: `loaded` stays as it was and the state
        // does not move on to playing.
        if (!m_script->loadFailure.isEmpty())
            throw CastError(m_script->loadFailure);
        loaded = media;
        set(SessionState::playing);
        // Makes the function a coroutine, as its body has no co_await. Without it the throw above
        // would leave the call itself instead of being kept in the task for whoever awaits it.
        co_return;
    }
    // The four controls finish at once without changing the state. A test that needs a state such
    // as paused calls set() itself.
    QCoro::Task<void> play() override { co_return; }
    QCoro::Task<void> pause() override { co_return; }
    QCoro::Task<void> seek(std::chrono::milliseconds) override { co_return; }
    QCoro::Task<void> stop() override { co_return; }
    QCoro::Task<void> disconnectFromDevice() override
    {
        // Logged on each call, even if the session is already disconnected, while the signal below
        // is sent only if the state really changes.
        m_script->log.append(QStringLiteral("disconnect ") + m_device.id);
        set(SessionState::disconnected);
        co_return;
    }

    void set(SessionState state)
    {
        // Setting the same state again sends no signal. Tests that compare the whole list of
        // statuses depend on this: a second disconnect must not add a second entry.
        if (m_state == state)
            return;
        // Stored before the signal goes out, so a slot that asks state() during the signal gets
        // the new value.
        m_state = state;
        Q_EMIT stateChanged(state);
    }

    // Has no value until a load succeeds. startCastLoadsMediaDescription dereferences it only
    // after an awaited startCast that did not throw.
    std::optional<MediaDescription> loaded;
    // Position and duration stay at what the test sets; they do not run on while the state is
    // playing. Both start at zero, not at "unknown".
    std::chrono::milliseconds positionValue{0};
    std::chrono::milliseconds durationValue{0};

private:
    CastDevice m_device;
    SessionScript *m_script;
    SessionState m_state = SessionState::disconnected;
};

CastDevice castDevice(const QString &id, const QString &name,
                      CastProtocol protocol = CastProtocol::chromecast,
                      const QString &address = QStringLiteral("127.0.0.1"))
{
    // Without further arguments this gives a Chromecast on 127.0.0.1. The address matters for
    // DLNA, where the control address is compared with it before anything is sent.
    CastDevice d;
    d.id = id;
    d.name = name;
    d.protocol = protocol;
    d.address = address;
    return d;
}

CastDeviceModel dlnaModel(const QString &controlUrl, const QString &address = QStringLiteral("127.0.0.1"))
{
    CastDevice d = castDevice(QStringLiteral("uuid:renderer"), QStringLiteral("Sala"), CastProtocol::dlna,
                              address);
    // Asks isNull, not isEmpty: a null string leaves the metadata key out, while other values,
    // blanks included, are stored as given. dlnaWithoutAvTransportIsAlive uses this to tell a
    // missing entry from a useless one.
    if (!controlUrl.isNull())
        d.metadata.insert(QStringLiteral("avTransportControlUrl"), controlUrl);
    return CastDeviceModel::fromDevice(d);
}

QByteArray transportAnswer(const QByteArray &state)
{
    // `state` is inserted as raw XML, not as a state name. Callers wrap the name with
    // stateElement(), or pass nothing to get a well-formed answer that lacks the element.
    return "<?xml version=\"1.0\"?><s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body>"
           "<u:GetTransportInfoResponse xmlns:u=\"urn:schemas-upnp-org:service:AVTransport:1\">"
        + state
        + "<CurrentTransportStatus>OK</CurrentTransportStatus><CurrentSpeed>1</CurrentSpeed>"
          "</u:GetTransportInfoResponse></s:Body></s:Envelope>";
}

QByteArray stateElement(const QByteArray &state)
{
    return "<CurrentTransportState>" + state + "</CurrentTransportState>";
}

QByteArray positionAnswer(const QByteArray &elements)
{
    // `elements` is raw XML placed after the Track element, so each test chooses which of
    // TrackDuration, RelTime and AbsTime the renderer reports and which are absent.
    return "<?xml version=\"1.0\"?><s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body>"
           "<u:GetPositionInfoResponse "
           "xmlns:u=\"urn:schemas-upnp-org:service:AVTransport:1\"><Track>1</Track>"
        + elements + "</u:GetPositionInfoResponse></s:Body></s:Envelope>";
}

ScriptedAnswer xmlAnswer(int status, const QByteArray &body)
{
    return ScriptedAnswer::http(status, body, {{"Content-Type", "text/xml; charset=\"utf-8\""}});
}

QByteArray expectedBody(const char *action)
{
    // The request is compared byte by byte, so spacing, attribute order and the XML declaration
    // all count. The action name goes in twice, in the opening and in the closing tag; for
    // "GetPositionInfo" the body ends with </u:GetPositionInfo></s:Body></s:Envelope>.
    return QByteArray(
               "<?xml version=\"1.0\"?><s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
               "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><s:Body><u:")
        + action + " xmlns:u=\"urn:schemas-upnp-org:service:AVTransport:1\"><InstanceID>0</InstanceID></u:"
        + action + "></s:Body></s:Envelope>";
}

PlayerCastService::Options shortLimits()
{
    // Cuts each phase of a reading to one second. Rows with a peer that never answers wait for
    // this in real time, so it bounds how long they take; dlnaPhasesHaveThreeSecondsEach covers
    // the default values with the fake clock instead.
    PlayerCastService::Options options;
    options.avTransportLimits.connectTimeout = 1000ms;
    options.avTransportLimits.headTimeout = 1000ms;
    options.avTransportLimits.bodyTimeout = 1000ms;
    return options;
}

// The library with fake sessions for every kind of device.
struct Rig {
    // The sessions hold a pointer to this script. Members are destroyed in reverse order, so
    // `service`, declared last, goes first and the script is still there while it shuts down.
    SessionScript script;
    FakeProvider *first = new FakeProvider;
    FakeProvider *second = new FakeProvider;
    // Initialisers run in the order of declaration, so both providers have to be declared above
    // this line. The raw pointers stay here so that tests can drive the providers and the library
    // directly.
    CastLibraryService *library = new CastLibraryService({first, second});
    // In order of creation, one entry for each connect that reached the factory. An entry reads
    // null once its session is deleted, so tests check the pointer before they use a session the
    // library may have dropped.
    QList<QPointer<FakeSession>> sessions;
    std::unique_ptr<PlayerCastService> service;

    explicit Rig(PlayerCastService::Options options = shortLimits())
    {
        // The lambda keeps `this` and the address of `script`, so a Rig has to stay where it was
        // built and must not be moved or copied.
        auto factory = [this](const CastDevice &device, QObject *parent) -> CastSession * {
            auto *s = new FakeSession(device, &script, parent);
            sessions.append(s);
            return s;
        };
        library->setChromecastSessionFactory(factory);
        // DLNA devices get the fake session too. In tests with a Rig, any HTTP request to a
        // control address therefore comes from the service's own readings, not from a session.
        library->setDlnaSessionFactory(factory);
        service = std::make_unique<PlayerCastService>(library, options);
    }

    // Blocks until the connect has ended; a refusal comes out as an exception. Only the device
    // inside the model is handed on to the library.
    void connect(const CastDeviceModel &device) { await(library->connectTo(device.device)); }
};

// A DLNA renderer on loopback that keeps a transport state and answers the
// AVTransport actions the session sends. `silent` makes it stop answering.
class FakeRenderer : public QObject
{
public:
    FakeRenderer()
    {
        // Port 0 lets the system pick a free port, so tests can run side by side. controlUrl()
        // reads the port back and is therefore of use only after this call.
        server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server, &QTcpServer::newConnection, this, [this] {
            // One signal may stand for several waiting connections, hence the loop. Each socket is
            // then owned by the renderer and is deleted with it at the latest.
            while (QTcpSocket *socket = server.nextPendingConnection()) {
                socket->setParent(this);
                QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
            }
        });
    }

    QString controlUrl() const { return QStringLiteral("http://127.0.0.1:%1/ctl").arg(server.serverPort()); }
    QStringList actions() const
    {
        QStringList out;
        for (const auto &r : received)
            out.append(r.first);
        return out;
    }
    QByteArray bodyOf(const QString &action) const
    {
        // Gives the body of the first request for that action, not the latest, and nothing if
        // there was none. A test that sends an action twice has to look in `received` for the
        // second one.
        for (const auto &r : received) {
            if (r.first == action)
                return r.second;
        }
        return {};
    }

    QTcpServer server;
    // Play, Pause and Stop move this in answer(), and the next GetTransportInfo reports it.
    // Starting at STOPPED is what makes a freshly connected session poll as idle.
    QByteArray state = "STOPPED";
    // Sent as the text written here, in the hours, minutes and seconds form of AVTransport. The
    // renderer does not advance it; a test changes it to simulate progress.
    QByteArray relTime = "0:00:00";
    QByteArray duration = "0:00:00";
    QSet<QString> refused; // actions answered with a UPnP fault
    // Requests are still read but get no answer, and the connection is left open. The client thus
    // runs into its own time-out instead of seeing a refused or closed connection.
    bool silent = false;
    // Action and body in order of arrival. Refused actions are included; requests that came while
    // `silent` was set are not.
    QList<std::pair<QString, QByteArray>> received;

private:
    void read(QTcpSocket *socket)
    {
        QByteArray &buffer = buffers[socket];
        // A request can arrive in pieces, and each piece fires readyRead. The bytes are collected
        // per socket until head and body are complete; before that the method just returns and
        // waits for the next call.
        buffer += socket->readAll();
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        const QByteArray head = buffer.left(end);
        qsizetype length = 0;
        QByteArray action;
        for (const QByteArray &line : head.split('\n')) {
            const QByteArray l = line.trimmed();
            // Header names are compared in lower case, since HTTP does not fix their case. A
            // request without this header counts as having no body, as `length` stays 0.
            if (l.toLower().startsWith("content-length:"))
                length = l.mid(15).trimmed().toLongLong();
            if (l.toLower().startsWith("soapaction:")) {
                // The header value is quoted and ends in the action: from
                // "urn:schemas-upnp-org:service:AVTransport:1#Play" the part after '#' is Play
                // with the closing quote, and chop(1) takes that quote off.
                action = l.mid(11).trimmed();
                action = action.mid(action.indexOf('#') + 1);
                action.chop(1);
            }
        }
        // The 4 is the blank line that ends the head. With a head of 200 bytes and a body of 300,
        // nothing is handled until 504 bytes are there.
        if (buffer.size() < end + 4 + length)
            return;
        const QByteArray body = buffer.mid(end + 4, length);
        // `buffer` refers to this entry and is dangling from here on, which is why the body is
        // copied out first.
        buffers.remove(socket);
        if (silent)
            return;
        received.append({QString::fromLatin1(action), body});
        answer(socket, QString::fromLatin1(action));
    }

    void answer(QTcpSocket *socket, const QString &action)
    {
        QByteArray reply;
        int status = 200;
        // Checked before anything else, so a refused action does not touch `state`. After a
        // refused Pause the renderer still reports what it reported before.
        if (refused.contains(action)) {
            status = 500;
            reply = "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body><s:Fault>"
                    "<faultcode>s:Client</faultcode><faultstring>UPnPError</faultstring><detail>"
                    "<UPnPError xmlns=\"urn:schemas-upnp-org:control-1-0\"><errorCode>701</errorCode>"
                    "<errorDescription>Transition not available</errorDescription></UPnPError></detail>"
                    "</s:Fault></s:Body></s:Envelope>";
        } else if (action == QLatin1String("GetTransportInfo")) {
            reply = transportAnswer(stateElement(state));
        } else if (action == QLatin1String("GetPositionInfo")) {
            reply = positionAnswer("<TrackDuration>" + duration + "</TrackDuration><RelTime>" + relTime
                                   + "</RelTime><AbsTime>NOT_IMPLEMENTED</AbsTime>");
        } else {
            // Other actions, such as SetAVTransportURI and Seek, are accepted without changing the
            // state. Seek does not move relTime either.
            if (action == QLatin1String("Play"))
                state = "PLAYING";
            else if (action == QLatin1String("Pause"))
                state = "PAUSED_PLAYBACK";
            else if (action == QLatin1String("Stop"))
                state = "STOPPED";
            reply = "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body><u:"
                + action.toLatin1()
                + "Response xmlns:u=\"urn:schemas-upnp-org:service:AVTransport:1\"/></s:Body></s:Envelope>";
        }
        socket->write(ScriptedAnswer::response(status, reply));
        // Closing waits until the written answer has been sent, so the reply is not cut off. Each
        // connection carries a single request.
        socket->disconnectFromHost();
    }

    QHash<QTcpSocket *, QByteArray> buffers;
};

// Answers M-SEARCH on loopback with one SSDP answer per location. A search
// goes out from every interface; only the first after arm() is answered, so
// each round of the search gets one set of answers.
class SsdpResponder : public QObject
{
public:
    SsdpResponder()
    {
        // Bound to loopback on a port picked by the system; port() hands it to the provider's
        // options in place of the usual SSDP port.
        socket.bind(QHostAddress::LocalHost, 0);
        QObject::connect(&socket, &QUdpSocket::readyRead, this, [this] { read(); });
    }
    quint16 port() const { return socket.localPort(); }
    void arm(const QStringList &answerWith)
    {
        // Replaces the earlier answers and is good for one search only. Tests arm it before they
        // start the provider or move the clock, as the search goes out as a result of that step.
        locations = answerWith;
        armed = true;
    }

    int searches = 0;

private:
    void read()
    {
        // Takes all waiting datagrams: QUdpSocket does not signal again for new ones while an
        // earlier one is left unread.
        while (socket.hasPendingDatagrams()) {
            const QNetworkDatagram d = socket.receiveDatagram();
            if (!d.data().startsWith("M-SEARCH"))
                continue;
            ++searches;
            // Reads the flag and clears it in one step, so copies of the same search from other
            // interfaces find it false and get nothing.
            if (!std::exchange(armed, false))
                continue;
            for (const QString &location : std::as_const(locations)) {
                // One datagram per location, sent to the address and port the search came from.
                // They go out in list order, which the barrier tests use: the barrier's location
                // is sent after the one they ask about.
                socket.writeDatagram("HTTP/1.1 200 OK\r\nCACHE-CONTROL: max-age=100\r\nLOCATION: "
                                         + location.toLatin1()
                                         + "\r\nST: urn:schemas-upnp-org:device:MediaRenderer:1\r\n\r\n",
                                     d.senderAddress(), quint16(d.senderPort()));
            }
        }
    }

    QUdpSocket socket;
    QStringList locations;
    bool armed = false;
};

// Device descriptions on loopback by path (404 for others); counts fetches.
class DescriptionServer : public QObject
{
public:
    DescriptionServer()
    {
        server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = server.nextPendingConnection()) {
                socket->setParent(this);
                QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
            }
        });
    }
    QString url(const QString &path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(server.serverPort()).arg(path);
    }
    // A renderer's description: its AVTransport on this server, or at `control`.
    static QByteArray renderer(const QByteArray &udn, const QByteArray &control = "/ctl")
    {
        // `udn` serves as friendly name and as UDN, so a test can recognise the device by its id
        // alone. With the default "/ctl" the control address is relative and resolves to this
        // server; a full URL puts it on another host.
        return "<?xml version=\"1.0\"?><root xmlns=\"urn:schemas-upnp-org:device-1-0\"><device>"
               "<deviceType>urn:schemas-upnp-org:device:MediaRenderer:1</deviceType><friendlyName>"
            + udn + "</friendlyName><UDN>" + udn
            + "</UDN><serviceList><service><serviceType>urn:schemas-upnp-org:service:AVTransport:1"
              "</serviceType><controlURL>"
            + control + "</controlURL></service></serviceList></device></root>";
    }

    QHash<QString, QByteArray> bodies; // by path; absent: 404
    // Counts 404 answers as well. The tests read it to tell how often a location was tried,
    // including tries that gave no device.
    QHash<QString, int> fetches;

private:
    void read(QTcpSocket *socket)
    {
        QByteArray &buffer = buffers[socket];
        buffer += socket->readAll();
        // The end of the head is enough here, since these requests are not expected to carry a
        // body.
        if (!buffer.contains("\r\n\r\n"))
            return;
        // The target is the second word of the request line: "GET /r.xml HTTP/1.1" gives "/r.xml".
        // This is the key of `bodies` and `fetches`, so paths are written with their leading slash
        // there.
        const QString path = QString::fromLatin1(buffer.split(' ').value(1));
        buffers.remove(socket);
        ++fetches[path];
        socket->write(bodies.contains(path) ? ScriptedAnswer::response(200, bodies.value(path))
                                            : ScriptedAnswer::response(404, "no"));
        socket->disconnectFromHost();
    }

    QTcpServer server;
    QHash<QTcpSocket *, QByteArray> buffers;
};

dlna::SsdpDiscoveryProvider::Options ssdpOnLoopback(quint16 port)
{
    dlna::SsdpDiscoveryProvider::Options options;
    // The search is sent to loopback instead of the multicast group, so it reaches the responder
    // and no device on the real network.
    options.group = QHostAddress(QHostAddress::LocalHost);
    options.port = port;
    // Matches the clock.advance(1000) steps in the SSDP tests: each step sets off one more round
    // of the search.
    options.searchInterval = 1000ms;
    return options;
}

QStringList idsOf(const QList<CastDevice> &devices)
{
    // Keeps the order of the list. The replacement test relies on that, as it compares order as
    // well as content.
    QStringList ids;
    for (const CastDevice &d : devices)
        ids << d.id;
    return ids;
}

dlna::DlnaSession::Options quickSession()
{
    dlna::DlnaSession::Options options;
    options.limits.connectTimeout = 1000ms;
    options.limits.headTimeout = 1000ms;
    options.limits.bodyTimeout = 1000ms;
    // Short poll, because a state change at the renderer reaches the session only through polling;
    // the QTRY checks below wait for it in real time.
    options.pollInterval = 40ms;
    // Longer than one request may wait for its answer head (1 s), so a single request that times
    // out does not use up the whole period.
    options.lostAfter = 1500ms;
    options.startSeekWait = 5000ms;
    return options;
}

} // namespace

// Qt Test runs the private slots in the order they are declared. A slot named like a test plus
// _data fills the table for that test, which then runs once per row, so the two names have to be
// changed together.
class CastServiceTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // HTTP exchange
    void exchangeReadsBodies_data();
    void exchangeReadsBodies();
    void drippedExchangeEndsAtItsDeadline_data();
    void drippedExchangeEndsAtItsDeadline();

    // Discovery
    void discoveryEndsAfterThirteenSecondsEmpty();
    void discoveryReturnsDeviceFoundAtFiveSecondsAtThirteen();
    void discoveryEndsAtOnceWhenEveryProviderFails();
    void discoveryMergesProvidersAndSortsByName();
    void ssdpTriesLocationsWithoutRendererAgain();
    void ssdpFailuresDoNotFillTheLocationList();
    void ssdpReplacesTheRendererSilentLongest();

    // Library sessions
    void connectDropsPreviousSessionFirst();
    void sessionBecomesActiveOnlyOnceConnected();
    void newerConnectSupersedesOneInFlight();
    void sessionKindsByProtocol();
    void disconnectEndsInDisconnectedAndNeverFails();
    void sessionEndedByReceiverIsNoLongerActive();
    void disposeStopsDiscoveryAndDisconnects();

    // Player cast service
    void startCastLoadsMediaDescription_data();
    void startCastLoadsMediaDescription();
    void startCastPassesFailures();
    void statusStreamFollowsActiveSession();
    void withoutSessionNothingIsAlive();
    void dlnaLiveness_data();
    void dlnaLiveness();
    void dlnaWithoutAvTransportIsAlive();
    void dlnaReadingSendsExactRequests();
    void dlnaReadingPositionFallbacks_data();
    void dlnaReadingPositionFallbacks();
    void dlnaReadingFailures_data();
    void dlnaReadingFailures();
    void dlnaConnectStallFails();
    void dlnaControlAddressOnAnotherHostIsNotContacted();
    void dlnaPhasesHaveThreeSecondsEach();
    void sessionReadingForOtherReceivers();

    // DLNA session
    void dlnaSessionPlaysPausesSeeksAndStops();
    void dlnaSessionSeeksToStartPositionOncePlaying();
    void dlnaSessionReportsRendererFaults();
    void dlnaSessionEndsWhenRendererStopsAnswering();
    void dlnaSessionRefusesControlAddressOnAnotherHost();
};

// ---- HTTP exchange -----------------------------------------------------------

void CastServiceTest::exchangeReadsBodies_data()
{
    // A row with an empty `failure` expects an answer with the given status and body. In the other
    // rows only the message counts, and the 0 and empty body are fillers.
    QTest::addColumn<ScriptedAnswer>("answer");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("failure");

    QTest::newRow("content-length") << ScriptedAnswer::http(200, "hello") << 200 << QByteArray("hello") << "";
    // The first chunk size carries an extension, ";x=1", which must not disturb reading the 5. The
    // chunks of 5 and 6 bytes join to the 11 bytes "hello world".
    QTest::newRow("chunked") << ScriptedAnswer::raw(
        ScriptedAnswer::head(200, {{"Transfer-Encoding", "chunked"}})
        + "5;x=1\r\nhello\r\n6\r\n world\r\n0\r\n\r\n")
                             << 200 << QByteArray("hello world") << "";
    // With neither a length nor chunked coding, the end of the connection marks the end of the
    // body.
    QTest::newRow("until close") << ScriptedAnswer::raw(ScriptedAnswer::head(200) + "whole body") << 200
                                 << QByteArray("whole body") << "";
    // The 100 answer is only interim: the exchange has to read on and report the 204 that follows.
    QTest::newRow("interim answer first")
        << ScriptedAnswer::raw("HTTP/1.1 100 Continue\r\n\r\n" + ScriptedAnswer::response(204, "")) << 204
        << QByteArray() << "";
    QTest::newRow("status kept") << ScriptedAnswer::http(500, "x") << 500 << QByteArray("x") << "";
    QTest::newRow("garbage head") << ScriptedAnswer::raw("SSH-2.0-OpenSSH\r\n\r\n") << 0 << QByteArray()
                                  << "Resposta HTTP invalida";
    // Both ends of the accepted range in one row: 100 is read as an interim answer and 599 as the
    // final one. The rows below step just outside it.
    QTest::newRow("lowest status") << ScriptedAnswer::raw("HTTP/1.0 100\r\n\r\n"
                                                          + ScriptedAnswer::response(599, "z"))
                                   << 599 << QByteArray("z") << "";
    // 099 and 600 are the nearest values outside the range, 20x has a character that is not a
    // digit, and 2000 begins with a valid code but has a digit too many.
    for (const char *status : {"000", "099", "600", "999", "20x", "2000"}) {
        QTest::addRow("status %s", status) << ScriptedAnswer::raw("HTTP/1.1 " + QByteArray(status)
                                                                  + " Whatever\r\nContent-Length: 1\r\n\r\nx")
                                           << 0 << QByteArray() << "Resposta HTTP invalida";
    }
    QTest::newRow("minor version not a digit")
        << ScriptedAnswer::raw("HTTP/1.x 200 OK\r\nContent-Length: 1\r\n\r\nx") << 0 << QByteArray()
        << "Resposta HTTP invalida";
    QTest::newRow("bad content-length")
        << ScriptedAnswer::raw(ScriptedAnswer::head(200, {{"Content-Length", "-5"}}) + "x") << 0
        << QByteArray() << "Resposta HTTP invalida";
    // Announces 50 bytes and sends 5. The short body must be an error, not a success with what has
    // arrived.
    QTest::newRow("closed before announced length")
        << ScriptedAnswer::raw(ScriptedAnswer::head(200, {}, 50) + "short") << 0 << QByteArray()
        << "Conexao encerrada antes da resposta completa";
    // A header line of 40000 characters that never ends. The head needs a size limit of its own,
    // since the body limit does not apply yet.
    QTest::newRow("endless head") << ScriptedAnswer::raw("HTTP/1.1 200 OK\r\nX: " + QByteArray(40000, 'a'))
                                  << 0 << QByteArray() << "Cabecalho da resposta grande demais";
    // FFFFFF is 16777215 bytes, against a limit of 4096 set in the test. No chunk data follows, so
    // the refusal has to come from the size line alone.
    QTest::newRow("oversized chunk") << ScriptedAnswer::raw(
        ScriptedAnswer::head(200, {{"Transfer-Encoding", "chunked"}}) + "FFFFFF\r\n")
                                     << 0 << QByteArray() << "Resposta grande demais";
}

void CastServiceTest::exchangeReadsBodies()
{
    QFETCH(ScriptedAnswer, answer);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, failure);

    ScriptedHttpPeer peer;
    peer.enqueue(answer);
    QObject owner;
    HttpRequest request;
    request.url = QUrl(peer.url("/x"));
    HttpLimits limits;
    limits.connectTimeout = limits.headTimeout = limits.bodyTimeout = 1000ms;
    // Small enough for the oversized chunk to exceed it at once, while the bodies of the
    // successful rows are a few bytes long.
    limits.maxBodyBytes = 4096;
    try {
        const HttpResponse response = await(sendHttpRequest(&owner, request, limits));
        // Reached only if no error was thrown, so a row that names a failure stops here.
        QVERIFY2(failure.isEmpty(), "expected a failure");
        QCOMPARE(response.status, status);
        QCOMPARE(response.body, body);
    } catch (const HttpError &error) {
        // For a row that expects success, `failure` is empty and this comparison fails, printing
        // the unexpected error.
        QCOMPARE(error.message(), failure);
    }
    // Checked for failing rows too: a bad answer must not lead to a second request.
    QCOMPARE(peer.requests().size(), 1);
    QCOMPARE(peer.requests().first().header("Connection"), QByteArray("close"));
    QCOMPARE(peer.requests().first().header("Host"),
             QStringLiteral("127.0.0.1:%1").arg(peer.port()).toLatin1());
}

void CastServiceTest::drippedExchangeEndsAtItsDeadline_data()
{
    QTest::addColumn<ScriptedAnswer>("answer");
    // The rows put the slow trickle in the head, in a body of announced length and in a chunked
    // body. In each of them data keeps arriving, so the test shows that progress does not extend
    // the whole limit.
    QTest::newRow("head dripped") << ScriptedAnswer::drip("HTTP/1.1 200 OK\r\n", "X: y\r\n", 100, 40);
    QTest::newRow("body dripped") << ScriptedAnswer::drip(ScriptedAnswer::head(200, {}, 1000), "x", 100, 40);
    QTest::newRow("chunks dripped") << ScriptedAnswer::drip(
        ScriptedAnswer::head(200, {{"Transfer-Encoding", "chunked"}}), ScriptedAnswer::chunk("x"), 100, 40);
}

// Each phase alone would allow 2 s; the exchange as a whole ends at 1.5 s.
void CastServiceTest::drippedExchangeEndsAtItsDeadline()
{
    QFETCH(ScriptedAnswer, answer);
    FakeClock clock;
    ScriptedHttpPeer peer;
    peer.enqueue(answer);
    QObject owner;
    HttpRequest request;
    request.url = QUrl(peer.url("/x"));
    HttpLimits limits;
    limits.connectTimeout = limits.headTimeout = limits.bodyTimeout = 2000ms;
    limits.wholeTimeout = 1500ms;
    // Kept in a variable instead of being awaited at once, because the test has to move the clock
    // while the exchange is under way.
    auto exchange = sendHttpRequest(&owner, request, limits);
    // Lets the request reach the peer in real time first. The fake clock stands still meanwhile,
    // so the full 1500 ms are still left afterwards.
    QVERIFY(peer.waitForRequests(1));
    // 1499 ms is one short of the limit and must leave the exchange open; the next millisecond
    // must end it. Both sides of the edge are checked.
    clock.advance(1499);
    QVERIFY(!exchange.isReady());
    clock.advance(1);
    QVERIFY(exchange.isReady());
    try {
        await(exchange);
        QFAIL("a dripped answer should not complete");
    } catch (const HttpError &error) {
        // The kind tells this from a phase running out, which would also end the exchange with an
        // error.
        QCOMPARE(int(error.kind()), int(HttpError::Kind::wholeTimeout));
        QCOMPARE(error.message(), QStringLiteral("Tempo total da requisicao esgotado"));
    }
    // The client must let go of its connection after the deadline. Closing goes through real
    // sockets, so this waits in real time.
    QTRY_COMPARE_WITH_TIMEOUT(peer.openConnections(), 0, 2000);
}

// ---- discovery -----------------------------------------------------------------

void CastServiceTest::discoveryEndsAfterThirteenSecondsEmpty()
{
    // Declared before the Rig, so the fake clock is in place when the service is built and
    // outlives it.
    FakeClock clock;
    Rig rig;
    auto scan = rig.service->discoverDevices();
    // Checked straight after the call: discovery starts both providers before the task first
    // waits.
    QVERIFY(rig.first->running && rig.second->running);
    // 12999 ms must leave the scan open and one more must end it, at 13000 ms in all, with both
    // providers stopped again.
    clock.advance(12999);
    QVERIFY(!scan.isReady());
    clock.advance(1);
    QVERIFY(scan.isReady());
    QVERIFY(await(scan).isEmpty());
    QVERIFY(!rig.first->running && !rig.second->running);
    QVERIFY(!rig.library->isDiscovering());
}

void CastServiceTest::discoveryReturnsDeviceFoundAtFiveSecondsAtThirteen()
{
    FakeClock clock;
    Rig rig;
    auto scan = rig.service->discoverDevices();
    clock.advance(5000);
    rig.second->publish({castDevice("uuid:a", "Quarto", CastProtocol::dlna)});
    // 5000 + 7999 + 1 makes 13000 ms from the start of the scan: finding a device neither ends the
    // scan early nor gives it more time.
    clock.advance(7999);
    QVERIFY(!scan.isReady());
    clock.advance(1);
    QVERIFY(scan.isReady());
    const auto devices = await(scan);
    QCOMPARE(devices.size(), 1);
    QCOMPARE(devices.first().name, QStringLiteral("Quarto"));
    QCOMPARE(devices.first().capability, CastCapability::dlna);
    // Stopped exactly once, although this provider found nothing.
    QCOMPARE(rig.first->stops, 1);
}

void CastServiceTest::discoveryEndsAtOnceWhenEveryProviderFails()
{
    FakeClock clock;
    Rig rig;
    auto scan = rig.service->discoverDevices();
    rig.first->publish({castDevice("cc:1", "TV")});
    rig.first->fail();
    clock.advance(10);
    // A single failure must not end the scan, as the other provider may still find something.
    QVERIFY2(!scan.isReady(), "one provider still runs");
    rig.second->fail();
    clock.advance(10);
    // Only 20 ms have passed of the 13 s: with no provider left there is nothing to wait for. The
    // device published before the failure is still in the result.
    QVERIFY(scan.isReady());
    const auto devices = await(scan);
    QCOMPARE(devices.size(), 1);
    QCOMPARE(devices.first().id, QStringLiteral("cc:1"));
    QVERIFY(!rig.second->running);
}

void CastServiceTest::discoveryMergesProvidersAndSortsByName()
{
    FakeClock clock;
    Rig rig;
    QList<QList<CastDevice>> events;
    connect(rig.library, &CastLibraryService::devicesChanged, this,
            [&events](const QList<CastDevice> &devices) { events.append(devices); });
    auto scan = rig.service->discoverDevices();
    // The three publishes are worked through as follows: the first gives cc:b; the second adds
    // uuid:A, its cc:b being a repeat; the third repeats cc:b and adds cc:c. The merged list thus
    // has 1, 2 and 3 entries.
    rig.first->publish({castDevice("cc:b", "b")});
    rig.second->publish(
        {castDevice("uuid:A", "A", CastProtocol::dlna), castDevice("cc:b", "b (dup)", CastProtocol::dlna)});
    rig.first->publish({castDevice("cc:b", "b"), castDevice("cc:c", "c")});
    clock.advance(13000);
    const auto devices = await(scan);

    // Every event is the whole list so far, each id once.
    QCOMPARE(events.size(), 3);
    QCOMPARE(events.at(0).size(), 1);
    QCOMPARE(events.at(1).size(), 2);
    QCOMPARE(events.at(2).size(), 3);
    QStringList names;
    for (const auto &d : devices)
        names.append(d.name);
    // The name "b" instead of "b (dup)" shows that the entry of the first provider is kept when
    // two report the same id.
    QCOMPARE(names, (QStringList{"A", "b", "c"}));
}

void CastServiceTest::ssdpTriesLocationsWithoutRendererAgain()
{
    FakeClock clock;
    DescriptionServer server;
    SsdpResponder responder;
    dlna::SsdpDiscoveryProvider provider(ssdpOnLoopback(responder.port()));
    QList<CastDevice> seen;
    connect(&provider, &DiscoveryProvider::devicesChanged, this,
            [&seen](const QList<CastDevice> &d) { seen = d; });
    const QString location = server.url(QStringLiteral("/r.xml"));
    // No body is set for this path, so it gets a 404. It is there only to be fetched, as a sign
    // that the answers sent before it have arrived.
    const QString barrier = server.url(QStringLiteral("/barrier.xml"));

    // One round per failure: each leaves the location free for the next answer.
    const QList<std::pair<const char *, QByteArray>> failures = {
        {"not found", {}},
        {"not a description", "<html>no</html>"},
        {"AVTransport on another host", DescriptionServer::renderer("uuid:r", "http://10.9.9.9/ctl")},
    };
    int round = 0;
    for (const auto &[what, body] : failures) {
        // Null, not just empty, stands for "no such file": the path is taken out so that the
        // server answers 404.
        if (body.isNull())
            server.bodies.remove(QStringLiteral("/r.xml"));
        else
            server.bodies.insert(QStringLiteral("/r.xml"), body);
        responder.arm({location});
        // start() sends the first search itself; later ones need a second on the fake clock. The
        // increment happens in this test, so in the wait below `round` equals the number of
        // fetches expected so far.
        if (round++ == 0)
            provider.start();
        else
            clock.advance(1000);
        QTRY_VERIFY2(
            server.fetches.value(QStringLiteral("/r.xml")) == round && provider.fetchesInFlight() == 0, what);
        // The fetch is over by now, so an empty list means the description was turned down, not
        // that it is still on its way.
        QVERIFY2(seen.isEmpty(), what);
    }

    server.bodies.insert(QStringLiteral("/r.xml"), DescriptionServer::renderer("uuid:r"));
    responder.arm({location});
    clock.advance(1000);
    QTRY_COMPARE(idsOf(seen), QStringList{"uuid:r"});

    // Listed: a later answer is no reason to read it again. (The barrier's
    // fetch shows the answer before it was handled.)
    responder.arm({location, barrier});
    clock.advance(1000);
    QTRY_VERIFY(server.fetches.value(QStringLiteral("/barrier.xml")) == 1 && provider.fetchesInFlight() == 0);
    // Three failed fetches and the successful one. A fifth would mean that a device already listed
    // was read again.
    QCOMPARE(server.fetches.value(QStringLiteral("/r.xml")), 4);
}

void CastServiceTest::ssdpFailuresDoNotFillTheLocationList()
{
    FakeClock clock;
    DescriptionServer server;
    SsdpResponder responder;
    dlna::SsdpDiscoveryProvider::Options options = ssdpOnLoopback(responder.port());
    // Above the 100 locations of one round, so that the limit on parallel fetches does not hold
    // any of them back.
    options.maxConcurrentFetches = 200;
    dlna::SsdpDiscoveryProvider provider(options);
    QList<CastDevice> seen;
    connect(&provider, &DiscoveryProvider::devicesChanged, this,
            [&seen](const QList<CastDevice> &d) { seen = d; });

    // More locations that give nothing than the list holds, a round at a time.
    int total = 0;
    for (int round = 0; round < 3; ++round) {
        QStringList bad;
        for (int i = 0; i < 100; ++i)
            bad << server.url(QStringLiteral("/bad-%1.xml").arg(total++));
        responder.arm(bad);
        if (round == 0)
            provider.start();
        else
            clock.advance(1000);
        // `fetches` has one entry per path, and each location is used once, so its size reaches
        // `total` when the whole round has been requested.
        QTRY_VERIFY(server.fetches.size() == total && provider.fetchesInFlight() == 0);
    }
    // 300 failed locations have to exceed the limit, or the test would prove nothing. This check
    // fails if the limit is ever raised beyond that.
    QVERIFY(total > dlna::SsdpDiscoveryProvider::maxLocations);

    server.bodies.insert(QStringLiteral("/good.xml"), DescriptionServer::renderer("uuid:good"));
    responder.arm({server.url(QStringLiteral("/good.xml"))});
    clock.advance(1000);
    // Had the failed locations kept their places, there would be no room left for this one.
    QTRY_COMPARE(idsOf(seen), QStringList{"uuid:good"});
}

void CastServiceTest::ssdpReplacesTheRendererSilentLongest()
{
    FakeClock clock;
    DescriptionServer server;
    for (const char *name : {"a", "b", "c"})
        server.bodies.insert(QStringLiteral("/%1.xml").arg(QLatin1String(name)),
                             DescriptionServer::renderer(QByteArray("uuid:") + name));
    const auto at = [&](const char *name) {
        return server.url(QStringLiteral("/%1.xml").arg(QLatin1String(name)));
    };
    SsdpResponder responder;
    dlna::SsdpDiscoveryProvider::Options options = ssdpOnLoopback(responder.port());
    // Two places for three renderers, so that the third can get in only if one of the others is
    // dropped.
    options.maxDevices = 2;
    dlna::SsdpDiscoveryProvider provider(options);
    QList<CastDevice> seen;
    connect(&provider, &DiscoveryProvider::devicesChanged, this,
            [&seen](const QList<CastDevice> &d) { seen = d; });

    responder.arm({at("a"), at("b")});
    provider.start();
    QTRY_COMPARE(idsOf(seen), (QStringList{"uuid:a", "uuid:b"}));

    // At 1 s only a answers (the missing barrier's fetch shows it was heard).
    responder.arm({at("a"), at("barrier")});
    clock.advance(1000);
    QTRY_VERIFY(server.fetches.value(QStringLiteral("/barrier.xml")) == 1 && provider.fetchesInFlight() == 0);
    // The answer from a, which is already listed, must neither add a device nor change the order.
    // What it does change is when a was last heard: now at 1 s.
    QCOMPARE(idsOf(seen), (QStringList{"uuid:a", "uuid:b"}));

    // At 2 s a new renderer: b, silent since 0 s, makes room.
    responder.arm({at("c")});
    clock.advance(1000);
    QTRY_COMPARE(idsOf(seen), (QStringList{"uuid:a", "uuid:c"}));

    // At 3 s b answers again and is read again; now a is the silent one.
    responder.arm({at("b")});
    clock.advance(1000);
    // Last heard: a at 1 s, c at 2 s. So a is the one that goes, and b is added at the end.
    QTRY_COMPARE(idsOf(seen), (QStringList{"uuid:c", "uuid:b"}));
    // Read at 0 s and again at 3 s. Dropping b must also free its location, or the second answer
    // would be ignored as known.
    QCOMPARE(server.fetches.value(QStringLiteral("/b.xml")), 2);
    QCOMPARE(provider.devices(), seen);
}

// ---- library sessions ------------------------------------------------------------

void CastServiceTest::connectDropsPreviousSessionFirst()
{
    Rig rig;
    rig.connect(CastDeviceModel::fromDevice(castDevice("cc:1", "Um")));
    // Held through a QPointer because the library may delete the session as soon as it is
    // replaced.
    QPointer<FakeSession> first = rig.sessions.first();
    rig.connect(CastDeviceModel::fromDevice(castDevice("cc:2", "Dois")));
    // The middle entry is the point: the old receiver is let go before the new connect begins, not
    // after it has succeeded.
    QCOMPARE(rig.script.log, (QStringList{"connect cc:1", "disconnect cc:1", "connect cc:2"}));
    // Accepts both outcomes: the session may already be deleted or may still exist in the
    // disconnected state.
    QVERIFY(!first || first->state() == SessionState::disconnected);
    QCOMPARE(rig.library->activeSession()->device().id, QStringLiteral("cc:2"));
}

void CastServiceTest::sessionBecomesActiveOnlyOnceConnected()
{
    Rig rig;
    // A fresh Completion is not complete, so the connect stops there until the test opens the
    // gate.
    rig.script.gates[QStringLiteral("cc:1")] = Completion();
    auto connecting = rig.library->connectTo(castDevice("cc:1", "Um"));
    QVERIFY(!connecting.isReady());
    // While the receiver is still being connected, neither the library nor the service may offer
    // the session.
    QCOMPARE(rig.library->activeSession(), nullptr);
    QVERIFY(!rig.service->activeSessionStatusStream());
    rig.script.gates[QStringLiteral("cc:1")].complete();
    await(connecting);
    QVERIFY(rig.library->activeSession());
    QVERIFY(rig.service->activeSessionStatusStream());

    // A connect that fails leaves no active session behind.
    rig.script.refuse.insert(QStringLiteral("cc:2"));
    QVERIFY_THROWS_EXCEPTION(CastError, await(rig.library->connectTo(castDevice("cc:2", "Dois"))));
    // The cc:1 session was active before this attempt and is not brought back when the new connect
    // fails.
    QCOMPARE(rig.library->activeSession(), nullptr);
}

void CastServiceTest::newerConnectSupersedesOneInFlight()
{
    Rig rig;
    rig.script.gates[QStringLiteral("cc:1")] = Completion();
    auto older = rig.library->connectTo(castDevice("cc:1", "Um"));
    // Runs to its end while the older connect is still held at its gate.
    await(rig.library->connectTo(castDevice("cc:2", "Dois")));
    // Opened only after the newer connect has finished. The older one could now succeed, and must
    // neither do so nor take the active place from cc:2.
    rig.script.gates[QStringLiteral("cc:1")].complete();
    QVERIFY_THROWS_EXCEPTION(CastError, await(older));
    QCOMPARE(rig.library->activeSession()->device().id, QStringLiteral("cc:2"));
    // The superseded session must have been told to disconnect, so that its receiver is not left
    // connected.
    QVERIFY(rig.script.log.contains(QStringLiteral("disconnect cc:1")));
}

void CastServiceTest::sessionKindsByProtocol()
{
    // Declared before the library because the fake sessions write to it, also when they are
    // disconnected late.
    SessionScript script;
    CastLibraryService library;
    // Without a Chromecast factory a Chromecast device cannot be served.
    QVERIFY_THROWS_EXCEPTION(CastError, await(library.connectTo(castDevice("cc:1", "TV"))));
    try {
        await(library.connectTo(castDevice("ap:1", "Mac", CastProtocol::airplay)));
        // QFAIL returns from the test, so it is reached only when the connect wrongly succeeds.
        QFAIL("AirPlay must be refused");
    } catch (const CastError &error) {
        QCOMPARE(error.message(), QStringLiteral("AirPlay nao suportado"));
    }
    int chromecastSessions = 0;
    library.setChromecastSessionFactory([&](const CastDevice &device, QObject *parent) -> CastSession * {
        ++chromecastSessions;
        return new FakeSession(device, &script, parent);
    });
    await(library.connectTo(castDevice("cc:1", "TV")));
    QCOMPARE(chromecastSessions, 1);

    // DLNA devices get the built-in DLNA session (this one has nothing to
    // talk to, so its connect fails, and no Chromecast session is made).
    QVERIFY_THROWS_EXCEPTION(CastError,
                             await(library.connectTo(castDevice("uuid:x", "R", CastProtocol::dlna))));
    QCOMPARE(chromecastSessions, 1);
    // The DLNA attempt ended the Chromecast session first, so after its failure no session is
    // active at all.
    QCOMPARE(library.activeSession(), nullptr);
}

void CastServiceTest::disconnectEndsInDisconnectedAndNeverFails()
{
    Rig rig;
    // With no session this has to finish without an exception; await would pass one on and fail
    // the test.
    await(rig.service->disconnect()); // nothing to end
    rig.connect(CastDeviceModel::fromDevice(castDevice("cc:1", "Um")));
    // Fetched before the disconnect: afterwards the service gives out no stream, and the last
    // status has to arrive on one that already exists.
    auto stream = rig.service->activeSessionStatusStream();
    QVERIFY(stream);
    QList<CastSessionStatus> statuses;
    connect(stream.get(), &CastSessionStatusStream::statusChanged, this,
            [&statuses](CastSessionStatus s) { statuses.append(s); });
    QPointer<FakeSession> session = rig.sessions.first();
    await(rig.service->disconnect());
    // Exactly one entry: the disconnect is reported once, and the earlier connected state is not
    // sent again to a late listener.
    QCOMPARE(statuses, (QList<CastSessionStatus>{CastSessionStatus::disconnected}));
    QVERIFY(!session || session->state() == SessionState::disconnected);
    QCOMPARE(rig.library->activeSession(), nullptr);
    QVERIFY(!rig.service->activeSessionStatusStream());
}

void CastServiceTest::sessionEndedByReceiverIsNoLongerActive()
{
    Rig rig;
    const auto device = CastDeviceModel::fromDevice(castDevice("cc:1", "Um"));
    rig.connect(device);
    QVERIFY(await(rig.service->isActiveSessionAlive(device)));
    // Plays a receiver that ends the session by itself, with no call to disconnect from this side.
    // The library has to notice it through the signal.
    rig.sessions.first()->set(SessionState::disconnected);
    QCOMPARE(rig.library->activeSession(), nullptr);
    QVERIFY(!await(rig.service->isActiveSessionAlive(device)));
}

void CastServiceTest::disposeStopsDiscoveryAndDisconnects()
{
    FakeClock clock;
    Rig rig;
    rig.connect(CastDeviceModel::fromDevice(castDevice("cc:1", "Um")));
    auto scan = rig.service->discoverDevices();
    QVERIFY(rig.first->running);
    // Called with both a session and a scan in progress, so that it has to end the two of them.
    auto disposing = rig.service->dispose();
    clock.advance(1);
    QVERIFY(disposing.isReady());
    QVERIFY(scan.isReady()); // the stopped discovery ends the scan
    QVERIFY(!rig.first->running && !rig.second->running);
    QCOMPARE(rig.script.log.last(), QStringLiteral("disconnect cc:1"));
    QCOMPARE(rig.library->activeSession(), nullptr);
    // After dispose the library refuses new connects rather than opening a session that no one
    // would close.
    QVERIFY_THROWS_EXCEPTION(CastError, await(rig.library->connectTo(castDevice("cc:2", "Dois"))));
}

// ---- player cast service -----------------------------------------------------------

void CastServiceTest::startCastLoadsMediaDescription_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<int>("startSeconds");
    QTest::addColumn<int>("type");
    // Unused combinations are marked by value: -1 stands for "no start position", since 0 in
    // startSeconds is a valid input whose expected result is just that.
    QTest::addColumn<int>("expectedStart"); // -1: none
    // The extension is in upper case and followed by a query, and must still be seen as HLS. A
    // start at 0 s is passed on as no start position.
    QTest::newRow("hls from the start")
        << "http://10.0.0.1/live/a.M3U8?token=1" << 0 << int(MediaType::hls) << -1;
    // An address without an extension falls back to mp4.
    QTest::newRow("mp4 resumed") << "http://10.0.0.1/movie/42" << 90 << int(MediaType::mp4) << 90;
    QTest::newRow("mkv") << "http://10.0.0.1/f.mkv" << 5 << int(MediaType::mkv) << 5;
}

void CastServiceTest::startCastLoadsMediaDescription()
{
    QFETCH(QString, url);
    QFETCH(int, startSeconds);
    QFETCH(int, type);
    QFETCH(int, expectedStart);
    Rig rig;
    await(rig.service->startCast(CastDeviceModel::fromDevice(castDevice("cc:1", "TV")),
                                 QStringLiteral("http://10.0.0.1/p.jpg"), std::chrono::seconds(startSeconds),
                                 url, QStringLiteral("Filme")));
    // The media is sent only after the connect, and one call to startCast does both.
    QCOMPARE(rig.script.log, (QStringList{"connect cc:1", "load cc:1"}));
    const MediaDescription media = *rig.sessions.first()->loaded;
    QCOMPARE(media.url, url);
    QCOMPARE(int(media.type), type);
    QCOMPARE(media.title, QStringLiteral("Filme"));
    QCOMPARE(media.imageUrl, QStringLiteral("http://10.0.0.1/p.jpg"));
    // Turns the marker into a plain yes or no: -1 expects no value, 90 expects one.
    QCOMPARE(media.startPosition.has_value(), expectedStart >= 0);
    if (media.startPosition)
        QCOMPARE(qint64(media.startPosition->count()), qint64(expectedStart));
}

void CastServiceTest::startCastPassesFailures()
{
    Rig rig;
    rig.script.refuse.insert(QStringLiteral("cc:1"));
    try {
        await(rig.service->startCast(CastDeviceModel::fromDevice(castDevice("cc:1", "TV")), {}, 0s,
                                     QStringLiteral("http://10.0.0.1/a.mp4"), QStringLiteral("T")));
        QFAIL("connect failure must reach the caller");
    } catch (const CastError &error) {
        QCOMPARE(error.message(), QStringLiteral("receptor recusou"));
    }
    // The second half uses another device, since cc:1 is still on the refuse list and would fail
    // at the connect instead of at the load.
    rig.script.loadFailure = QStringLiteral("midia recusada");
    try {
        await(rig.service->startCast(CastDeviceModel::fromDevice(castDevice("cc:2", "TV")), {}, 0s,
                                     QStringLiteral("http://10.0.0.1/a.mp4"), QStringLiteral("T")));
        QFAIL("load failure must reach the caller");
    } catch (const CastError &error) {
        QCOMPARE(error.message(), QStringLiteral("midia recusada"));
    }
}

void CastServiceTest::statusStreamFollowsActiveSession()
{
    Rig rig;
    QVERIFY(!rig.service->activeSessionStatusStream());
    rig.connect(CastDeviceModel::fromDevice(castDevice("cc:1", "TV")));
    auto stream = rig.service->activeSessionStatusStream();
    QList<CastSessionStatus> statuses;
    connect(stream.get(), &CastSessionStatusStream::statusChanged, this,
            [&statuses](CastSessionStatus s) { statuses.append(s); });
    QSignalSpy ended(stream.get(), &CastSessionStatusStream::ended);
    FakeSession *session = rig.sessions.first();
    // Each state differs from the one before it, as set() is silent for a repeated state. The five
    // statuses must arrive in the same order.
    for (SessionState s : {SessionState::loading, SessionState::buffering, SessionState::playing,
                           SessionState::paused, SessionState::idle})
        session->set(s);
    QCOMPARE(statuses,
             (QList<CastSessionStatus>{CastSessionStatus::loading, CastSessionStatus::buffering,
                                       CastSessionStatus::playing, CastSessionStatus::paused,
                                       CastSessionStatus::idle}));
    // The session is deleted without a disconnect. The stream outlives it and has to tell its
    // listeners that nothing more will come.
    delete session;
    QCOMPARE(ended.count(), 1);
    QVERIFY(stream->isEnded());
}

void CastServiceTest::withoutSessionNothingIsAlive()
{
    Rig rig;
    const auto device = dlnaModel(QStringLiteral("http://127.0.0.1:9/ctl"));
    // The model has a control address, but with no active session the result must not depend on
    // it.
    QVERIFY(!await(rig.service->isActiveSessionAlive(device)));
    const CastPlaybackDiagnostic reading = await(rig.service->activePlaybackDiagnostic(device));
    QCOMPARE(reading.protocolLabel, QStringLiteral("nenhum"));
    QCOMPARE(reading.remoteState, QStringLiteral("desconectado"));
    QCOMPARE(reading.origin, QStringLiteral("sem sessao ativa"));
    QVERIFY(!reading.progressReadable);
    // Values that were not read stay absent instead of being zero, and having no session does not
    // count as a failure.
    QVERIFY(!reading.remotePosition && !reading.remoteDuration && !reading.failure);
    QVERIFY(reading.checkedAt.isValid());
}

void CastServiceTest::dlnaLiveness_data()
{
    QTest::addColumn<ScriptedAnswer>("answer");
    QTest::addColumn<bool>("alive");
    // Playing, paused and in transition count as alive. Stopped, empty, unknown or missing states
    // do not.
    QTest::newRow("PLAYING") << xmlAnswer(200, transportAnswer(stateElement("PLAYING"))) << true;
    QTest::newRow("PAUSED_PLAYBACK") << xmlAnswer(200, transportAnswer(stateElement("PAUSED_PLAYBACK")))
                                     << true;
    QTest::newRow("TRANSITIONING") << xmlAnswer(200, transportAnswer(stateElement("TRANSITIONING"))) << true;
    QTest::newRow("STOPPED") << xmlAnswer(200, transportAnswer(stateElement("STOPPED"))) << false;
    QTest::newRow("stopped, lower case")
        << xmlAnswer(200, transportAnswer(stateElement(" stopped "))) << false;
    QTest::newRow("NO_MEDIA_PRESENT")
        << xmlAnswer(200, transportAnswer(stateElement("NO_MEDIA_PRESENT"))) << false;
    QTest::newRow("UNKNOWN") << xmlAnswer(200, transportAnswer(stateElement("UNKNOWN"))) << false;
    QTest::newRow("empty state") << xmlAnswer(200, transportAnswer(stateElement(""))) << false;
    QTest::newRow("no state") << xmlAnswer(200, transportAnswer("")) << false;
    // The body says PLAYING, but the status decides: an error answer is not taken as a sign of
    // life.
    QTest::newRow("status 500") << xmlAnswer(500, transportAnswer(stateElement("PLAYING"))) << false;
    QTest::newRow("closed without answer") << ScriptedAnswer::closeAfterRequest() << false;
}

void CastServiceTest::dlnaLiveness()
{
    QFETCH(ScriptedAnswer, answer);
    QFETCH(bool, alive);
    ScriptedHttpPeer peer;
    peer.enqueue(answer);
    Rig rig;
    const auto device = dlnaModel(peer.url("/ctl"));
    // The session is a fake and sends nothing, so the one request counted below is the service's
    // own.
    rig.connect(device);
    QCOMPARE(await(rig.service->isActiveSessionAlive(device)), alive);
    // Liveness needs the transport state alone; a second request for the position would be counted
    // here.
    QCOMPARE(peer.requests().size(), 1);
    QCOMPARE(peer.requests().first().header("SOAPACTION"),
             QByteArray("\"urn:schemas-upnp-org:service:AVTransport:1#GetTransportInfo\""));
}

void CastServiceTest::dlnaWithoutAvTransportIsAlive()
{
    Rig rig;
    // A missing entry, an empty one and one of blanks have to be treated alike.
    for (const QString &control : {QString(), QStringLiteral(""), QStringLiteral("  ")}) {
        const auto device = dlnaModel(control);
        rig.connect(device);
        // Without a control address the renderer cannot be asked, so the session is taken to be
        // alive, while the reading below says why it has no data.
        QVERIFY(await(rig.service->isActiveSessionAlive(device)));
        const CastPlaybackDiagnostic reading = await(rig.service->activePlaybackDiagnostic(device));
        QCOMPARE(reading.protocolLabel, QStringLiteral("DLNA/UPnP"));
        QCOMPARE(reading.remoteState, QStringLiteral("sem AVTransport"));
        QCOMPARE(reading.origin, QStringLiteral("metadata do dispositivo"));
        QCOMPARE(reading.failure, std::optional<QString>(QStringLiteral("AVTransport ausente")));
        QVERIFY(!reading.progressReadable);
    }
}

void CastServiceTest::dlnaReadingSendsExactRequests()
{
    FakeClock clock;
    // Fixed so that checkedAt can be compared exactly further down.
    clock.setNow(QDateTime(QDate(2026, 3, 4), QTime(21, 30, 5)));
    ScriptedHttpPeer peer;
    // The answers are queued in the order in which the service asks: first the transport state,
    // then the position.
    peer.enqueue(xmlAnswer(200, transportAnswer(stateElement("PLAYING"))));
    peer.enqueue(
        xmlAnswer(200,
                  positionAnswer("<TrackDuration>1:00:00</TrackDuration><RelTime>0:01:05.250</RelTime>"
                                 "<AbsTime>0:09:00</AbsTime>")));
    Rig rig;
    const auto device = dlnaModel(peer.url("/upnp/control/rendertransport1"));
    rig.connect(device);
    const CastPlaybackDiagnostic reading = await(rig.service->activePlaybackDiagnostic(device));

    QCOMPARE(reading.protocolLabel, QStringLiteral("DLNA/UPnP"));
    QCOMPARE(reading.remoteState, QStringLiteral("PLAYING"));
    // 0:01:05.250 is 60 + 5 = 65 s, with the fraction dropped. RelTime is used although AbsTime is
    // there with 0:09:00, which would give 540 s.
    QCOMPARE(reading.remotePosition, std::optional<std::chrono::milliseconds>(65s));
    QCOMPARE(reading.remoteDuration, std::optional<std::chrono::milliseconds>(3600s));
    QVERIFY(reading.progressReadable);
    QCOMPARE(reading.origin, QStringLiteral("DLNA GetPositionInfo"));
    QVERIFY(!reading.failure);
    QCOMPARE(reading.checkedAt, QDateTime(QDate(2026, 3, 4), QTime(21, 30, 5)));

    QCOMPARE(peer.requests().size(), 2);
    QCOMPARE(peer.connectionCount(), 2); // one connection per request
    const char *actions[] = {"GetTransportInfo", "GetPositionInfo"};
    for (int i = 0; i < 2; ++i) {
        const auto &request = peer.requests().at(i);
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.target, QByteArray("/upnp/control/rendertransport1"));
        QCOMPARE(request.header("content-type"), QByteArray("text/xml; charset=\"utf-8\""));
        QCOMPARE(request.header("SOAPACTION"),
                 QByteArray("\"urn:schemas-upnp-org:service:AVTransport:1#") + actions[i] + '"');
        // Compares the whole body, so a change in how the SOAP envelope is written shows up here
        // even if it means the same XML.
        QCOMPARE(request.body, expectedBody(actions[i]));
    }
}

void CastServiceTest::dlnaReadingPositionFallbacks_data()
{
    QTest::addColumn<QByteArray>("transport");
    QTest::addColumn<QByteArray>("position");
    QTest::addColumn<QString>("state");
    QTest::addColumn<qint64>("positionSeconds"); // -1: none
    QTest::addColumn<qint64>("durationSeconds");
    QTest::addColumn<bool>("readable");

    // With no RelTime the position comes from AbsTime: 0:00:30 gives 30 s. A position alone is
    // enough for readable progress.
    QTest::newRow("AbsTime without RelTime")
        << transportAnswer(stateElement("PAUSED_PLAYBACK")) << positionAnswer("<AbsTime>0:00:30</AbsTime>")
        << "PAUSED_PLAYBACK" << qint64(30) << qint64(-1) << true;
    // A duration of 0:00:00 counts as unknown, not as zero length, and NOT_IMPLEMENTED gives no
    // position. With both absent the progress is not readable.
    QTest::newRow("zeros and not implemented")
        << transportAnswer(stateElement("STOPPED"))
        << positionAnswer("<TrackDuration>0:00:00</TrackDuration><RelTime>"
                          "NOT_IMPLEMENTED</RelTime>")
        << "STOPPED" << qint64(-1) << qint64(-1) << false;
    // The missing state becomes "desconhecido" without failing the reading, and the duration of
    // 0:10:00, 600 s, is enough for readable progress.
    QTest::newRow("no state element")
        << transportAnswer("") << positionAnswer("<TrackDuration>0:10:00</TrackDuration>") << "desconhecido"
        << qint64(-1) << qint64(600) << true;
    // Blanks around the state are removed, but its case is kept as the renderer sent it.
    QTest::newRow("state as received")
        << transportAnswer(stateElement("  Transitioning ")) << positionAnswer("") << "Transitioning"
        << qint64(-1) << qint64(-1) << false;
}

void CastServiceTest::dlnaReadingPositionFallbacks()
{
    QFETCH(QByteArray, transport);
    QFETCH(QByteArray, position);
    QFETCH(qint64, positionSeconds);
    QFETCH(qint64, durationSeconds);
    ScriptedHttpPeer peer;
    peer.enqueue(xmlAnswer(200, transport));
    peer.enqueue(xmlAnswer(200, position));
    Rig rig;
    const auto device = dlnaModel(peer.url("/ctl"));
    rig.connect(device);
    const CastPlaybackDiagnostic reading = await(rig.service->activePlaybackDiagnostic(device));
    QTEST(reading.remoteState, "state");
    // The reading is in milliseconds and the table in seconds: 30000 becomes 30. An absent value
    // becomes -1, which no real position gives.
    QCOMPARE(reading.remotePosition ? qint64(reading.remotePosition->count() / 1000) : -1, positionSeconds);
    QCOMPARE(reading.remoteDuration ? qint64(reading.remoteDuration->count() / 1000) : -1, durationSeconds);
    QTEST(reading.progressReadable, "readable");
    QVERIFY(!reading.failure);
}

void CastServiceTest::dlnaReadingFailures_data()
{
    QTest::addColumn<ScriptedAnswer>("transport");
    QTest::addColumn<ScriptedAnswer>("position");
    QTest::addColumn<QString>("failure");

    const ScriptedAnswer ok = xmlAnswer(200, transportAnswer(stateElement("PLAYING")));
    // The empty ScriptedAnswer means that no second request is expected, because the first one
    // already fails.
    QTest::newRow("status 500") << xmlAnswer(500, "<fault/>") << ScriptedAnswer() << "HTTP 500";
    QTest::newRow("status 404 on the position") << ok << ScriptedAnswer::http(404) << "HTTP 404";
    QTest::newRow("answer head never comes")
        << ScriptedAnswer::silent() << ScriptedAnswer() << "Timeout aguardando resposta";
    // Announces 400 bytes and sends the 12 of "<s:Envelope>", so the head is complete and the
    // limit for the body is the one that runs out.
    QTest::newRow("body stalls")
        << ScriptedAnswer().write(ScriptedAnswer::head(200, {}, 400) + "<s:Envelope>").stall()
        << ScriptedAnswer() << "Timeout lendo resposta";
    // Announces 50 MiB and sends none of it. The message shows that the announcement alone is
    // refused; waiting for the data would end in a time-out instead.
    QTest::newRow("announced body too large")
        << ScriptedAnswer().write(ScriptedAnswer::head(200, {}, 50 * 1024 * 1024)).stall() << ScriptedAnswer()
        << "Resposta grande demais";
    // No length is announced here, so the 300 KiB have to be counted as they arrive.
    QTest::newRow("streamed body too large")
        << ScriptedAnswer::raw(ScriptedAnswer::head(200) + QByteArray(300 * 1024, 'x')) << ScriptedAnswer()
        << "Resposta grande demais";
    // Hex 10000 is 65536 bytes, and five such chunks make 327680. The limit has to apply to the
    // sum of the chunks, not to each one alone.
    QTest::newRow("chunked body too large")
        << ScriptedAnswer::raw(ScriptedAnswer::head(200, {{"Transfer-Encoding", "chunked"}})
                               + QByteArray("10000\r\n" + QByteArray(0x10000, 'y') + "\r\n").repeated(5))
        << ScriptedAnswer() << "Resposta grande demais";
}

void CastServiceTest::dlnaReadingFailures()
{
    QFETCH(ScriptedAnswer, transport);
    QFETCH(ScriptedAnswer, position);
    QFETCH(QString, failure);
    ScriptedHttpPeer peer;
    peer.enqueue(transport);
    // An answer without steps marks "none" in the table and must not be queued as if it were one.
    if (!position.steps().isEmpty())
        peer.enqueue(position);
    Rig rig;
    const auto device = dlnaModel(peer.url("/ctl"));
    rig.connect(device);
    const CastPlaybackDiagnostic reading = await(rig.service->activePlaybackDiagnostic(device));
    QCOMPARE(reading.protocolLabel, QStringLiteral("DLNA/UPnP"));
    QCOMPARE(reading.remoteState, QStringLiteral("falha na leitura"));
    QCOMPARE(reading.origin, QStringLiteral("DLNA GetPositionInfo"));
    QCOMPARE(reading.failure, std::optional<QString>(failure));
    QVERIFY(!reading.progressReadable);
    QVERIFY(!reading.remotePosition && !reading.remoteDuration);
    // The queued answers are used up by now, so this request gets no good answer and liveness has
    // to come out false.
    QVERIFY(!await(rig.service->isActiveSessionAlive(device)));
}

void CastServiceTest::dlnaConnectStallFails()
{
    // Connecting to this port neither succeeds nor is refused, which leaves the connect limit of 1
    // s to end the attempt.
    test::FullBacklogPort stalled;
    if (!stalled.isValid())
        QSKIP("cannot make a loopback port with a full accept queue here");
    Rig rig;
    const auto device = dlnaModel(stalled.baseUrl() + QStringLiteral("/ctl"));
    rig.connect(device);
    const CastPlaybackDiagnostic reading = await(rig.service->activePlaybackDiagnostic(device));
    QCOMPARE(reading.failure, std::optional<QString>(QStringLiteral("Timeout ao conectar")));
    QCOMPARE(reading.remoteState, QStringLiteral("falha na leitura"));

    // A port that refuses is a failure as well, not a hang.
    const auto refused = dlnaModel(
        QStringLiteral("http://127.0.0.1:%1/ctl").arg(ScriptedHttpPeer::refusedPort()));
    // The active session is still the one for the stalled port. The reading goes to the control
    // address of the model passed in, so no new connect is needed.
    const CastPlaybackDiagnostic refusedReading = await(rig.service->activePlaybackDiagnostic(refused));
    // Only the start is compared, because the message goes on after it.
    QVERIFY(refusedReading.failure
            && refusedReading.failure->startsWith(QStringLiteral("Falha ao conectar")));
}

void CastServiceTest::dlnaControlAddressOnAnotherHostIsNotContacted()
{
    // 127.0.0.2 is another host for the client, though it is reachable here:
    // a listener there shows whether anything was sent.
    QTcpServer elsewhere;
    if (!elsewhere.listen(QHostAddress(QStringLiteral("127.0.0.2")), 0))
        QSKIP("127.0.0.2 is not usable here");
    int contacted = 0;
    connect(&elsewhere, &QTcpServer::newConnection, this, [&contacted] { ++contacted; });
    Rig rig;
    const QString control = QStringLiteral("http://127.0.0.2:%1/ctl").arg(elsewhere.serverPort());
    // The second address names the host instead of giving its number. A name is refused as well,
    // even though it commonly resolves to the very address of the device.
    for (const QString &url :
         {control, QStringLiteral("http://localhost:%1/ctl").arg(elsewhere.serverPort())}) {
        const auto device = dlnaModel(url, QStringLiteral("127.0.0.1"));
        rig.connect(device);
        const CastPlaybackDiagnostic reading = await(rig.service->activePlaybackDiagnostic(device));
        QCOMPARE(reading.remoteState, QStringLiteral("falha na leitura"));
        QCOMPARE(reading.failure,
                 std::optional<QString>(QStringLiteral("Endereco AVTransport fora do dispositivo")));
        QVERIFY(!await(rig.service->isActiveSessionAlive(device)));
    }
    // Our own connection, made last, is accepted after any the client made.
    QTcpSocket probe;
    probe.connectToHost(elsewhere.serverAddress(), elsewhere.serverPort());
    QTRY_VERIFY(contacted >= 1);
    // The probe accounts for the one connection, so none of the readings and liveness checks above
    // had opened any.
    QCOMPARE(contacted, 1);
}

void CastServiceTest::dlnaPhasesHaveThreeSecondsEach()
{
    // Default limits, fake clock: each phase fails at exactly 3 s of its own.
    struct Case {
        const char *name;
        ScriptedAnswer answer;
        const char *failure;
    };
    // The body's answer head comes 1 s into the head's 3 s: the body then
    // has 3 s of its own from there, not what was left of the head's.
    const QList<Case> cases = {
        {"head", ScriptedAnswer::silent(), "Timeout aguardando resposta"},
        {"body", ScriptedAnswer().wait(1000).write(ScriptedAnswer::head(200, {}, 100) + "<s:").stall(),
         "Timeout lendo resposta"},
    };
    for (const Case &c : cases) {
        const bool body = QByteArray(c.name) == "body";
        FakeClock clock;
        ScriptedHttpPeer peer;
        peer.enqueue(c.answer);
        // Passes the default options, not shortLimits(), since the default limits are what this
        // test measures.
        Rig rig(PlayerCastService::Options{});
        const auto device = dlnaModel(peer.url("/ctl"));
        rig.connect(device);
        auto reading = rig.service->activePlaybackDiagnostic(device);
        QVERIFY(peer.waitForRequests(1));
        if (body) {
            // Taken before the clock moves, so that a rise in the count shows a timer started
            // after the head arrived. Moving on without that sign could spend part of the time
            // before the body limit is running.
            const int armed = clock.timerStarts();
            clock.advance(1000);
            // The head was read once the exchange arms its body limit.
            QTRY_VERIFY2(clock.timerStarts() > armed && !reading.isReady(), c.name);
        }
        // The limit must hold at 2999 ms and end at 3000. In the body case this counts from the
        // head's arrival, so the request ends 4000 ms after it began.
        clock.advance(2999);
        QVERIFY2(!reading.isReady(), c.name);
        clock.advance(1);
        QVERIFY2(reading.isReady(), c.name);
        QCOMPARE(await(reading).failure, std::optional<QString>(QString::fromLatin1(c.failure)));
    }

    test::FullBacklogPort stalled;
    if (!stalled.isValid())
        QSKIP("cannot make a loopback port with a full accept queue here");
    // A new clock for this part: the ones in the loop went out of scope with their case.
    FakeClock clock;
    Rig rig(PlayerCastService::Options{});
    const auto device = dlnaModel(stalled.baseUrl() + QStringLiteral("/ctl"));
    rig.connect(device);
    // The connect limit is armed before the call first returns.
    auto alive = rig.service->isActiveSessionAlive(device);
    clock.advance(2999);
    QVERIFY(!alive.isReady());
    clock.advance(1);
    QVERIFY(alive.isReady());
    QVERIFY(!await(alive));
}

void CastServiceTest::sessionReadingForOtherReceivers()
{
    FakeClock clock;
    Rig rig;
    const auto device = CastDeviceModel::fromDevice(castDevice("cc:1", "TV"));
    rig.connect(device);
    FakeSession *session = rig.sessions.first();

    session->set(SessionState::buffering);
    CastPlaybackDiagnostic reading = await(rig.service->activePlaybackDiagnostic(device));
    QCOMPARE(reading.protocolLabel, QStringLiteral("Chromecast"));
    QCOMPARE(reading.remoteState, QStringLiteral("buffering"));
    QCOMPARE(reading.origin, QStringLiteral("sessao Chromecast"));
    // A position of zero is reported as a value but does not count as readable progress.
    QCOMPARE(reading.remotePosition, std::optional<std::chrono::milliseconds>(0ms));
    QVERIFY(!reading.progressReadable);
    QCOMPARE(reading.checkedAt, clock.now());

    // Set before the state changes, so that a reading set off by the change would already see it.
    session->positionValue = 12s;
    session->set(SessionState::playing);
    reading = await(rig.service->activePlaybackDiagnostic(device));
    QCOMPARE(reading.remoteState, QStringLiteral("playing"));
    QCOMPARE(reading.remotePosition, std::optional<std::chrono::milliseconds>(12s));
    // The position is enough here; the session's duration is still zero.
    QVERIFY(reading.progressReadable);
    QVERIFY(!reading.failure);
}

// ---- DLNA session ---------------------------------------------------------------------

void CastServiceTest::dlnaSessionPlaysPausesSeeksAndStops()
{
    FakeRenderer renderer;
    CastDevice device = castDevice("uuid:r", "Sala", CastProtocol::dlna);
    device.metadata.insert(QStringLiteral("avTransportControlUrl"), renderer.controlUrl());
    // Made directly, without library or service, so that the requests seen by the renderer come
    // from this session only.
    dlna::DlnaSession session(device, quickSession());
    QList<SessionState> states;
    connect(&session, &CastSession::stateChanged, this, [&states](SessionState s) { states.append(s); });

    await(session.connectToDevice());
    QCOMPARE(session.state(), SessionState::connected);
    // Connecting asks for the transport state first, which shows whether the renderer answers
    // before the session is reported as connected.
    QCOMPARE(renderer.actions().first(), QStringLiteral("GetTransportInfo"));

    MediaDescription media;
    media.url = QStringLiteral("http://10.0.0.1:8000/f.mp4?a=1&b=2");
    media.title = QStringLiteral("A & B");
    media.type = MediaType::mp4;
    await(session.load(media));
    // Waits instead of comparing at once, because the state follows what the renderer reports when
    // polled.
    QTRY_COMPARE(session.state(), SessionState::playing);
    QVERIFY(states.contains(SessionState::loading));
    const QByteArray setUri = renderer.bodyOf(QStringLiteral("SetAVTransportURI"));
    // The ampersand in the address is escaped once, as the URI is plain text within the SOAP body.
    QVERIFY(setUri.contains("<CurrentURI>http://10.0.0.1:8000/f.mp4?a=1&amp;b=2</CurrentURI>"));
    // The title is escaped twice, being XML text inside a document that is itself sent as text: "A
    // & B" becomes "A &amp; B" in the inner document, and escaping that for the envelope gives "A
    // &amp;amp; B".
    QVERIFY(setUri.contains("&lt;dc:title&gt;A &amp;amp; B&lt;/dc:title&gt;"));
    QVERIFY(setUri.contains("object.item.videoItem"));
    QVERIFY(renderer.bodyOf(QStringLiteral("Play")).contains("<Speed>1</Speed>"));

    // Changed only at the renderer; the session learns of both values at a later poll.
    renderer.relTime = "0:00:07";
    renderer.duration = "0:20:00";
    QTRY_COMPARE(session.position(), std::chrono::milliseconds(7s));
    QCOMPARE(session.duration(), std::chrono::milliseconds(20min));

    await(session.pause());
    QTRY_COMPARE(session.state(), SessionState::paused);
    await(session.seek(65s));
    // 65 s is one minute and five seconds, written with two digits in each place: 00:01:05.
    QVERIFY(
        renderer.bodyOf(QStringLiteral("Seek")).contains("<Unit>REL_TIME</Unit><Target>00:01:05</Target>"));
    await(session.stop());
    QTRY_COMPARE(session.state(), SessionState::idle);

    await(session.disconnectFromDevice());
    QCOMPARE(session.state(), SessionState::disconnected);
    // Disconnecting ends playback at the renderer, and no poll comes after that Stop.
    QCOMPARE(renderer.actions().last(), QStringLiteral("Stop"));
    // A session that has been disconnected refuses commands instead of sending them.
    QVERIFY_THROWS_EXCEPTION(CastError, await(session.play()));
}

void CastServiceTest::dlnaSessionSeeksToStartPositionOncePlaying()
{
    FakeRenderer renderer;
    CastDevice device = castDevice("uuid:r", "Sala", CastProtocol::dlna);
    device.metadata.insert(QStringLiteral("avTransportControlUrl"), renderer.controlUrl());
    dlna::DlnaSession session(device, quickSession());
    await(session.connectToDevice());
    MediaDescription media;
    media.url = QStringLiteral("http://10.0.0.1:8000/f.mp4");
    // No seek is called in this test: the session has to send it by itself after the load.
    media.startPosition = 90s;
    await(session.load(media));
    QTRY_VERIFY(renderer.actions().contains(QStringLiteral("Seek")));
    const QStringList actions = renderer.actions();
    // The seek has to wait for playback, so its place in the list must come after Play. 90 s is
    // sent as 00:01:30.
    QVERIFY(actions.indexOf(QStringLiteral("Seek")) > actions.indexOf(QStringLiteral("Play")));
    QVERIFY(renderer.bodyOf(QStringLiteral("Seek")).contains("<Target>00:01:30</Target>"));
}

void CastServiceTest::dlnaSessionReportsRendererFaults()
{
    FakeRenderer renderer;
    renderer.refused.insert(QStringLiteral("Pause"));
    CastDevice device = castDevice("uuid:r", "Sala", CastProtocol::dlna);
    device.metadata.insert(QStringLiteral("avTransportControlUrl"), renderer.controlUrl());
    dlna::DlnaSession session(device, quickSession());
    await(session.connectToDevice());
    try {
        await(session.pause());
        QFAIL("the fault must reach the caller");
    } catch (const CastError &error) {
        // The message is put together from the action, the error code and the description in the
        // fault that the renderer sends with status 500.
        QCOMPARE(error.message(), QStringLiteral("Pause recusado: UPnP 701 Transition not available"));
    }
    QTRY_COMPARE(session.state(), SessionState::idle); // polled: the renderer is STOPPED
}

void CastServiceTest::dlnaSessionEndsWhenRendererStopsAnswering()
{
    FakeRenderer renderer;
    CastDevice device = castDevice("uuid:r", "Sala", CastProtocol::dlna);
    device.metadata.insert(QStringLiteral("avTransportControlUrl"), renderer.controlUrl());
    SessionScript script;
    CastLibraryService library;
    // Builds the real DLNA session with short polling and a short loss period; the default factory
    // would not use these options.
    library.setDlnaSessionFactory([](const CastDevice &d, QObject *parent) -> CastSession * {
        return new dlna::DlnaSession(d, quickSession(), parent);
    });
    CastSession *session = await(library.connectTo(device));
    QList<SessionState> states;
    connect(session, &CastSession::stateChanged, this, [&states](SessionState s) { states.append(s); });
    // Set only after the connect, which needs an answer. From here on each poll runs into its
    // time-out.
    renderer.silent = true;
    // The loss is due after 1.5 s without an answer, plus what a pending request takes. The 8 s
    // leave room for slow machines.
    QTRY_COMPARE_WITH_TIMEOUT(library.activeSession(), nullptr, 8000);
    // Read from the collected list, not from `session`, which the library may have deleted by now.
    QCOMPARE(states.last(), SessionState::disconnected);
}

void CastServiceTest::dlnaSessionRefusesControlAddressOnAnotherHost()
{
    FakeRenderer renderer;
    CastDevice device = castDevice("uuid:r", "Sala", CastProtocol::dlna, QStringLiteral("127.0.0.2"));
    device.metadata.insert(QStringLiteral("avTransportControlUrl"), renderer.controlUrl());
    dlna::DlnaSession session(device, quickSession());
    QVERIFY_THROWS_EXCEPTION(CastError, await(session.connectToDevice()));
    QCOMPARE(session.state(), SessionState::disconnected);
    // A request of our own, sent last, is the only one the renderer sees.
    QObject owner;
    const dlna::SoapArguments instanceOnly{{QStringLiteral("InstanceID"), QStringLiteral("0")}};
    await(sendHttpRequest(
        &owner, dlna::avTransportRequest(QUrl(renderer.controlUrl()), QStringLiteral("Stop"), instanceOnly)));
    // The list would begin with GetTransportInfo if the refused connect had sent its usual first
    // request.
    QCOMPARE(renderer.actions(), QStringList{QStringLiteral("Stop")});

    // This device has no control address at all, which must fail the connect just like one on a
    // wrong host.
    CastDevice bare = castDevice("uuid:r", "Sala", CastProtocol::dlna);
    dlna::DlnaSession without(bare, quickSession());
    QVERIFY_THROWS_EXCEPTION(CastError, await(without.connectToDevice()));
}

// Runs with a core application and no GUI, so no display is needed, while sockets and timers still
// have the event loop they depend on.
QTEST_GUILESS_MAIN(CastServiceTest)
#include "tst_cast_service.moc"
