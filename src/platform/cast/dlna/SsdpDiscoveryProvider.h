#pragma once

#include "platform/cast/CastTypes.h"
#include "platform/cast/HttpExchange.h"

#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QSet>

#include <QCoroTask>

#include <chrono>

class QUdpSocket;

namespace telvora {
class ClockTimer;
}

namespace telvora::cast::dlna {

// Finds DLNA/UPnP media renderers: an SSDP M-SEARCH from every interface that
// can multicast (or the default one), then an HTTP fetch of each answering
// renderer's device description. A renderer is listed only when its
// description and its AVTransport addresses are on the IP address it answered
// from; anything pointing elsewhere is dropped, so no renderer can make the
// client send requests to another host. A location whose description gives
// no renderer (the fetch failed, the document is unusable or points
// elsewhere) may be fetched again on a later answer. When `maxDevices` are
// listed, a new renderer takes the place of the one whose answers stopped
// longest ago. Lives on the UI thread; stop() or destruction abandons fetches
// in flight.
class SsdpDiscoveryProvider final : public DiscoveryProvider
{
    Q_OBJECT
public:
    struct Options {
        QHostAddress group{QStringLiteral("239.255.255.250")};
        quint16 port = 1900;
        int mx = 2;
        // Datagrams get lost; the search is repeated while discovery runs.
        std::chrono::milliseconds searchInterval{3000};
        HttpLimits descriptionLimits{std::chrono::milliseconds(3000), std::chrono::milliseconds(3000),
                                     std::chrono::milliseconds(3000), 16 * 1024, 256 * 1024};
        int maxDevices = 64;
        int maxConcurrentFetches = 8;
    };
    // Description locations remembered per run (fetched or being fetched).
    static constexpr int maxLocations = 256;
    // Datagrams read in one pass; the rest wait for the next turn of the
    // event loop, so a flood cannot hold the UI thread.
    static constexpr int datagramsPerPass = 64;

    explicit SsdpDiscoveryProvider(QObject *parent = nullptr);
    explicit SsdpDiscoveryProvider(Options options, QObject *parent = nullptr);
    ~SsdpDiscoveryProvider() override;

    void start() override;
    void stop() override;

    bool isRunning() const { return m_running; }
    QList<CastDevice> devices() const;
    // Description fetches not finished yet.
    int fetchesInFlight() const { return m_fetchesInFlight; }

private:
    struct Known {
        CastDevice device;
        QString location; // the description's address, as remembered in m_locationsSeen
        qint64 heardMs = 0;
    };

    void openSockets();
    void closeSockets();
    void sendSearch();
    void readDatagrams(QUdpSocket *socket);
    void handleAnswer(const QByteArray &datagram, const QHostAddress &sender);
    QCoro::Task<void> fetchDescription(QUrl location, QHostAddress sender, quint64 generation);
    void addDevice(const CastDevice &device, const QString &location);

    Options m_options;
    bool m_running = false;
    quint64 m_generation = 0;
    QList<QUdpSocket *> m_sockets;
    ClockTimer *m_searchTimer = nullptr;
    QSet<QString> m_locationsSeen; // fetched or being fetched in this run
    int m_fetchesInFlight = 0;
    QList<Known> m_known; // in order of discovery
};

} // namespace telvora::cast::dlna
