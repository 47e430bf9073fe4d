/*
 * Folds mDNS answers into two hash tables, one of service instances and one of host addresses, and
 * builds the device list from them on request. Accepted records go from add() through
 * instanceFor() or addHost(), which create, refresh or evict entries, while mayDescribe() decides
 * whether a sender may change what is known. Nothing is joined at that point, since SRV, TXT and A
 * records may come in any order and in separate packets; devices() does the joining. Both sides
 * share one growing order counter and the time of the latest answer, which settle ties and
 * ownership.
 */
#include "platform/cast/chromecast/ChromecastReceiverTable.h"

#include "platform/cast/CastAddress.h"
#include "platform/cast/chromecast/ChromecastLog.h"

#include <algorithm>
#include <tuple>

namespace telvora::cast {

namespace {

constexpr char service[] = "_googlecast._tcp.local";

QString text(const std::string &bytes)
{
    // The size is passed along, so a zero byte inside a TXT value does not cut the text short;
    // bytes that are not valid UTF-8 become replacement characters.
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
    // The map must not be empty, as best is dereferenced at once; both callers ask only when a
    // table is full. The order number breaks ties between entries heard in the same millisecond.
    auto best = map.cbegin();
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        if (it->heardMs < best->heardMs || (it->heardMs == best->heardMs && it->order < best->order))
            best = it;
    }
    return best.key();
}

constexpr qint64 msPerSecond = 1000;

// The device id a receiver gives (its TXT "id"), else its instance label.
QString deviceIdOf(const QString &fullName, const QList<std::pair<QString, QString>> &txt)
{
    const QString id = txtValue(txt, QStringLiteral("id"));
    // sizeof counts the closing zero byte, so 23 - 1 + 1 gives 23 characters to cut:
    // "Living-1._googlecast._tcp.local" has 31 and leaves "Living-1".
    const qsizetype suffix = qsizetype(sizeof(service) - 1) + 1; // "." + service
    return id.isEmpty() ? fullName.left(fullName.size() - suffix) : id;
}

} // namespace

bool ChromecastReceiverTable::Instance::isHeldByAnother(const QHostAddress &host, qint64 nowMs) const
{
    // The record is live only strictly before its expiry time, so one with a TTL of zero holds
    // nothing against other hosts.
    return !srvSender.isNull() && srvSender != host && nowMs < srvExpiresMs;
}

void ChromecastReceiverTable::clear()
{
    m_instances.clear();
    m_hosts.clear();
    m_listedAt.clear();
}

bool ChromecastReceiverTable::mayDescribe(Instance &instance, const QHostAddress &sender, qint64 nowMs)
{
    if (!instance.isHeldByAnother(sender, nowMs))
        return true;
    // Remembering the sender keeps a host that repeats its answers from filling the log. Two
    // rivals that alternate are logged again each time, as only the last one is kept.
    if (instance.ignoredSender != sender) {
        instance.ignoredSender = sender;
        qCWarning(lcChromecast).noquote() << "receiver" << deviceIdOf(instance.fullName, instance.txt)
                                          << "described by" << sender.toString() << "while"
                                          << instance.srvSender.toString() << "still answers for it; ignored";
    }
    return false;
}

ChromecastReceiverTable::Instance *ChromecastReceiverTable::instanceFor(const QString &fullName,
                                                                        const QHostAddress &sender,
                                                                        qint64 nowMs)
{
    // DNS names ignore case, so the lower-case form is the key while fullName keeps the spelling
    // first heard.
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
    // The pointer is into the hash and holds only until the next insertion or removal, so add()
    // fetches it anew for each record.
    return &*it;
}

