/*
 * Finds receivers by multicast DNS: it sends a query, repeats it at growing intervals and gathers
 * the answers into a device table. Opening the socket decides between two modes, listening on the
 * shared multicast port or, failing that, asking for direct answers on a private port. Each usable
 * response updates the table, and the device list is announced when it differs from the last one.
 * An open socket marks the scan as running, and stopping may happen from inside a listener, so
 * later steps check the socket again.
 */
#include "platform/cast/chromecast/ChromecastDiscoveryProvider.h"

#include "core/Clock.h"
#include "platform/cast/chromecast/ChromecastLog.h"
#include "platform/cast/chromecast/MdnsMessage.h"

#include <QNetworkDatagram>
#include <QUdpSocket>

namespace telvora::cast {

namespace {

constexpr char service[] = "_googlecast._tcp.local";

} // namespace

ChromecastDiscoveryProvider::Options ChromecastDiscoveryProvider::defaultOptions()
{
    Options o;
    o.group = QHostAddress(QStringLiteral("224.0.0.251"));
    o.port = 5353;
    // Together with the query sent at once this makes four, at about 0, 1, 3 and 7 seconds.
    o.resendDelaysMs = {1000, 2000, 4000};
    return o;
}

QString ChromecastDiscoveryProvider::serviceName()
{
    return QString::fromLatin1(service);
}

ChromecastDiscoveryProvider::ChromecastDiscoveryProvider(QObject *parent)
    : ChromecastDiscoveryProvider(defaultOptions(), parent)
{
}

ChromecastDiscoveryProvider::ChromecastDiscoveryProvider(Options options, QObject *parent)
    : DiscoveryProvider(parent)
    , m_options(std::move(options))
{
}

ChromecastDiscoveryProvider::~ChromecastDiscoveryProvider()
{
    stop();
}

quint16 ChromecastDiscoveryProvider::localPort() const
{
    return m_socket ? m_socket->localPort() : 0;
}

void ChromecastDiscoveryProvider::start()
{
    if (m_socket)
        return;
    // Results of an earlier scan are dropped here and not in stop(). With m_devices empty, the
    // first devices found are announced even if they equal the previous scan's list.
    m_table.clear();
    m_devices.clear();
    m_queriesDone = 0;
    m_anyQuerySent = false;
    if (!openSocket())
        return;
    m_resendTimer = Clock::instance().createTimer(this);
    m_resendTimer->setSingleShot(true);
    connect(m_resendTimer, &ClockTimer::timeout, this, [this] {
        // The order matters: sendQuery() raises the count from which scheduleNextQuery() picks the
        // delay.
        sendQuery();
        scheduleNextQuery();
    });
    sendQuery();
    if (!m_anyQuerySent && m_unicastResponses) {
        // Not on the group, so answers come only to queries this socket sent,
        // and the network took none (typically no route at all): waiting out
        // the repeats would only keep the scan spinning.
        const QString reason = QStringLiteral("Nao foi possivel enviar a busca mDNS");
        // The failure is queued after stopping, so a listener that calls start() again finds no
        // socket in the way. stop() does not withdraw queued failures.
        stop();
        failLater(reason);
        return;
    }
    scheduleNextQuery();
}

void ChromecastDiscoveryProvider::stop()
{
    // Harmless when nothing runs. Both objects are released with deleteLater() because this can be
    // called from within their own signals, for instance by a devicesChanged listener while
    // datagrams are being read.
    if (m_resendTimer) {
        m_resendTimer->stop();
        m_resendTimer->deleteLater();
        m_resendTimer = nullptr;
    }
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->close();
        m_socket->deleteLater();
        m_socket = nullptr;
    }
}

QList<QNetworkInterface> ChromecastDiscoveryProvider::multicastInterfaces() const
{
    QList<QNetworkInterface> out;
    const auto all = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &iface : all) {
        const auto flags = iface.flags();
        if (!(flags & QNetworkInterface::IsUp) || !(flags & QNetworkInterface::IsRunning)
            || !(flags & QNetworkInterface::CanMulticast))
            continue;
        bool hasIpv4 = false;
        for (const QNetworkAddressEntry &entry : iface.addressEntries())
            hasIpv4 = hasIpv4 || entry.ip().protocol() == QAbstractSocket::IPv4Protocol;
        if (hasIpv4)
            out.append(iface);
    }
    return out;
}

