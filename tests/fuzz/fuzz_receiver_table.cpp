// The Chromecast receiver table over a scan: a run of mDNS answers from a few
// senders on the LAN (some of them addresses no receiver may have), joined as
// the discovery joins them. The tables keep their bounds, and every receiver
// listed has a usable address that came either from a host that told about
// it or from the A records of a host that sent its SRV record.
//
// Input: packets one after another, each a byte that picks the sender (low
// three bits) and how long after the previous packet it came (high bits, in
// seconds), two bytes of length (big-endian), then the datagram.

#include "FuzzSupport.h"

#include "platform/cast/CastAddress.h"
#include "platform/cast/chromecast/ChromecastReceiverTable.h"
#include "platform/cast/chromecast/MdnsMessage.h"

#include <QHash>
#include <QSet>

#include <algorithm>

#include <span>

using namespace telvora::cast;

namespace {

constexpr char service[] = "_googlecast._tcp.local";

const QHostAddress &sender(int index)
{
    static const QHostAddress senders[] = {
        QHostAddress(QStringLiteral("192.168.1.20")), QHostAddress(QStringLiteral("192.168.1.21")),
        QHostAddress(QStringLiteral("10.0.0.5")),     QHostAddress(QStringLiteral("::ffff:192.168.1.22")),
        QHostAddress(QStringLiteral("2001:db8::5")),  QHostAddress(QStringLiteral("fe80::1")),
        QHostAddress(QStringLiteral("127.0.0.1")),    QHostAddress(QStringLiteral("0.0.0.0")),
    };
    return senders[index & 7];
}

// An address as the table compares it: IPv4 mapped into IPv6 is IPv4.
QString plain(const QHostAddress &address)
{
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    return (isV4 ? QHostAddress(v4) : address).toString();
}

QString lower(const std::string &name)
{
    return QString::fromUtf8(name.data(), qsizetype(name.size())).toLower();
}

// What the scan sent, as far as an address may come from it.
struct Heard {
    QHash<QString, QSet<QString>> toldBy;      // instance -> hosts whose packets named it
    QHash<QString, QSet<QString>> srvBy;       // instance -> hosts that sent its SRV record
    QHash<QString, QSet<QString>> addressesBy; // host -> addresses of its A records

    void take(const telvora::cast::mdns::Message &message, const QString &from)
    {
        if (!message.isResponse())
            return;
        for (const mdns::Record &r : message.records) {
            if (r.rclass != mdns::classIn)
                continue;
            if (r.type == mdns::typePtr && mdns::sameName(r.name, service))
                toldBy[lower(r.ptrTarget)].insert(from);
            if ((r.type == mdns::typeSrv || r.type == mdns::typeTxt) && mdns::isUnder(r.name, service))
                toldBy[lower(r.name)].insert(from);
            if (r.type == mdns::typeSrv)
                srvBy[lower(r.name)].insert(from);
            if (r.type == mdns::typeA)
                addressesBy[from].insert(QHostAddress(r.ipv4).toString());
        }
    }

    bool mayPointAt(const QString &instance, const QString &address) const
    {
        if (toldBy.value(instance).contains(address))
            return true;
        for (const QString &host : srvBy.value(instance)) {
            if (addressesBy.value(host).contains(address))
                return true;
        }
        return false;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    ChromecastReceiverTable table;
    Heard heard;
    qint64 nowMs = 0;
    std::size_t at = 0;
    while (at + 3 <= size) {
        const std::uint8_t head = data[at];
        const std::size_t length = std::min<std::size_t>((std::size_t(data[at + 1]) << 8) | data[at + 2],
                                                         size - at - 3);
        const std::span<const std::uint8_t> datagram(data + at + 3, length);
        at += 3 + length;
        nowMs += (head >> 3) * 1000;

        const std::optional<mdns::Message> message = mdns::parseMessage(datagram);
        if (!message)
            continue;
        const QHostAddress &from = sender(head);
        table.add(*message, from, nowMs);
        heard.take(*message, plain(from));
        FUZZ_CHECK(table.instanceCount() <= ChromecastReceiverTable::maxInstances,
                   "more receivers than the limit");
    }

    const QList<CastDevice> devices = table.devices();
    FUZZ_CHECK(devices.size() <= table.instanceCount(), "more devices than receivers heard of");
    QSet<QString> instances;
    for (const CastDevice &device : devices) {
        FUZZ_CHECK(device.protocol == CastProtocol::chromecast, "a receiver of another protocol");
        FUZZ_CHECK(!device.id.isEmpty() && !device.name.isEmpty(), "a receiver without id or name");
        FUZZ_CHECK(device.port != 0, "a receiver without a port");
        const QHostAddress address(device.address);
        FUZZ_CHECK(isUsableDeviceAddress(address), "a receiver at an address no receiver may have");
        const QString instance = device.metadata.value(QStringLiteral("instanceName")).toString().toLower();
        FUZZ_CHECK(mdns::isUnder(instance.toStdString(), service),
                   "a receiver outside the Chromecast service");
        FUZZ_CHECK(!instances.contains(instance), "a receiver listed twice");
        instances.insert(instance);
        FUZZ_CHECK(heard.mayPointAt(instance, plain(address)),
                   "a receiver's address came from a host that had no say about it");
    }
    return 0;
}
