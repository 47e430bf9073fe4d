#include "platform/cast/chromecast/ChromecastReceiverTable.h"

#include "platform/cast/CastAddress.h"

#include <algorithm>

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

// The key of the entry heard from least recently (the earliest found among
// equals).
template<typename Map>
typename Map::key_type stalest(const Map &map)
{
    auto best = map.cbegin();
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        if (it->heardMs < best->heardMs || (it->heardMs == best->heardMs && it->order < best->order))
            best = it;
    }
    return best.key();
}

} // namespace

void ChromecastReceiverTable::clear()
{
    m_instances.clear();
    m_hosts.clear();
}

ChromecastReceiverTable::Instance *ChromecastReceiverTable::instanceFor(const QString &fullName,
                                                                        const QHostAddress &sender,
                                                                        qint64 nowMs)
{
    const QString key = fullName.toLower();
    auto it = m_instances.find(key);
    if (it == m_instances.end()) {
        if (m_instances.size() >= maxInstances)
            m_instances.remove(stalest(m_instances));
        Instance instance;
        instance.fullName = fullName;
        instance.order = m_nextOrder++;
        it = m_instances.insert(key, instance);
    }
    it->sender = sender;
    it->heardMs = nowMs;
    return &*it;
}

void ChromecastReceiverTable::addHost(const QString &name, const QHostAddress &sender,
                                      const QHostAddress &address, qint64 nowMs)
{
    const auto key = std::make_pair(name.toLower(), sender.toString());
    auto it = m_hosts.find(key);
    if (it == m_hosts.end()) {
        if (m_hosts.size() >= maxHosts)
            m_hosts.remove(stalest(m_hosts));
        it = m_hosts.insert(key, Host{address, nowMs, m_nextOrder++});
        return;
    }
    it->address = address;
    it->heardMs = nowMs;
}

void ChromecastReceiverTable::add(const mdns::Message &message, const QHostAddress &from, qint64 nowMs)
{
    // Queries (our own come back over the loopback) carry nothing to learn.
    if (!message.isResponse())
        return;
    const QHostAddress sender = plainIpv4(from);

    for (const mdns::Record &record : message.records) {
        if (record.rclass != mdns::classIn)
            continue;
        switch (record.type) {
        case mdns::typePtr:
            if (mdns::sameName(record.name, service) && mdns::isUnder(record.ptrTarget, service)
                && !mdns::sameName(record.ptrTarget, service))
                instanceFor(text(record.ptrTarget), sender, nowMs);
            break;
        case mdns::typeSrv:
            if (mdns::isUnder(record.name, service) && !mdns::sameName(record.name, service)) {
                Instance *instance = instanceFor(text(record.name), sender, nowMs);
                instance->srvTarget = text(record.srv.target);
                instance->port = record.srv.port;
                instance->srvSender = sender;
            }
            break;
        case mdns::typeTxt:
            if (mdns::isUnder(record.name, service) && !mdns::sameName(record.name, service)) {
                Instance *instance = instanceFor(text(record.name), sender, nowMs);
                instance->txt.clear();
                for (const auto &[k, v] : mdns::txtAttributes(record.txt))
                    instance->txt.append({text(k), text(v)});
            }
            break;
        case mdns::typeA: {
            // Kept per sender: whether it counts is known only once the SRV
            // naming this host shows who answers for it.
            const QHostAddress address(record.ipv4);
            if (isUsableDeviceAddress(address))
                addHost(text(record.name), sender, address, nowMs);
            break;
        }
        default: break;
        }
    }
}

QList<CastDevice> ChromecastReceiverTable::devices() const
{
    QList<const Instance *> found;
    found.reserve(m_instances.size());
    for (const Instance &instance : m_instances)
        found.append(&instance);
    std::sort(found.begin(), found.end(),
              [](const Instance *a, const Instance *b) { return a->order < b->order; });

    const int suffix = static_cast<int>(sizeof(service) - 1) + 1; // "." + service
    QList<CastDevice> devices;
    devices.reserve(found.size());
    for (const Instance *instance : std::as_const(found)) {
        const QString label = instance->fullName.left(instance->fullName.size() - suffix);
        QHostAddress address;
        if (!instance->srvSender.isNull()) {
            const auto host = m_hosts.constFind(
                std::make_pair(instance->srvTarget.toLower(), instance->srvSender.toString()));
            address = host != m_hosts.cend() ? host->address : instance->srvSender;
        } else {
            address = instance->sender;
        }
        if (!isUsableDeviceAddress(address))
            continue;

        CastDevice device;
        const QString id = txtValue(instance->txt, QStringLiteral("id"));
        const QString name = txtValue(instance->txt, QStringLiteral("fn"));
        device.id = id.isEmpty() ? label : id;
        device.name = name.isEmpty() ? label : name;
        device.protocol = CastProtocol::chromecast;
        device.address = address.toString();
        device.port = instance->port != 0 ? instance->port : defaultReceiverPort;
        device.metadata.insert(QStringLiteral("instanceName"), instance->fullName);
        if (!instance->srvTarget.isEmpty())
            device.metadata.insert(QStringLiteral("host"), instance->srvTarget);
        const QString model = txtValue(instance->txt, QStringLiteral("md"));
        if (!model.isEmpty())
            device.metadata.insert(QStringLiteral("model"), model);
        devices.append(device);
    }
    return devices;
}

} // namespace telvora::cast
