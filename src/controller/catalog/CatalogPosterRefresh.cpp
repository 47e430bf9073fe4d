/*
 * Drives a timer that asks the service for missing posters and passes the answers on through a
 * callback. start() arms a single shot; its tick sends a round and turns the same timer periodic
 * while posters are missing. Each round reads the title list anew through m_items, so it asks only
 * for what is still missing at that moment. The requests run inside m_tasks, and once dispose()
 * has ended that scope, start() does nothing.
 */
#include "controller/catalog/CatalogPosterRefresh.h"

#include "core/Clock.h"

#include <QLoggingCategory>

#include <algorithm>
#include <utility>

namespace telvora {

namespace {

Q_LOGGING_CATEGORY(lcPosters, "telvora.catalog.posters")

bool missingPoster(const CatalogItemModel &item)
{
    return !item.posterUrl || item.posterUrl->isEmpty();
}

} // namespace

CatalogPosterRefresh::CatalogPosterRefresh(std::shared_ptr<const CatalogService> service, Items items,
                                           Found found, QObject *parent)
    : QObject(parent)
    , m_service(std::move(service))
    , m_items(std::move(items))
    , m_found(std::move(found))
    , m_timer(Clock::instance().createTimer(this))
{
    connect(m_timer, &ClockTimer::timeout, this, &CatalogPosterRefresh::_onTimer);
}

CatalogPosterRefresh::~CatalogPosterRefresh()
{
    dispose();
}

bool CatalogPosterRefresh::hasMissingPosters(const QList<CatalogItemModel> &items)
{
    return std::any_of(items.cbegin(), items.cend(), missingPoster);
}

QList<qint64> CatalogPosterRefresh::missingPosterIds(const QList<CatalogItemModel> &items, int limit)
{
    QList<qint64> ids;
    for (const CatalogItemModel &item : items) {
        if (ids.size() >= limit)
            break;
        if (missingPoster(item))
            ids.append(item.id);
    }
    return ids;
}

bool CatalogPosterRefresh::applyPosters(QList<CatalogItemModel> &items, const QMap<qint64, QString> &posters)
{
    bool changed = false;
    for (CatalogItemModel &item : items) {
        const auto found = posters.constFind(item.id);
        // An absent poster differs from any text, so it gets filled; an equal one is skipped,
        // which keeps the result false when nothing new came.
        if (found == posters.constEnd() || found->isEmpty() || item.posterUrl == *found)
            continue;
        CatalogItemPatch patch;
        patch.posterUrl = *found;
        item = item.copyWith(patch);
        changed = true;
    }
    return changed;
}

bool CatalogPosterRefresh::isScheduled() const
{
    return m_timer->isActive();
}

void CatalogPosterRefresh::start(QString accessToken)
{
    if (m_tasks.isEnded())
        return;
    // Stopped before the test for missing posters, so a page that has them all still cancels the
    // rounds of the page before.
    m_timer->stop();
    m_attempts = 0;
    m_accessToken = std::move(accessToken);
    if (!hasMissingPosters(m_items()))
        return;
    // An earlier run may have left this true, and the first tick would then count as a periodic
    // one.
    m_periodic = false;
    m_timer->setSingleShot(true);
    m_timer->start(firstDelayMs);
}

void CatalogPosterRefresh::stop()
{
    m_timer->stop();
    m_attempts = 0;
}

void CatalogPosterRefresh::dispose()
{
    m_timer->stop();
    m_tasks.end();
}

void CatalogPosterRefresh::_onTimer()
{
    if (!m_periodic) {
        m_tasks.start(_refreshMissingPosters(m_accessToken));
        // Tested before that round answers: the periodic rounds follow unless
        // the answer came back at once with every poster.
        if (hasMissingPosters(m_items())) {
            m_periodic = true;
            m_timer->setSingleShot(false);
            m_timer->start(periodMs);
        } else {
            m_timer->stop();
        }
        return;
    }
    ++m_attempts;
    // The first round is not counted. It goes out at 2 s and the periodic ones at 7 s to 62 s; the
    // tick at 67 s makes the count 13 and stops the timer.
    if (m_attempts <= maxPeriodicRounds && hasMissingPosters(m_items()))
        m_tasks.start(_refreshMissingPosters(m_accessToken));
    else
        m_timer->stop();
}

QCoro::Task<> CatalogPosterRefresh::_refreshMissingPosters(QString accessToken)
{
    const QList<qint64> ids = missingPosterIds(m_items());
    if (ids.isEmpty())
        co_return;
    // The coroutine holds its own reference, so the service outlives the wait even if this object
    // does not.
    const std::shared_ptr<const CatalogService> service = m_service;
    const auto posters = co_await m_tasks.attempt(service->posterStatus(accessToken, ids));
    // Tested before m_found is touched, since after dispose() the answer must not reach the
    // callback.
    if (posters.ended())
        co_return;
    if (!posters) {
        qCDebug(lcPosters) << "poster status failed:" << posters.failure().kind();
        co_return;
    }
    if (!posters->isEmpty())
        m_found(*posters);
}

} // namespace telvora
