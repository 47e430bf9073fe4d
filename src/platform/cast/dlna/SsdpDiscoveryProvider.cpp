/*
 * Runs discovery as a chain: a timer sends the search through one UDP socket per usable IPv4
 * address, each answer is parsed and checked against its sender, and a coroutine fetches the
 * description and turns it into a listed device. m_locationsSeen keeps a location from being
 * fetched again while its fetch runs or after it succeeded. m_generation ties a fetch to the run
 * that began it, so a result arriving after stop() is discarded.
 */
#include "platform/cast/dlna/SsdpDiscoveryProvider.h"

#include "core/Clock.h"
#include "platform/cast/CastAddress.h"
#include "platform/cast/CastLog.h"
#include "platform/cast/dlna/DeviceDescription.h"
#include "platform/cast/dlna/SsdpMessage.h"

#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QPointer>
#include <QUdpSocket>

namespace telvora::cast::dlna {

SsdpDiscoveryProvider::SsdpDiscoveryProvider(QObject *parent)
    : SsdpDiscoveryProvider(Options(), parent)
{
}

SsdpDiscoveryProvider::SsdpDiscoveryProvider(Options options, QObject *parent)
    : DiscoveryProvider(parent)
    , m_options(std::move(options))
{
}

SsdpDiscoveryProvider::~SsdpDiscoveryProvider()
{
    stop();
}

void SsdpDiscoveryProvider::start()
{
    if (m_running)
        return;
    m_running = true;
    // A fetch left from an earlier run sees the changed generation and leaves without touching the
    // counter, which is why the counter can restart at 0 below.
    ++m_generation;
    m_known.clear();
    m_locationsSeen.clear();
    m_fetchesInFlight = 0;

    openSockets();
    if (m_sockets.isEmpty()) {
        m_running = false;
        Q_EMIT failed(QStringLiteral("SSDP indisponivel: nenhuma interface de rede"));
        return;
    }
    m_searchTimer = Clock::instance().createTimer(this);
    connect(m_searchTimer, &ClockTimer::timeout, this, &SsdpDiscoveryProvider::sendSearch);
    m_searchTimer->start(int(m_options.searchInterval.count()));
    // The timer first fires after a whole interval, so the first search is sent by hand. It comes
    // last because a total send failure calls stop(), which deletes the timer.
    sendSearch();
}

// Leaves m_known alone: devices() still returns the last list until the next start() clears it.
void SsdpDiscoveryProvider::stop()
{
    if (!m_running)
        return;
    m_running = false;
    ++m_generation; // descriptions still in flight are dropped when they arrive
    delete m_searchTimer;
    m_searchTimer = nullptr;
    closeSockets();
}

void SsdpDiscoveryProvider::openSockets()
{
    // Port 0 lets the system pick a free port. Renderers answer a search by unicast to the port it
    // came from, so no multicast group has to be joined.
    auto addSocket = [this](const QHostAddress &bindAddress, const QNetworkInterface *iface) {
        auto *socket = new QUdpSocket(this);
        if (!socket->bind(bindAddress, 0)) {
            qCDebug(lcCast) << "SSDP: cannot bind" << bindAddress << socket->errorString();
            delete socket;
            return;
        }
        if (iface)
            socket->setMulticastInterface(*iface);
        // UPnP asks for a small TTL: renderers are on the local network.
        socket->setSocketOption(QAbstractSocket::MulticastTtlOption, 2);
        socket->setSocketOption(QAbstractSocket::MulticastLoopbackOption, 1);
        connect(socket, &QUdpSocket::readyRead, this, [this, socket] { readDatagrams(socket); });
        m_sockets.append(socket);
    };

    const auto interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &iface : interfaces) {
        const auto flags = iface.flags();
        if (!(flags & QNetworkInterface::IsUp) || !(flags & QNetworkInterface::IsRunning)
            || !(flags & QNetworkInterface::CanMulticast))
            continue;
        for (const QNetworkAddressEntry &entry : iface.addressEntries()) {
            if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol)
                addSocket(entry.ip(), &iface);
        }
    }
    // Without a usable interface the system chooses the route. If this bind fails too, the list
    // stays empty and start() reports the failure.
    if (m_sockets.isEmpty())
        addSocket(QHostAddress(QHostAddress::AnyIPv4), nullptr);
}

