/*
 * Merges the finds of several discovery providers into one device list and runs connections as
 * coroutines in which a newer request displaces an older one. connectTo() takes a number from
 * m_connectGeneration and gives up when that number has moved on during its waits; dispose() moves
 * it too. Providers and sessions are children of the service but are held in QPointers, as they
 * can vanish while a coroutine waits. A session sits in m_connecting until it has connected, then
 * setActive() takes it over.
 */
#include "platform/cast/CastLibraryService.h"

#include "platform/cast/CastLog.h"
#include "platform/cast/dlna/DlnaSession.h"

#include <QSet>

namespace telvora::cast {

CastLibraryService::CastLibraryService(QList<DiscoveryProvider *> providers, QObject *parent)
    : QObject(parent)
    , m_dlnaFactory([](const CastDevice &device, QObject *owner) -> CastSession * {
        return new dlna::DlnaSession(device, owner);
    })
{
    for (DiscoveryProvider *provider : providers)
        addProvider(provider);
}

CastLibraryService::~CastLibraryService()
{
    // Providers and sessions are children and go with this object; nothing
    // may reach the signals of a half-destroyed service.
    for (const ProviderEntry &entry : std::as_const(m_providers)) {
        if (entry.provider)
            QObject::disconnect(entry.provider, nullptr, this, nullptr);
    }
    if (m_active)
        QObject::disconnect(m_active, nullptr, this, nullptr);
}

void CastLibraryService::addProvider(DiscoveryProvider *provider)
{
    if (!provider)
        return;
    provider->setParent(this);
    m_providers.append({provider, {}, false});
    // A report replaces the provider's whole list and is stored even while no discovery runs; only
    // the signal is held back then.
    connect(provider, &DiscoveryProvider::devicesChanged, this,
            [this, provider](const QList<CastDevice> &devices) {
                for (ProviderEntry &entry : m_providers) {
                    if (entry.provider == provider)
                        entry.devices = devices;
                }
                if (m_discovering)
                    Q_EMIT devicesChanged(merged());
            });
    connect(provider, &DiscoveryProvider::failed, this, [this, provider](const QString &reason) {
        qCInfo(lcCast) << "discovery provider failed:" << reason;
        // The flag just set counts too: with two providers the first failure leaves this false,
        // the second makes it true and passes on its own reason.
        bool allFailed = true;
        for (ProviderEntry &entry : m_providers) {
            if (entry.provider == provider)
                entry.failed = true;
            allFailed = allFailed && entry.failed;
        }
        if (m_discovering && allFailed)
            Q_EMIT discoveryFailed(reason);
    });
    // A provider added during a running discovery joins it at once.
    if (m_discovering)
        provider->start();
}

QList<DiscoveryProvider *> CastLibraryService::providers() const
{
    QList<DiscoveryProvider *> out;
    for (const ProviderEntry &entry : m_providers) {
        if (entry.provider)
            out.append(entry.provider);
    }
    return out;
}

void CastLibraryService::setChromecastSessionFactory(SessionFactory factory)
{
    m_chromecastFactory = std::move(factory);
}

void CastLibraryService::setDlnaSessionFactory(SessionFactory factory)
{
    m_dlnaFactory = std::move(factory);
}

// The first provider to list an id supplies the entry: x, y from one and y, z from the next give
// x, y, z with the first one's y.
QList<CastDevice> CastLibraryService::merged() const
{
    QList<CastDevice> out;
    QSet<QString> ids;
    for (const ProviderEntry &entry : m_providers) {
        for (const CastDevice &device : entry.devices) {
            if (ids.contains(device.id))
                continue;
            ids.insert(device.id);
            out.append(device);
        }
    }
    return out;
}

void CastLibraryService::startDiscovery()
{
    if (m_disposed || m_discovering)
        return;
    // Set before any start(), because a provider may report from inside it and the handlers drop
    // signals while this is false. It stays true after a failure, so a new attempt needs
    // stopDiscovery() first.
    m_discovering = true;
    for (ProviderEntry &entry : m_providers) {
        entry.devices.clear();
        entry.failed = false;
    }
    if (m_providers.isEmpty()) {
        Q_EMIT discoveryFailed(QStringLiteral("Nenhum meio de descoberta disponivel"));
        return;
    }
    // Copy: a provider that fails at once may make a listener stop discovery.
    const QList<DiscoveryProvider *> all = providers();
    for (DiscoveryProvider *provider : all) {
        if (m_discovering && provider)
            provider->start();
    }
}

void CastLibraryService::stopDiscovery()
{
    if (!m_discovering)
        return;
    // Cleared before the providers stop, so that a list sent while stopping is not passed on.
    m_discovering = false;
    const QList<DiscoveryProvider *> all = providers();
    for (DiscoveryProvider *provider : all)
        provider->stop();
    Q_EMIT discoveryStopped();
}

CastSession *CastLibraryService::createSession(const CastDevice &device)
{
    CastSession *session = nullptr;
    switch (device.protocol) {
    case CastProtocol::dlna: session = m_dlnaFactory ? m_dlnaFactory(device, this) : nullptr; break;
    case CastProtocol::airplay: throw CastError(QStringLiteral("AirPlay nao suportado"));
    case CastProtocol::chromecast:
        session = m_chromecastFactory ? m_chromecastFactory(device, this) : nullptr;
        break;
    }
    // An unset factory and one that returns nullptr end in the same error.
    if (!session)
        throw CastError(QStringLiteral("Receptor nao suportado"));
    session->setParent(this);
    return session;
}

void CastLibraryService::setActive(CastSession *session)
{
    if (m_active == session)
        return;
    if (m_active)
        QObject::disconnect(m_active, nullptr, this, nullptr);
    // Assigned before the signal below, so that listeners calling activeSession() see the new
    // value.
    m_active = session;
    if (session) {
        connect(session, &CastSession::stateChanged, this, [this, session](SessionState state) {
            if (state != SessionState::disconnected || m_active != session)
                return;
            // The receiver ended the session; it is no longer the active one.
            setActive(nullptr);
            // Not deleted directly: the session is still emitting the signal that runs this.
            session->deleteLater();
        });
    }
    Q_EMIT activeSessionChanged(session);
}

// Static, with the session in a QPointer: the wait may outlast both the service and the session,
// so no member is touched afterwards.
QCoro::Task<void> CastLibraryService::endSession(QPointer<CastSession> session)
{
    if (!session)
        co_return;
    try {
        co_await session->disconnectFromDevice();
    } catch (...) {
        // disconnectFromDevice() does not throw; a session that does is ended anyway.
    }
    if (session)
        session->deleteLater();
}

QCoro::Task<CastSession *> CastLibraryService::connectTo(CastDevice device)
{
    if (m_disposed)
        throw CastError(QStringLiteral("Servico de cast encerrado"));
    // After a co_await the service may be gone; self has to be tested before any member is used.
    QPointer<CastLibraryService> self(this);
    const quint64 generation = ++m_connectGeneration;
    const CastError superseded(QStringLiteral("Conexao substituida por outra"));

    // A connect still in flight loses to this one; the session held so far ends first.
    if (QPointer<CastSession> pending = std::exchange(m_connecting, nullptr))
        co_await endSession(pending);
    if (!self)
        throw superseded;
    co_await disconnectActive();
    if (!self || generation != m_connectGeneration || m_disposed)
        throw superseded;

    QPointer<CastSession> session = createSession(device);
    // Recorded before the wait, so that a newer connectTo() or dispose() can find this session and
    // end it.
    m_connecting = session;
    try {
        co_await session->connectToDevice();
    } catch (...) {
        // A newer connect may have put its own session here, which must stay.
        if (self && m_connecting == session)
            m_connecting = nullptr;
        if (session)
            session->deleteLater();
        throw;
    }
    if (!self || !session)
        throw superseded;
    // Connected, but too late: the session is disconnected properly and does not become the active
    // one.
    if (generation != m_connectGeneration || m_disposed || m_connecting != session) {
        co_await endSession(session);
        throw superseded;
    }
    m_connecting = nullptr;
    setActive(session);
    co_return session.data();
}

QCoro::Task<void> CastLibraryService::disconnectActive()
{
    QPointer<CastSession> session = m_active;
    if (!session)
        co_return;
    // Done before the wait: it drops the stateChanged handler, so the coming `disconnected` is not
    // taken for a receiver that left, and activeSessionChanged is emitted once.
    setActive(nullptr);
    co_await endSession(session);
}

QCoro::Task<void> CastLibraryService::dispose()
{
    // Both are set before the first wait: the flag refuses new connects, the new number makes a
    // connect in flight throw when it resumes.
    m_disposed = true;
    ++m_connectGeneration;
    stopDiscovery();
    QPointer<CastLibraryService> self(this);
    if (QPointer<CastSession> pending = std::exchange(m_connecting, nullptr))
        co_await endSession(pending);
    if (!self)
        co_return;
    co_await disconnectActive();
}

} // namespace telvora::cast
