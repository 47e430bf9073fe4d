#pragma once

#include "platform/cast/CastTypes.h"

#include <QList>
#include <QObject>
#include <QPointer>

#include <QCoroTask>

#include <functional>

namespace telvora::cast {

// The casting library's front: one discovery over several providers and one
// active session at a time.
//
// Discovery: startDiscovery() starts every provider; devicesChanged carries
// the complete merged list (providers in the order given, a device id listed
// once) on every change. discoveryFailed is emitted only when every provider
// has failed; discoveryStopped when stopDiscovery() ends a running discovery.
//
// Sessions: a DLNA device gets a DLNA session, an AirPlay device none (a
// CastError), any other device a session from the Chromecast factory.
// connectTo() first disconnects the session held so far; the new session
// becomes the active one only once it has connected. A session that ends by
// itself (receiver gone) stops being the active one. The service owns its
// providers and sessions; dispose() stops discovery and disconnects.
class CastLibraryService : public QObject
{
    Q_OBJECT
public:
    // Builds a session for `device`, owned by `parent`; nullptr when this kind
    // of device cannot be served.
    using SessionFactory = std::function<CastSession *(const CastDevice &device, QObject *parent)>;

    // Takes ownership of the providers.
    explicit CastLibraryService(QList<DiscoveryProvider *> providers = {}, QObject *parent = nullptr);
    ~CastLibraryService() override;

    void addProvider(DiscoveryProvider *provider);
    QList<DiscoveryProvider *> providers() const;
    // Sessions for devices that are neither DLNA nor AirPlay.
    void setChromecastSessionFactory(SessionFactory factory);
    // Replaces the built-in DLNA session (tests).
    void setDlnaSessionFactory(SessionFactory factory);

    void startDiscovery();
    void stopDiscovery();
    bool isDiscovering() const { return m_discovering; }
    QList<CastDevice> devices() const { return merged(); }

    // Throws CastError. The returned session stays owned by this service.
    QCoro::Task<CastSession *> connectTo(CastDevice device);
    CastSession *activeSession() const { return m_active; }
    // Ends the active session, if any, and waits for that. Never throws.
    QCoro::Task<void> disconnectActive();
    // Stops discovery and disconnects; later connects fail.
    QCoro::Task<void> dispose();
    bool isDisposed() const { return m_disposed; }

Q_SIGNALS:
    void devicesChanged(const QList<telvora::cast::CastDevice> &devices);
    void discoveryFailed(const QString &reason);
    void discoveryStopped();
    void activeSessionChanged(telvora::cast::CastSession *session);

private:
    struct ProviderEntry {
        QPointer<DiscoveryProvider> provider;
        QList<CastDevice> devices;
        bool failed = false;
    };

    QList<CastDevice> merged() const;
    CastSession *createSession(const CastDevice &device);
    void setActive(CastSession *session);
    static QCoro::Task<void> endSession(QPointer<CastSession> session);

    QList<ProviderEntry> m_providers;
    SessionFactory m_chromecastFactory;
    SessionFactory m_dlnaFactory;
    bool m_discovering = false;
    bool m_disposed = false;
    quint64 m_connectGeneration = 0;
    QPointer<CastSession> m_active;
    QPointer<CastSession> m_connecting;
};

} // namespace telvora::cast