void ChromecastReceiverTable::addHost(const QString &name, const QHostAddress &sender,
                                      const QHostAddress &address, qint64 nowMs)
{
    // With the sender in the key, two hosts announcing the same name get separate entries and
    // neither overwrites the other's address.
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
    // Kept from going backwards; devices() judges expiry by this time, so its result depends only
    // on the answers heard.
    m_nowMs = std::max(m_nowMs, nowMs);

    for (const mdns::Record &record : message.records) {
        if (record.rclass != mdns::classIn)
            continue;
        switch (record.type) {
        case mdns::typePtr:
            // A PTR record only makes the instance known; its address is taken from the packet's
            // sender until an SRV record arrives.
            if (mdns::sameName(record.name, service) && mdns::isUnder(record.ptrTarget, service)
                && !mdns::sameName(record.ptrTarget, service))
                instanceFor(text(record.ptrTarget), sender, nowMs);
            break;
        case mdns::typeSrv:
            if (mdns::isUnder(record.name, service) && !mdns::sameName(record.name, service)) {
                Instance *instance = instanceFor(text(record.name), sender, nowMs);
                if (!mayDescribe(*instance, sender, nowMs))
                    break;
                // Reached with a different sender only for the first SRV record or after the old
                // owner's has expired. A renewal by the same host keeps ownedSince, and so its
                // rank in devices().
                if (instance->srvSender != sender) {
                    if (!instance->srvSender.isNull())
                        qCInfo(lcChromecast).noquote()
                            << "receiver" << deviceIdOf(instance->fullName, instance->txt)
                            << "now answered for by" << sender.toString() << "instead of"
                            << instance->srvSender.toString() << "(its record expired)";
                    instance->ownedSince = m_nextOrder++;
                    // What another host said about it describes some other device.
                    if (instance->txtSender != sender)
                        instance->txt.clear();
                }
                instance->srvTarget = text(record.srv.target);
                instance->port = record.srv.port;
                instance->srvSender = sender;
                // A TTL of 120 heard at 5000 ms gives 125000. Widening before the multiplication
                // keeps a large TTL from overflowing 32 bits.
                instance->srvExpiresMs = nowMs + qint64(record.ttl) * msPerSecond;
                instance->ignoredSender.clear();
            }
            break;
        case mdns::typeTxt:
            if (mdns::isUnder(record.name, service) && !mdns::sameName(record.name, service)) {
                Instance *instance = instanceFor(text(record.name), sender, nowMs);
                if (!mayDescribe(*instance, sender, nowMs))
                    break;
                instance->txt.clear();
                instance->txtSender = sender;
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
    // Hash iteration order is arbitrary; sorting gives a stable list and makes the choice of
    // holder below repeatable.
    std::sort(found.begin(), found.end(),
              [](const Instance *a, const Instance *b) { return a->order < b->order; });

    const int suffix = static_cast<int>(sizeof(service) - 1) + 1; // "." + service
    const auto deviceId = [](const Instance &instance) {
        return deviceIdOf(instance.fullName, instance.txt);
    };
    // Of receivers that claim the same device id, the one whose host holds
    // it: a live SRV record before an expired one, then the first owned.
    const auto holdsBetter = [this](const Instance *a, const Instance *b) {
        // Smaller tuples win, compared field by field. A live owner with ownedSince 9 beats an
        // expired one with 4, and an expired owner still beats an instance that never had an SRV
        // record.
        const auto rank = [this](const Instance *i) {
            const bool live = !i->srvSender.isNull() && m_nowMs < i->srvExpiresMs;
            return std::make_tuple(live ? 0 : 1, i->srvSender.isNull() ? 1 : 0,
                                   i->srvSender.isNull() ? i->order : i->ownedSince, i->order);
        };
        return rank(a) < rank(b);
    };
    QHash<QString, const Instance *> holder;
    for (const Instance *instance : std::as_const(found)) {
        const QString id = deviceId(*instance);
        auto it = holder.find(id);
        if (it == holder.end())
            holder.insert(id, instance);
        else if (holdsBetter(instance, *it))
            *it = instance;
    }

    QList<CastDevice> devices;
    devices.reserve(found.size());
    for (const Instance *instance : std::as_const(found)) {
        if (holder.value(deviceId(*instance)) != instance)
            continue;
        const QString label = instance->fullName.left(instance->fullName.size() - suffix);
        QHostAddress address;
        if (!instance->srvSender.isNull()) {
            const auto host = m_hosts.constFind(
                std::make_pair(instance->srvTarget.toLower(), instance->srvSender.toString()));
            // Without a matching A record the SRV sender stands in, since it is the host that
            // answered for the receiver.
            address = host != m_hosts.cend() ? host->address : instance->srvSender;
        } else {
            address = instance->sender;
        }
        if (!isUsableDeviceAddress(address))
            continue;

        CastDevice device;
        const QString name = txtValue(instance->txt, QStringLiteral("fn"));
        device.id = deviceId(*instance);
        device.name = name.isEmpty() ? label : name;
        device.protocol = CastProtocol::chromecast;
        device.address = address.toString();
        // Another receiver that claims this id took over from an expired one.
        const auto listed = m_listedAt.find(device.id);
        if (listed == m_listedAt.end()) {
            m_listedAt.insert(device.id, {instance->fullName, device.address});
        } else if (listed->first != instance->fullName) {
            qCInfo(lcChromecast).noquote()
                << "receiver" << device.id << "now at" << device.address << "(" << instance->fullName
                << ") instead of" << listed->second << "(" << listed->first << ")";
            *listed = {instance->fullName, device.address};
        }
        // Port 0 covers both a missing SRV record and one that names no port.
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