void SsdpDiscoveryProvider::closeSockets()
{
    // Disconnecting first keeps close() from leading back into readDatagrams(). Deletion waits for
    // the event loop, so a read of this socket still on the stack does not lose it midway.
    for (QUdpSocket *socket : std::as_const(m_sockets)) {
        socket->disconnect(this);
        socket->close();
        socket->deleteLater();
    }
    m_sockets.clear();
}

void SsdpDiscoveryProvider::sendSearch()
{
    if (!m_running)
        return;
    const QByteArray request = ssdpSearchRequest(m_options.mx);
    int sent = 0;
    for (QUdpSocket *socket : std::as_const(m_sockets)) {
        if (socket->writeDatagram(request, m_options.group, m_options.port) == request.size())
            ++sent;
        else
            qCDebug(lcCast) << "SSDP: search not sent from" << socket->localAddress()
                            << socket->errorString();
    }
    // One working socket or one listed renderer is enough to keep going until the next search.
    // stop() runs before the signal so that a listener sees isRunning() as false and may call
    // start() again.
    if (sent == 0 && m_known.isEmpty()) {
        stop();
        Q_EMIT failed(QStringLiteral("SSDP indisponivel: falha ao enviar a busca"));
    }
}

QList<CastDevice> SsdpDiscoveryProvider::devices() const
{
    QList<CastDevice> out;
    out.reserve(m_known.size());
    for (const Known &known : m_known)
        out.append(known.device);
    return out;
}

void SsdpDiscoveryProvider::readDatagrams(QUdpSocket *socket)
{
    // What is left after one pass raises readyRead again on the next turn of
    // the event loop (the socket notifier fires while data waits).
    QPointer<QUdpSocket> guard(socket);
    for (int read = 0; read < datagramsPerPass && m_running && guard && socket->hasPendingDatagrams();
         ++read) {
        // An oversized datagram has to be taken off the queue or it would block those behind it.
        // It counts towards the pass like any other.
        if (socket->pendingDatagramSize() > kMaxSsdpDatagram) {
            socket->receiveDatagram(0); // discards it
            continue;
        }
        const QNetworkDatagram datagram = socket->receiveDatagram(kMaxSsdpDatagram);
        if (datagram.isValid())
            handleAnswer(datagram.data(), datagram.senderAddress());
    }
}

void SsdpDiscoveryProvider::handleAnswer(const QByteArray &datagram, const QHostAddress &sender)
{
    const std::optional<SsdpResponse> answer = parseSsdpResponse(datagram);
    if (!answer)
        return;
    if (!isHttpUrlOnHost(answer->location, sender)) {
        qCDebug(lcCast) << "SSDP: dropped an answer whose description is not on" << sender;
        return;
    }
    const QString key = answer->location.toString(QUrl::FullyEncoded);
    if (m_locationsSeen.contains(key)) {
        // A renderer answering again is still there.
        for (Known &known : m_known) {
            if (known.location == key)
                known.heardMs = Clock::instance().elapsedMs();
        }
        return;
    }
    if (m_locationsSeen.size() >= maxLocations || m_fetchesInFlight >= m_options.maxConcurrentFetches)
        return; // a later answer to the repeated search gets another chance
    // Remembered before the fetch begins, so the same answer arriving through another socket
    // meanwhile starts no second fetch.
    m_locationsSeen.insert(key);
    fetchDescription(answer->location, sender, m_generation);
}

