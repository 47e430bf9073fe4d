/*
 * Shows one page of Trakt reconciliation rows and lets the user send or ignore single rows or send
 * the whole page. A successful action raises m_change and reads the page again, while
 * m_shownChange remembers which count the shown page was read at. Only one load runs at a time: a
 * page asked for meanwhile waits in m_wantedPage, and row actions wait in m_queued until the load
 * ends. State changes are announced through reviewChanged, which also refills the row model.
 * Requests run as coroutines under m_tasks, and a session has to be set before they can use its
 * token.
 */
#include "controller/trakt/TraktReviewController.h"

#include "controller/trakt/TraktRules.h"

#include <QHash>
#include <QVariantMap>

#include <utility>

namespace telvora {

// The host is kept by reference and must outlive this object. The row model is a child of the
// controller and is deleted with it.
TraktReviewController::TraktReviewController(TraktReviewHost &host,
                                             std::shared_ptr<const TraktService> service, QObject *parent)
    : QObject(parent)
    , m_host(host)
    , m_service(std::move(service))
    , m_rowModel(new TraktReviewRowListModel(this))
{
    // Every reviewChanged refills the row model, so code that changes what rows() returns has to
    // emit it or the view keeps old values.
    connect(this, &TraktReviewController::reviewChanged, this, &TraktReviewController::_updateRowModel);
}

TraktReviewController::~TraktReviewController()
{
    end();
}

void TraktReviewController::end()
{
    // Makes a second call harmless, as when the owner calls end() and the destructor calls it
    // again.
    if (m_ended)
        return;
    m_ended = true;
    m_tasks.end();
}

void TraktReviewController::setSession(const AuthSessionModel &session)
{
    // The first session wins: once a token is held, later sessions are ignored, and so is one that
    // arrives after end().
    if (m_accessToken || m_ended)
        return;
    m_accessToken = session.accessToken;
}

void TraktReviewController::reload()
{
    if (!_isLive())
        return;
    m_tasks.start(loadReconciliation(1));
}

void TraktReviewController::setImportJob(std::optional<TraktImportJobModel> job)
{
    m_importJob = std::move(job);
    Q_EMIT reviewChanged();
}

// --- the review --------------------------------------------------------------

QString TraktReviewController::reviewCardText() const
{
    return trakt_view::reviewCardText(m_importJob, m_page);
}

QString TraktReviewController::reviewButtonText() const
{
    return m_reviewOpen ? QStringLiteral("Revisao aberta") : QStringLiteral("Revisar diferenca");
}

QString TraktReviewController::rangeText() const
{
    return m_page ? trakt_view::rangeText(*m_page) : QString();
}

bool TraktReviewController::canSendPage() const
{
    return m_page && !m_loadingReview && !m_sendingPage && pageCurrent() && m_page->hasHighConfidence();
}

// The pointer leads into m_page and is valid only until _showPage replaces the page, so it must
// not be kept across a co_await. Settled rows are not found here, because they are no longer in
// the page's items.
const TraktReconciliationItemModel *TraktReviewController::_row(qint64 rowId) const
{
    if (!m_page)
        return nullptr;
    for (const TraktReconciliationItemModel &item : m_page->items) {
        if (item.id == rowId)
            return &item;
    }
    return nullptr;
}

bool TraktReviewController::_isShownRow(qint64 rowId) const
{
    return _row(rowId) != nullptr;
}

// A load makes every row busy, not only those with a request of their own. canSendRow and
// canIgnoreRow therefore refuse during a load, while _accepts still lets the action be queued.
bool TraktReviewController::isRowBusy(qint64 rowId) const
{
    return m_loadingReview || m_inFlight.contains(rowId) || !pageCurrent();
}

bool TraktReviewController::canSendRow(qint64 rowId) const
{
    const TraktReconciliationItemModel *row = _row(rowId);
    return row && !isRowBusy(rowId) && row->candidate.isHighConfidence();
}

bool TraktReviewController::canIgnoreRow(qint64 rowId) const
{
    return _isShownRow(rowId) && !isRowBusy(rowId);
}

// Like canSendRow and canIgnoreRow, but a load under way does not refuse the row. A row already in
// flight, which includes a queued one, is refused, so the same row cannot be queued twice.
bool TraktReviewController::_accepts(qint64 rowId, bool send) const
{
    const TraktReconciliationItemModel *row = _row(rowId);
    if (!row || m_inFlight.contains(rowId) || (send && !row->candidate.isHighConfidence()))
        return false;
    // A stale page with no load under way (the reload failed) brings no
    // current page to wait for.
    return m_loadingReview || pageCurrent();
}

bool TraktReviewController::acceptsSend(qint64 rowId) const
{
    return _accepts(rowId, true);
}

bool TraktReviewController::acceptsIgnore(qint64 rowId) const
{
    return _accepts(rowId, false);
}

QVariantList TraktReviewController::rows() const
{
    QVariantList list;
    for (const ShownRow &shown : m_shownRows) {
        const TraktReconciliationItemModel &item = shown.item;
        // A settled row is no longer in the page and stays only to hold its place, so all its
        // action flags are false.
        const bool live = !shown.settled;
        list.append(QVariantMap{
            {QStringLiteral("id"), item.id},
            {QStringLiteral("localTitle"), item.local.title},
            {QStringLiteral("localDetails"), trakt_view::localDetails(item.local)},
            {QStringLiteral("candidateTitle"), item.candidate.title},
            {QStringLiteral("candidateDetails"), trakt_view::candidateDetails(item.candidate)},
            {QStringLiteral("reliable"), item.candidate.isHighConfidence()},
            {QStringLiteral("settled"), shown.settled},
            {QStringLiteral("busy"), live && isRowBusy(item.id)},
            {QStringLiteral("canSend"), live && canSendRow(item.id)},
            {QStringLiteral("canIgnore"), live && canIgnoreRow(item.id)},
            {QStringLiteral("acceptsSend"), live && acceptsSend(item.id)},
            {QStringLiteral("acceptsIgnore"), live && acceptsIgnore(item.id)},
        });
    }
    return list;
}

void TraktReviewController::_updateRowModel()
{
    QList<QVariantMap> maps;
    for (const QVariant &row : rows())
        maps.append(row.toMap());
    m_rowModel->setRows(maps);
}

// With `keepPlaces` and the same page number, shown rows keep their order, rows missing from the
// new page stay as settled, and newcomers go to the end. Rows 10, 11, 12 followed by an answer of
// 10, 12, 13 give 10, 11 settled, 12, 13. Otherwise the answer's own order is used and settled
// rows disappear. In both cases `placed` lets an id in only once.
void TraktReviewController::_showPage(const TraktReconciliationPageModel &page, bool keepPlaces)
{
    QList<ShownRow> next;
    if (keepPlaces && m_page && m_page->page == page.page) {
        QHash<qint64, const TraktReconciliationItemModel *> arrived;
        for (const TraktReconciliationItemModel &item : page.items)
            arrived.insert(item.id, &item);
        QSet<qint64> placed;
        for (const ShownRow &shown : std::as_const(m_shownRows)) {
            const qint64 id = shown.item.id;
            if (placed.contains(id))
                continue;
            placed.insert(id);
            if (const auto found = arrived.constFind(id); found != arrived.cend())
                next.append({**found, false});
            else
                next.append({shown.item, true});
        }
        for (const TraktReconciliationItemModel &item : page.items) {
            if (!placed.contains(item.id)) {
                placed.insert(item.id);
                next.append({item, false});
            }
        }
    } else {
        QSet<qint64> placed;
        for (const TraktReconciliationItemModel &item : page.items) {
            if (!placed.contains(item.id)) {
                placed.insert(item.id);
                next.append({item, false});
            }
        }
    }
    // m_page is replaced last, because the test above compares the old page's number with the new
    // one.
    m_shownRows = std::move(next);
    m_page = page;
}

void TraktReviewController::releaseSettledRows()
{
    const qsizetype before = m_shownRows.size();
    // Settled rows leave only here or when a page is laid out afresh. The size comparison avoids
    // refilling the row model when nothing was removed.
    m_shownRows.removeIf([](const ShownRow &shown) { return shown.settled; });
    if (m_shownRows.size() != before)
        Q_EMIT reviewChanged();
}

QCoro::Task<> TraktReviewController::loadReconciliation(qint64 page)
{
    if (!_isLive())
        co_return;
    if (m_loadingReview) {
        // Run once the load under way ends: the page shown must come from a
        // read made after every change asked so far.
        m_wantedPage = page;
        co_return;
    }
    m_loadingReview = true;
    Q_EMIT reviewChanged();
    // The local copy keeps the service alive while the coroutine is suspended.
    const std::shared_ptr<const TraktService> service = m_service;
    std::optional<qint64> next = page;
    while (next) {
        const qint64 asked = *next;
        next.reset();
        // Taken before the request: a change made while the read is under way raises m_change
        // further, so this answer is not recorded as including it.
        const quint64 change = m_change;
        auto loaded = co_await m_tasks.attempt(service->reconciliationList(*m_accessToken, asked));
        if (loaded.ended())
            co_return;
        if (!_isShown())
            co_return;
        if (loaded) {
            const TraktReconciliationPageModel &answer = *loaded;
            const qint64 last = trakt_view::lastPage(answer);
            // If page 3 comes back empty and the last page is now 2, page 2 is read before
            // anything is shown. A page asked for meanwhile takes precedence over this step back.
            if (answer.items.isEmpty() && answer.page > last && !m_wantedPage) {
                // The last rows of a page beyond the first have gone: the page
                // before it, not an empty grid.
                next = last;
                continue;
            }
            // Read again after a change made here: the rows stay in place.
            _showPage(answer, m_shownChange != change);
            m_shownChange = change;
        }
        // A failure keeps the page shown.
        if (m_wantedPage) {
            next = m_wantedPage;
            m_wantedPage.reset();
        }
        Q_EMIT reviewChanged();
    }
    m_loadingReview = false;
    // The loading flag must be cleared first, or every queued row would still be busy and be
    // dropped. The signal comes after, so it covers both the flag and the rows just started.
    _runQueued();
    Q_EMIT reviewChanged();
}

void TraktReviewController::openReconciliation()
{
    if (!_isLive())
        return;
    m_tasks.start(_openReconciliation());
}

QCoro::Task<> TraktReviewController::_openReconciliation()
{
    m_reviewOpen = true;
    Q_EMIT reviewChanged();
    // The review is marked open before the load, so the button text changes at once and stays so
    // even if the load fails.
    co_await loadReconciliation(1);
}

void TraktReviewController::previousPage()
{
    if (!canGoBack())
        return;
    m_tasks.start(loadReconciliation(m_page->page - 1));
}

void TraktReviewController::nextPage()
{
    if (!canGoForward())
        return;
    m_tasks.start(loadReconciliation(m_page->page + 1));
}

void TraktReviewController::_setInFlight(qint64 rowId, bool inFlight)
{
    if (inFlight)
        m_inFlight.insert(rowId);
    else
        m_inFlight.remove(rowId);
    Q_EMIT reviewChanged();
}

void TraktReviewController::sendReconciliationItem(qint64 rowId)
{
    _ask(rowId, true);
}

void TraktReviewController::ignoreReconciliationItem(qint64 rowId)
{
    _ask(rowId, false);
}

void TraktReviewController::_ask(qint64 rowId, bool send)
{
    if (!_isLive())
        return;
    // An action that is allowed now starts at once. The second branch is reached only during a
    // load, and there the row is marked in flight straight away so that it shows as busy while it
    // waits.
    if (send ? canSendRow(rowId) : canIgnoreRow(rowId)) {
        m_host.setMessage(std::nullopt);
        _setInFlight(rowId, true);
        m_tasks.start(_sendOrIgnore(rowId, send));
    } else if (_accepts(rowId, send)) {
        // The page under way decides: the row may have left it by then.
        m_queued.append({rowId, send});
        _setInFlight(rowId, true);
    }
}

void TraktReviewController::_runQueued()
{
    const QList<QueuedAction> queued = std::exchange(m_queued, {});
    // All marks are removed before any action is tested, since canSendRow and canIgnoreRow refuse
    // a row in flight. An action whose row has left the page, or is no longer allowed, is dropped
    // without a message. The caller emits reviewChanged, so the set is changed directly here.
    for (const QueuedAction &action : queued)
        m_inFlight.remove(action.rowId);
    for (const QueuedAction &action : queued) {
        if (action.send ? canSendRow(action.rowId) : canIgnoreRow(action.rowId)) {
            m_host.setMessage(std::nullopt);
            m_inFlight.insert(action.rowId);
            m_tasks.start(_sendOrIgnore(action.rowId, action.send));
        }
    }
}

QCoro::Task<> TraktReviewController::_sendOrIgnore(qint64 rowId, bool send)
{
    const std::shared_ptr<const TraktService> service = m_service;
    const QString token = *m_accessToken;
    QCoro::Task<> request = send ? service->reconciliationSend(token, rowId)
                                 : service->reconciliationIgnore(token, rowId);
    auto done = co_await m_tasks.attempt(std::move(request));
    if (done.ended())
        co_return;
    if (done) {
        // Raised before the reload so that the next read counts as newer than the shown page and
        // keeps its rows in place.
        ++m_change;
        m_host.setMessage(send ? QStringLiteral("Registro enviado ao Trakt.")
                               : QStringLiteral("Item removido da lista de envio ao Trakt."));
        Q_EMIT reviewChanged();
        // During another load this returns at once and leaves the page number in m_wantedPage. The
        // row's mark is then removed below, but it stays busy through m_loadingReview until the
        // new read is done.
        co_await loadReconciliation(_currentPageNumber());
        if (m_ended)
            co_return;
    } else {
        m_host.setMessage(done.failure().message());
    }
    if (_isShown())
        _setInFlight(rowId, false);
}

void TraktReviewController::sendReconciliationPage()
{
    if (!_isLive() || !canSendPage())
        return;
    m_host.setMessage(std::nullopt);
    // Set before the task starts, so canSendPage refuses a second request until the first has
    // failed or its reload call has returned.
    m_sendingPage = true;
    Q_EMIT reviewChanged();
    m_tasks.start(_sendReconciliationPage(m_page->page));
}

QCoro::Task<> TraktReviewController::_sendReconciliationPage(qint64 page)
{
    const std::shared_ptr<const TraktService> service = m_service;
    auto result = co_await m_tasks.attempt(service->reconciliationSendPage(*m_accessToken, page));
    if (result.ended())
        co_return;
    if (result) {
        ++m_change;
        // The message reports both counts, since a request that succeeds as a whole can still
        // contain rows that failed. The page is read again either way.
        m_host.setMessage(trakt_view::pageSentMessage(result->sent, result->failed));
        Q_EMIT reviewChanged();
        co_await loadReconciliation(page);
        if (m_ended)
            co_return;
    } else {
        m_host.setMessage(result.failure().message());
    }
    if (_isShown()) {
        m_sendingPage = false;
        Q_EMIT reviewChanged();
    }
}

} // namespace telvora