bool ChromecastDiscoveryProvider::openSocket()
{
    auto *socket = new QUdpSocket(this);
    m_unicastResponses = false;
    // Taken once per scan: the same list serves for joining the group and for every query, so
    // interfaces that come up later are not used until the next start().
    m_interfaces = multicastInterfaces();

    bool listening = false;
    // Other responders and browsers on this computer usually hold the port
    // too; sharing it lets every one of them hear the multicast answers.
    if (socket->bind(QHostAddress::AnyIPv4, m_options.port,
                     QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint)) {
        bool joined = false;
        // The call stands left of the || so that every interface is joined; the other way round,
        // the first success would skip the rest. One joined interface is enough to listen.
        for (const QNetworkInterface &iface : std::as_const(m_interfaces))
            joined = socket->joinMulticastGroup(m_options.group, iface) || joined;
        if (m_interfaces.isEmpty())
            joined = socket->joinMulticastGroup(m_options.group);
        listening = joined;
        if (!joined)
            qCInfo(lcChromecast) << "mDNS: could not join the multicast group:" << socket->errorString();
    } else {
        qCInfo(lcChromecast) << "mDNS: multicast port not available:" << socket->errorString();
    }

    if (!listening) {
        // Without the shared port or the group, ask responders to answer this
        // socket's own ephemeral port directly.
        socket->close();
        if (!socket->bind(QHostAddress::AnyIPv4, 0)) {
            // Copied first, as the socket holding the text is deleted on the next line.
            const QString reason = socket->errorString();
            delete socket;
            qCWarning(lcChromecast) << "mDNS: cannot open a socket:" << reason;
            failLater(QStringLiteral("Nao foi possivel abrir o socket mDNS: %1").arg(reason));
            return false;
        }
        m_unicastResponses = true;
    }

    // Set only now because closing the socket after a failed first attempt would lose the options.
    // Loopback lets responders on this same computer hear the query.
    socket->setSocketOption(QAbstractSocket::MulticastTtlOption, 255);
    socket->setSocketOption(QAbstractSocket::MulticastLoopbackOption, 1);
    connect(socket, &QUdpSocket::readyRead, this, &ChromecastDiscoveryProvider::readDatagrams);
    m_socket = socket;
    return true;
}

void ChromecastDiscoveryProvider::sendQuery()
{
    if (!m_socket)
        return;
    const std::vector<std::uint8_t> query = mdns::buildQuery(service, mdns::typePtr, m_unicastResponses);
    const QByteArray bytes(reinterpret_cast<const char *>(query.data()),
                           static_cast<qsizetype>(query.size()));
    bool sent = false;
    for (const QNetworkInterface &iface : std::as_const(m_interfaces)) {
        m_socket->setMulticastInterface(iface);
        // Sent through each interface in turn, with the write left of the || so none is skipped. A
        // datagram counts only when written whole, and one success makes the query sent.
        sent = m_socket->writeDatagram(bytes, m_options.group, m_options.port) == bytes.size() || sent;
    }
    if (m_interfaces.isEmpty())
        sent = m_socket->writeDatagram(bytes, m_options.group, m_options.port) == bytes.size();
    if (!sent)
        qCInfo(lcChromecast) << "mDNS: query not sent:" << m_socket->errorString();
    m_anyQuerySent = m_anyQuerySent || sent;
    // Failed attempts count too, so the repeats move on and come to an end.
    ++m_queriesDone;
}

void ChromecastDiscoveryProvider::scheduleNextQuery()
{
    if (!m_socket || !m_resendTimer)
        return;
    // After the first query the index is 0 and picks the first delay. With three delays, the
    // fourth query gives index 3, past the list, and no timer is started.
    const int index = m_queriesDone - 1;
    if (index < m_options.resendDelaysMs.size()) {
        m_resendTimer->start(qMax(0, m_options.resendDelaysMs.at(index)));
        return;
    }
    if (!m_anyQuerySent)
        failLater(QStringLiteral("Nao foi possivel enviar a busca mDNS"));
}

void ChromecastDiscoveryProvider::failLater(const QString &reason)
{
    // Never from inside start(): callers connect and start in either order.
    QMetaObject::invokeMethod(
        this, [this, reason] { Q_EMIT failed(reason); }, Qt::QueuedConnection);
}

void ChromecastDiscoveryProvider::readDatagrams()
{
    // What is left after one pass raises readyRead again on the next turn of
    // the event loop (the socket notifier fires while data waits).
    QPointer<ChromecastDiscoveryProvider> guard(this);
    // The limit keeps a flood of datagrams from holding up the event loop. The guard and the
    // socket are tested on each turn because handling a datagram can reach a listener that deletes
    // or stops this object.
    for (int read = 0; read < datagramsPerPass && guard && m_socket && m_socket->hasPendingDatagrams();
         ++read) {
        const QNetworkDatagram datagram = m_socket->receiveDatagram(
            static_cast<qint64>(mdns::maxMessageSize));
        if (!datagram.isValid())
            break;
        handleDatagram(datagram);
    }
}

void ChromecastDiscoveryProvider::handleDatagram(const QNetworkDatagram &datagram)
{
    const QByteArray &data = datagram.data();
    const auto message = mdns::parseMessage(std::span<const std::uint8_t>(
        reinterpret_cast<const std::uint8_t *>(data.constData()), static_cast<std::size_t>(data.size())));
    // Queries arrive here as well, including this socket's own when looped back, and are dropped
    // along with anything that does not parse.
    if (!message || !message->isResponse())
        return;
    m_table.add(*message, datagram.senderAddress(), Clock::instance().elapsedMs());
    publish();
}

void ChromecastDiscoveryProvider::publish()
{
    QList<CastDevice> devices = m_table.devices();
    if (devices == m_devices)
        return;
    m_devices = std::move(devices);
    // Kept as the last step, since a listener may delete this object; the callers touch no member
    // afterwards without checking.
    Q_EMIT devicesChanged(m_devices);
}

} // namespace telvora::cast
