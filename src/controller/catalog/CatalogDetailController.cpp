/*
 * Loads one title's page in two steps, first the detail and then its similar titles, and can
 * repeat that load later from a single-shot timer. loadInitial and retry go through _runLoad,
 * which settles m_detailFuture; the timer goes through _runOnDemandRefresh, which leaves that
 * future alone. Loads may overlap, so each takes a number and _writePayload drops what an older
 * one brings too late. After an await, the coroutines check that the controller still exists and
 * is not disposed before they touch its members.
 */
#include "controller/catalog/CatalogDetailController.h"

#include "core/Clock.h"
#include "service/api/ApiException.h"

#include <QPointer>

#include <algorithm>
#include <exception>
#include <utility>

namespace telvora {

CatalogDetailController::CatalogDetailController(QObject *parent)
    : CatalogDetailController(std::make_shared<CatalogService>(), parent)
{
}

CatalogDetailController::CatalogDetailController(std::shared_ptr<const CatalogService> service,
                                                 QObject *parent)
    : QObject(parent)
    , m_service(std::move(service))
    , m_detailFuture(new LoadFuture(this))
{
    m_refreshTimer = Clock::instance().createTimer(this);
    m_refreshTimer->setSingleShot(true);
    connect(m_refreshTimer, &ClockTimer::timeout, this, [this] {
        if (!m_disposed)
            _runOnDemandRefresh(); // runs on by itself
    });
}

CatalogDetailController::~CatalogDetailController() = default;

bool CatalogDetailController::isRefreshScheduled() const
{
    return m_refreshTimer->isActive();
}

void CatalogDetailController::loadInitial(QString accessToken, qint64 itemId)
{
    if (m_disposed)
        return;
    // Stored before the load starts, because _loadDetail reads both from the members, and so do
    // later refreshes and retries.
    m_accessToken = std::move(accessToken);
    m_itemId = itemId;
    _runLoad(m_detailFuture->begin()); // runs on by itself
}

void CatalogDetailController::loadInitial(const AuthSessionModel &session, qint64 itemId)
{
    loadInitial(session.accessToken, itemId);
}

void CatalogDetailController::_writePayload(quint64 load, CatalogDetailPayload payload)
{
    // Equal numbers must pass, since one load writes twice. Once load 2 has written, a late answer
    // of load 1 is dropped (1 < 2); until then load 1 may still write.
    if (load < m_payloadLoad)
        return;
    m_payloadLoad = load;
    m_payload = std::move(payload);
    Q_EMIT payloadChanged();
}

QCoro::Task<std::optional<CatalogDetailPayload>> CatalogDetailController::_loadDetail()
{
    QPointer<CatalogDetailController> self(this);
    // These copies live in the coroutine's frame: the service outlasts the awaits even if the
    // controller is destroyed, and both requests use the same token and title even if loadInitial
    // changes the members meanwhile.
    const std::shared_ptr<const CatalogService> service = m_service;
    const QString accessToken = m_accessToken;
    const qint64 itemId = m_itemId;
    const quint64 load = ++m_lastLoad;

    const CatalogDetailModel detail = co_await service->detail(accessToken, itemId);
    if (!self || m_disposed)
        co_return std::nullopt;
    _writePayload(load, CatalogDetailPayload{detail, {}});
    Q_EMIT changed();

    QList<CatalogItemModel> similar;
    // Only a failure of the detail request leaves this function as an exception; without similar
    // titles the load still succeeds.
    try {
        similar = co_await service->similar(accessToken, itemId);
    } catch (...) {
        similar.clear(); // the page shows no similar titles then
    }
    if (!self || m_disposed)
        co_return std::nullopt;
    CatalogDetailPayload payload{detail, similar};
    // The similar titles arrive without a notification of the page; only the
    // payload property tells its bindings.
    _writePayload(load, payload);
    co_return payload;
}

QCoro::Task<> CatalogDetailController::_runLoad(quint64 ticket)
{
    QPointer<CatalogDetailController> self(this);
    std::optional<CatalogDetailPayload> payload;
    std::optional<QString> failure;
    try {
        payload = co_await _loadDetail();
    } catch (...) {
        failure = errorText(std::current_exception());
    }
    if (!self || m_disposed)
        co_return;
    if (failure)
        m_detailFuture->fail(ticket, *failure);
    else if (payload)
        m_detailFuture->complete(ticket);
}

void CatalogDetailController::scheduleOnDemandRefresh(
    const std::optional<OnDemandEnrichmentModel> &enrichment)
{
    // A call while the timer runs does not push its deadline back. m_refreshAttempts counts
    // refreshes that have started, not those scheduled.
    if (m_disposed || !enrichment || !enrichment->needed || m_refreshTimer->isActive()
        || m_refreshAttempts >= maxOnDemandRefreshes)
        return;
    // Clamped while still 64 bits wide, so an extreme server value is cut to the limits before the
    // conversion to int milliseconds.
    const qint64 seconds = std::clamp<qint64>(enrichment->retrySeconds, minRetrySeconds, maxRetrySeconds);
    m_refreshTimer->start(int(seconds * 1000));
}

void CatalogDetailController::scheduleOnDemandRefresh(const CatalogDetailPayload &shown)
{
    scheduleOnDemandRefresh(shown.detail.onDemand);
}

QCoro::Task<> CatalogDetailController::_runOnDemandRefresh()
{
    QPointer<CatalogDetailController> self(this);
    ++m_refreshAttempts;
    // A counter rather than a flag, because a refresh can start while another still waits. Two
    // overlapping ones take it 0, 1, 2, 1, 0, and only the first and last steps notify.
    if (++m_refreshesRunning == 1)
        Q_EMIT isRefreshingOnDemandChanged();
    Q_EMIT changed();

    try {
        co_await _loadDetail();
    } catch (...) {
        // The shown data stays as it was.
    }
    if (!self || m_disposed)
        co_return;
    if (--m_refreshesRunning == 0)
        Q_EMIT isRefreshingOnDemandChanged();
    Q_EMIT changed();
}

void CatalogDetailController::retry()
{
    if (m_disposed)
        return;
    // Zeroing the attempts gives the title its full number of automatic refreshes again. A refresh
    // already running goes on.
    m_refreshTimer->stop();
    m_refreshAttempts = 0;
    _runLoad(m_detailFuture->begin()); // runs on by itself
    Q_EMIT changed();
}

void CatalogDetailController::dispose()
{
    // Requests under way are not cancelled here; their coroutines see the flag when they resume
    // and end without writing.
    m_disposed = true;
    m_refreshTimer->stop();
}

} // namespace telvora
