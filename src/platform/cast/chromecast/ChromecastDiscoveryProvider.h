#pragma once

#include "platform/cast/CastTypes.h"
#include "platform/cast/chromecast/ChromecastReceiverTable.h"

#include <QHostAddress>
#include <QList>
#include <QNetworkInterface>
#include <QPointer>
#include <QUdpSocket>

class QNetworkDatagram;

namespace telvora {
class ClockTimer;
}

namespace telvora::cast {

// Finds Chromecast receivers by multicast DNS: asks for the
// "_googlecast._tcp.local" service a few times with growing pauses and
// collects the PTR, SRV, TXT and A records of every answer, across packets
// (ChromecastReceiverTable has the rules). While started it emits
// devicesChanged with the complete list found so far whenever that list
// changes, and `failed` when it cannot listen at all or could not send a
// single query: at once when it does not hear the group and the first query
// could not be sent (nothing could ever answer), else after the last repeat.
// Runs on the thread that owns it; the socket and timers are its children
// and end with it or with stop().
class ChromecastDiscoveryProvider final : public DiscoveryProvider
{
    Q_OBJECT
public:
    struct Options {
        // Where queries go and where answers are heard. Tests point these at
        // a private network.
        QHostAddress group;
        quint16 port = 0;
        // Pause before each repeated query, counted from the previous one.
        QList<int> resendDelaysMs;
    };
    // 224.0.0.251 port 5353, queries at 0 s, 1 s, 3 s and 7 s.
    static Options defaultOptions();

    static constexpr quint16 defaultReceiverPort = ChromecastReceiverTable::defaultReceiverPort;
    // Instances and host addresses kept per scan; when full, the one heard
    // from least recently makes room.
    static constexpr int maxInstances = ChromecastReceiverTable::maxInstances;
    static constexpr int maxHosts = ChromecastReceiverTable::maxHosts;
    // Datagrams read in one pass; the rest wait for the next turn of the
    // event loop, so a flood cannot hold the UI thread.
    static constexpr int datagramsPerPass = 64;

    explicit ChromecastDiscoveryProvider(QObject *parent = nullptr);
    explicit ChromecastDiscoveryProvider(Options options, QObject *parent = nullptr);
    ~ChromecastDiscoveryProvider() override;

    // Starts a new scan (forgetting the previous one's devices); no-op while
    // one runs.
    void start() override;
    // Stops listening and querying; the devices found stay readable.
    void stop() override;

    bool isRunning() const { return m_socket != nullptr; }
    QList<CastDevice> devices() const { return m_devices; }
    // The local port answers arrive on while running: the multicast port, or
    // an ephemeral one (with unicast answers asked for) when that port could
    // not be shared.
    quint16 localPort() const;
    bool asksForUnicastResponses() const { return m_unicastResponses; }

    static QString serviceName();

private:
    bool openSocket();
    QList<QNetworkInterface> multicastInterfaces() const;
    void sendQuery();
    void scheduleNextQuery();
    void readDatagrams();
    void handleDatagram(const QNetworkDatagram &datagram);
    void publish();
    void failLater(const QString &reason);

    Options m_options;
    QPointer<QUdpSocket> m_socket;
    QPointer<ClockTimer> m_resendTimer;
    QList<QNetworkInterface> m_interfaces;
    bool m_unicastResponses = false;
    int m_queriesDone = 0;
    bool m_anyQuerySent = false;

    ChromecastReceiverTable m_table;
    QList<CastDevice> m_devices; // last list emitted
};

} // namespace telvora::cast
