/*
 * Loads a title's detail and then its similar titles, publishing the payload after each step.
 * First loads and retries go through _runLoad and report to m_detailFuture, while refreshes go
 * through _runRefresh and leave that future alone; both share _loadDetail. loadInitial has to come
 * first, because later loads use the token and item id it keeps. Loads may overlap, so each has a
 * number that _writePayload checks before replacing the payload.
 */
#include "controller/title/CatalogDetailController.h"

#include "core/Clock.h"

#include <algorithm>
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
            m_tasks.start(_runRefresh(true));
    });
}

CatalogDetailController::~CatalogDetailController()
{
    dispose();
}

bool CatalogDetailController::isRefreshScheduled() const
{
    return m_refreshTimer->isActive();
}

void CatalogDetailController::loadInitial(QString accessToken, qint64 itemId)
{
    if (m_disposed)
        return;
    m_accessToken = std::move(accessToken);
    m_itemId = itemId;
    m_tasks.start(_runLoad(m_detailFuture->begin()));
}

void CatalogDetailController::loadInitial(const AuthSessionModel &session, qint64 itemId)
{
    loadInitial(session.accessToken, itemId);
}

// A load writes twice under the same number, hence the strict comparison. Once load 2 has written,
// a late answer of load 1 is dropped as 1 < 2; had load 2 failed before writing, load 1 could
// still write.
void CatalogDetailController::_writePayload(quint64 load, CatalogDetailPayload payload)
{
    if (load < m_payloadLoad)
        return;
    m_payloadLoad = load;
    m_payload = std::move(payload);
    Q_EMIT payloadChanged();
}

QCoro::Task<ScopedOutcome<CatalogDetailPayload>> CatalogDetailController::_loadDetail()
{
    const std::shared_ptr<const CatalogService> service = m_service;
    const QString accessToken = m_accessToken;
    const qint64 itemId = m_itemId;
    const quint64 load = ++m_lastLoad;

    const auto detail = co_await m_tasks.attempt(service->detail(accessToken, itemId));
    if (detail.ended())
        co_return ScopedOutcome<CatalogDetailPayload>();
    if (!detail)
        co_return ScopedOutcome<CatalogDetailPayload>(detail.failure());
    _writePayload(load, CatalogDetailPayload{*detail, {}});
    Q_EMIT changed();

    const auto similar = co_await m_tasks.attempt(service->similar(accessToken, itemId));
    if (similar.ended())
        co_return ScopedOutcome<CatalogDetailPayload>();
    // Without its similar titles the page shows none.
    CatalogDetailPayload payload{*detail, similar ? *similar : QList<CatalogItemModel>()};
    // The similar titles arrive without a notification of the page; only the
    // payload property tells its bindings.
    _writePayload(load, payload);
    co_return ScopedOutcome<CatalogDetailPayload>(Outcome<CatalogDetailPayload>(std::move(payload)));
}

QCoro::Task<> CatalogDetailController::_runLoad(quint64 ticket)
{
    const auto loaded = co_await _loadDetail();
    if (loaded.ended())
        co_return;
    if (loaded)
        m_detailFuture->complete(ticket);
    else
        m_detailFuture->fail(ticket, loaded.failure());
}

void CatalogDetailController::scheduleOnDemandRefresh(
    const std::optional<OnDemandEnrichmentModel> &enrichment)
{
    // An active timer isn't restarted, so showing the page repeatedly doesn't push the reload
    // back. Attempts are counted when the refresh runs, not here.
    if (m_disposed || !enrichment || !enrichment->needed || m_refreshTimer->isActive()
        || m_refreshAttempts >= maxOnDemandRefreshes)
        return;
    // Clamped before the conversion to milliseconds, so the product fits an int: 1 second becomes
    // 4000 and 60 seconds become 20000.
    const qint64 seconds = std::clamp<qint64>(enrichment->retrySeconds, minRetrySeconds, maxRetrySeconds);
    m_refreshTimer->start(int(seconds * 1000));
}

void CatalogDetailController::scheduleOnDemandRefresh(const CatalogDetailPayload &shown)
{
    scheduleOnDemandRefresh(shown.detail.onDemand);
}

void CatalogDetailController::refresh()
{
    if (m_disposed || m_detailFuture->isPending())
        return; // a first load or a retry still runs: it brings the news too
    m_tasks.start(_runRefresh(false));
}

QCoro::Task<> CatalogDetailController::_runRefresh(bool onDemand)
{
    if (onDemand)
        ++m_refreshAttempts;
    // Refreshes can overlap, so the signal is emitted on the steps from 0 to 1 and from 1 to 0; a
    // second refresh going from 1 to 2 and back is silent.
    if (++m_refreshesRunning == 1)
        Q_EMIT isRefreshingOnDemandChanged();
    Q_EMIT changed();

    // A failed refresh leaves the shown data as it was.
    const auto refreshed = co_await _loadDetail();
    // The controller may have been destroyed during the wait, so an ended refresh returns without
    // touching the counter.
    if (refreshed.ended())
        co_return;
    if (--m_refreshesRunning == 0)
        Q_EMIT isRefreshingOnDemandChanged();
    Q_EMIT changed();
}

void CatalogDetailController::retry()
{
    if (m_disposed)
        return;
    // The new load replaces the scheduled refresh. Loads still running aren't cancelled; their
    // lower numbers keep them from overwriting what this one writes.
    m_refreshTimer->stop();
    m_refreshAttempts = 0;
    m_tasks.start(_runLoad(m_detailFuture->begin()));
    Q_EMIT changed();
}

void CatalogDetailController::dispose()
{
    m_disposed = true;
    m_refreshTimer->stop();
    m_tasks.end();
}

} // namespace telvora