// The parameters are taken by value because the coroutine outlives the call: references to the
// caller's datagram data would dangle after the first suspension.
QCoro::Task<void> SsdpDiscoveryProvider::fetchDescription(QUrl location, QHostAddress sender,
                                                          quint64 generation)
{
    QPointer<SsdpDiscoveryProvider> self(this);
    ++m_fetchesInFlight;
    HttpRequest request;
    request.url = location;
    std::optional<HttpResponse> response;
    try {
        response = co_await sendHttpRequest(this, std::move(request), m_options.descriptionLimits);
    } catch (const HttpError &error) {
        if (self && generation == m_generation)
            qCDebug(lcCast) << "SSDP: description of" << sender << "not read:" << error.message();
    }
    // Must precede any use of members, since the object may be gone after the wait. A stale fetch
    // also skips the decrement, which could take a new run's counter from 0 to -1.
    if (!self || generation != m_generation)
        co_return;
    --m_fetchesInFlight;
    const QString key = location.toString(QUrl::FullyEncoded);
    // Whatever gives no renderer leaves the list, to be tried again later.
    if (!response || response->status != 200) {
        m_locationsSeen.remove(key);
        co_return;
    }

    const std::optional<DeviceDescription> description = parseDeviceDescription(response->body, location);
    if (!description) {
        qCDebug(lcCast) << "SSDP: unusable description from" << sender;
        m_locationsSeen.remove(key);
        co_return;
    }
    // An empty address passes: the renderer is then listed without that metadata entry. A given
    // one must be on the sender's address.
    const bool controlOk = description->avTransportControlUrl.isEmpty()
        || isHttpUrlOnHost(description->avTransportControlUrl, sender);
    const bool eventOk = description->avTransportEventUrl.isEmpty()
        || isHttpUrlOnHost(description->avTransportEventUrl, sender);
    if (!controlOk || !eventOk) {
        qCDebug(lcCast) << "SSDP: dropped a renderer whose AVTransport is not on" << sender;
        m_locationsSeen.remove(key);
        co_return;
    }
    // The same renderer may be reached under several locations. Its UDN identifies it, so it keeps
    // one entry and only its time is renewed.
    for (Known &known : m_known) {
        if (known.device.id == description->udn) {
            known.heardMs = Clock::instance().elapsedMs();
            co_return;
        }
    }

    CastDevice device;
    device.id = description->udn;
    device.name = description->friendlyName.isEmpty() ? sender.toString() : description->friendlyName;
    device.protocol = CastProtocol::dlna;
    device.address = sender.toString();
    device.port = quint16(location.port(80));
    device.metadata.insert(QStringLiteral("location"), key);
    if (!description->avTransportControlUrl.isEmpty())
        device.metadata.insert(QStringLiteral("avTransportControlUrl"),
                               description->avTransportControlUrl.toString(QUrl::FullyEncoded));
    if (!description->avTransportEventUrl.isEmpty())
        device.metadata.insert(QStringLiteral("avTransportEventUrl"),
                               description->avTransportEventUrl.toString(QUrl::FullyEncoded));
    if (!description->modelName.isEmpty())
        device.metadata.insert(QStringLiteral("modelName"), description->modelName);
    addDevice(device, key);
}

void SsdpDiscoveryProvider::addDevice(const CastDevice &device, const QString &location)
{
    // Without this, a limit of 0 would pass the size test below with an empty list and try to
    // remove an entry that does not exist.
    if (m_options.maxDevices <= 0)
        return;
    if (m_known.size() >= m_options.maxDevices) {
        // The renderer silent for longest makes room; the first found among equals.
        qsizetype stalest = 0;
        // The strict comparison keeps the earlier entry on a tie: with times 500, 200, 200 the
        // index moves from 0 to 1 and stays there, so the second entry goes.
        for (qsizetype i = 1; i < m_known.size(); ++i) {
            if (m_known.at(i).heardMs < m_known.at(stalest).heardMs)
                stalest = i;
        }
        // Forgetting the location lets the removed renderer be fetched and listed again if it
        // answers later.
        m_locationsSeen.remove(m_known.at(stalest).location);
        m_known.removeAt(stalest);
    }
    m_known.append({device, location, Clock::instance().elapsedMs()});
    Q_EMIT devicesChanged(devices());
}

} // namespace telvora::cast::dlna
