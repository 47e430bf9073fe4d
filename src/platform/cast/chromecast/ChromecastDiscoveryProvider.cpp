#include "platform/cast/chromecast/ChromecastDiscoveryProvider.h"

#include "core/Clock.h"
#include "platform/cast/chromecast/ChromecastLog.h"
#include "platform/cast/chromecast/MdnsMessage.h"

#include <QNetworkDatagram>
#include <QUdpSocket>

namespace telvora::cast {

namespace {

constexpr char service[] = "_googlecast._tcp.local";

QString text(const std::string &bytes)
{
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

QHostAddress plainIpv4(const QHostAddress &address)
{
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    return isV4 ? QHostAddress(v4) : address;
}

QString txtValue(const QList<std::pair<QString, QString>> &txt, const QString &key)
{
    for (const auto &[k, v] : txt) {
        if (k == key)
            return v;
    }
    return {};
}

} // namespace

ChromecastDiscoveryProvider::Options ChromecastDiscoveryProvider::defaultOptions()
{
    Options o;
    o.group = QHostAddress(QStringLiteral("224.0.0.251"));
    o.port = 5353;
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
    m_order.clear();
    m_instances.clear();
    m_hosts.clear();
    m_devices.clear();
    m_queriesDone = 0;
    m_anyQuerySent = false;
    if (!openSocket())
        return;
    m_resendTimer = Clock::instance().createTimer(this);
    m_resendTimer->setSingleShot(true);
    connect(m_resendTimer, &ClockTimer::timeout, this, [this] {
        sendQuery();
        scheduleNextQuery();
    });
    sendQuery();
    scheduleNextQuery();
}

void ChromecastDiscoveryProvider::stop()
{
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
    m_interfaces = multicastInterfaces();

    bool listening = false;
    // Other responders and browsers on this computer usually hold the port
    // too; sharing it lets every one of them hear the multicast answers.
    if (socket->bind(QHostAddress::AnyIPv4, m_options.port,
                     QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint)) {
        bool joined = false;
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
            const QString reason = socket->errorString();
            delete socket;
            qCWarning(lcChromecast) << "mDNS: cannot open a socket:" << reason;
            failLater(QStringLiteral("Nao foi possivel abrir o socket mDNS: %1").arg(reason));
            return false;
        }
        m_unicastResponses = true;
    }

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
        sent = m_socket->writeDatagram(bytes, m_options.group, m_options.port) == bytes.size() || sent;
    }
    if (m_interfaces.isEmpty())
        sent = m_socket->writeDatagram(bytes, m_options.group, m_options.port) == bytes.size();
    if (!sent)
        qCInfo(lcChromecast) << "mDNS: query not sent:" << m_socket->errorString();
    m_anyQuerySent = m_anyQuerySent || sent;
    ++m_queriesDone;
}

void ChromecastDiscoveryProvider::scheduleNextQuery()
{
    if (!m_socket || !m_resendTimer)
        return;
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
    QPointer<ChromecastDiscoveryProvider> guard(this);
    while (guard && m_socket && m_socket->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = m_socket->receiveDatagram(
            static_cast<qint64>(mdns::maxMessageSize));
        if (!datagram.isValid())
            break;
        handleDatagram(datagram);
    }
}

ChromecastDiscoveryProvider::Instance *ChromecastDiscoveryProvider::instanceFor(const QString &fullName,
                                                                                const QHostAddress &sender)
{
    const QString key = fullName.toLower();
    auto it = m_instances.find(key);
    if (it == m_instances.end()) {
        if (m_instances.size() >= maxInstances)
            return nullptr;
        Instance instance;
        instance.fullName = fullName;
        it = m_instances.insert(key, instance);
        m_order.append(key);
    }
    it->sender = sender;
    return &*it;
}

void ChromecastDiscoveryProvider::handleDatagram(const QNetworkDatagram &datagram)
{
    const QByteArray &data = datagram.data();
    const auto message = mdns::parseMessage(std::span<const std::uint8_t>(
        reinterpret_cast<const std::uint8_t *>(data.constData()), static_cast<std::size_t>(data.size())));
    // Queries (our own come back over the loopback) carry nothing to learn.
    if (!message || !message->isResponse())
        return;
    const QHostAddress sender = plainIpv4(datagram.senderAddress());

    for (const mdns::Record &record : message->records) {
        if (record.rclass != mdns::classIn)
            continue;
        switch (record.type) {
        case mdns::typePtr:
            if (mdns::sameName(record.name, service) && mdns::isUnder(record.ptrTarget, service)
                && !mdns::sameName(record.ptrTarget, service))
                instanceFor(text(record.ptrTarget), sender);
            break;
        case mdns::typeSrv:
            if (mdns::isUnder(record.name, service) && !mdns::sameName(record.name, service)) {
                if (Instance *instance = instanceFor(text(record.name), sender)) {
                    instance->srvTarget = text(record.srv.target);
                    instance->port = record.srv.port;
                }
            }
            break;
        case mdns::typeTxt:
            if (mdns::isUnder(record.name, service) && !mdns::sameName(record.name, service)) {
                if (Instance *instance = instanceFor(text(record.name), sender)) {
                    instance->txt.clear();
                    for (const auto &[k, v] : mdns::txtAttributes(record.txt))
                        instance->txt.append({text(k), text(v)});
                }
            }
            break;
        case mdns::typeA: {
            const QString host = text(record.name).toLower();
            if (m_hosts.contains(host) || m_hosts.size() < maxHosts)
                m_hosts.insert(host, QHostAddress(record.ipv4));
            break;
        }
        default: break;
        }
    }
    publish();
}

void ChromecastDiscoveryProvider::publish()
{
    const int suffix = static_cast<int>(sizeof(service) - 1) + 1; // "." + service
    QList<CastDevice> devices;
    devices.reserve(m_order.size());
    for (const QString &key : std::as_const(m_order)) {
        const Instance &instance = m_instances[key];
        const QString label = instance.fullName.left(instance.fullName.size() - suffix);
        QHostAddress address = m_hosts.value(instance.srvTarget.toLower());
        if (address.isNull())
            address = instance.sender;
        if (address.isNull())
            continue;

        CastDevice device;
        const QString id = txtValue(instance.txt, QStringLiteral("id"));
        const QString name = txtValue(instance.txt, QStringLiteral("fn"));
        device.id = id.isEmpty() ? label : id;
        device.name = name.isEmpty() ? label : name;
        device.protocol = CastProtocol::chromecast;
        device.address = address.toString();
        device.port = instance.port != 0 ? instance.port : defaultReceiverPort;
        device.metadata.insert(QStringLiteral("instanceName"), instance.fullName);
        if (!instance.srvTarget.isEmpty())
            device.metadata.insert(QStringLiteral("host"), instance.srvTarget);
        const QString model = txtValue(instance.txt, QStringLiteral("md"));
        if (!model.isEmpty())
            device.metadata.insert(QStringLiteral("model"), model);
        devices.append(device);
    }
    if (devices == m_devices)
        return;
    m_devices = devices;
    Q_EMIT devicesChanged(m_devices);
}

} // namespace telvora::cast
