#pragma once

#include "platform/cast/CastTypes.h"
#include "platform/cast/chromecast/MdnsMessage.h"

#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QString>

#include <utility>

namespace telvora::cast {

// What one scan has heard about Chromecast receivers: the PTR, SRV, TXT and A
// records of every mDNS answer, joined across packets, and the devices they
// describe. A host's address is taken only from the host that answered with
// the SRV record naming it (the sender of that packet), so no other host can
// point a receiver elsewhere; a receiver whose address is loopback,
// unspecified, link-local or multicast is not listed.
// The first host to answer with a receiver's SRV record keeps it while that
// record lives (its TTL, renewed by each answer of the same host): another
// host's SRV and TXT records for it are ignored until then, and so is another
// receiver that claims the same device id. Once the record has expired, a
// new host may take the receiver over; the change is logged. Both tables are
// bounded: when one is full, the entry heard from least recently makes room.
// Plain value; not thread-safe.
class ChromecastReceiverTable
{
public:
    static constexpr int maxInstances = 64;
    static constexpr int maxHosts = 128;
    static constexpr quint16 defaultReceiverPort = 8009;

    void clear();
    // Takes the records of one answer that came from `sender` at `nowMs` (on
    // the program's clock). Queries carry nothing and are ignored.
    void add(const mdns::Message &message, const QHostAddress &sender, qint64 nowMs);
    // The receivers found so far, in order of discovery.
    QList<CastDevice> devices() const;
    int instanceCount() const { return int(m_instances.size()); }

private:
    struct Instance {
        QString fullName;  // "<instance>._googlecast._tcp.local"
        QString srvTarget; // host name the SRV record names
        quint16 port = 0;
        QList<std::pair<QString, QString>> txt;
        QHostAddress txtSender;     // source of the TXT record kept
        QHostAddress sender;        // source of the latest packet about it
        QHostAddress srvSender;     // source of its SRV record; null before one
        qint64 srvExpiresMs = 0;    // when that SRV record's lifetime ends
        QHostAddress ignoredSender; // the last other host whose records were ignored (logged once)
        qint64 heardMs = 0;
        quint64 order = 0;      // discovery order
        quint64 ownedSince = 0; // order of the SRV that made srvSender its owner

        // Another host answered with its SRV record, which still lives.
        bool isHeldByAnother(const QHostAddress &host, qint64 nowMs) const;
    };
    struct Host {
        QHostAddress address;
        qint64 heardMs = 0;
        quint64 order = 0;
    };

    Instance *instanceFor(const QString &fullName, const QHostAddress &sender, qint64 nowMs);
    // False (logged once per host) when another host still owns `instance`.
    bool mayDescribe(Instance &instance, const QHostAddress &sender, qint64 nowMs);
    void addHost(const QString &name, const QHostAddress &sender, const QHostAddress &address, qint64 nowMs);

    QHash<QString, Instance> m_instances; // by lower-case full name
    // A records by lower-case host name and the address of the host that sent them.
    QHash<std::pair<QString, QString>, Host> m_hosts;
    quint64 m_nextOrder = 0;
    qint64 m_nowMs = 0; // time of the latest answer
    // The receiver (full name, address) each device id was last listed with,
    // to log a change of holder.
    mutable QHash<QString, std::pair<QString, QString>> m_listedAt;
};

} // namespace telvora::cast
