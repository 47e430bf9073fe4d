#include "controller/trakt/TraktViewController.h"

#include "controller/trakt/TraktRules.h"
#include "core/TextLimits.h"
#include "model/catalog/OptionalVariant.h"

#include <QDesktopServices>
#include <QHash>
#include <QVariantMap>

#include <utility>

namespace telvora {

namespace {

TraktViewController::ServiceFactory &serviceFactory()
{
    static TraktViewController::ServiceFactory factory;
    return factory;
}

TraktViewController::UrlOpener &urlOpener()
{
    static TraktViewController::UrlOpener opener;
    return opener;
}

std::shared_ptr<const TraktService> madeService()
{
    return serviceFactory() ? serviceFactory()() : std::make_shared<const TraktService>();
}

} // namespace

void TraktViewController::setServiceFactory(ServiceFactory factory)
{
    serviceFactory() = std::move(factory);
}

void TraktViewController::setUrlOpener(UrlOpener opener)
{
    urlOpener() = std::move(opener);
}

TraktViewController::TraktViewController(QObject *parent)
    : TraktViewController(madeService(), parent)
{
}

TraktViewController::TraktViewController(std::shared_ptr<const TraktService> service, QObject *parent)
    : QObject(parent)
    , m_service(std::move(service))
    , m_future(new LoadFuture(this))
    , m_rowModel(new TraktReviewRowListModel(this))
{
    connect(m_future, &LoadFuture::statusChanged, this, &TraktViewController::bodyChanged);
    connect(this, &TraktViewController::reviewChanged, this, &TraktViewController::_updateRowModel);
}

TraktViewController::~TraktViewController()
{
    end();
}

void TraktViewController::end()
{
    if (m_ended)
        return;
    m_ended = true;
    m_tasks.end();
}

bool TraktViewController::_isShown() const
{
    return !m_ended && (!m_route || !m_route->isCompleted());
}

// --- inputs ------------------------------------------------------------------

QVariant TraktViewController::sessionValue() const
{
    return m_session ? QVariant::fromValue(*m_session) : QVariant();
}

void TraktViewController::setSessionValue(const QVariant &session)
{
    if (const auto value = variantValue<AuthSessionModel>(session))
        setSession(*value);
}

void TraktViewController::setSession(const AuthSessionModel &session)
{
    if (m_session || m_ended)
        return;
    m_session = session;
    Q_EMIT sessionChanged();
    Q_EMIT bodyChanged();
    _readStatus();
    m_tasks.start(loadImportStatus());
    m_tasks.start(loadReconciliation(1));
}

void TraktViewController::setNavigator(Navigator *navigator)
{
    if (m_navigator == navigator)
        return;
    m_navigator = navigator;
    Q_EMIT navigatorChanged();
}

void TraktViewController::setRoute(NavigatorRoute *route)
{
    if (m_route == route)
        return;
    m_route = route;
    Q_EMIT routeChanged();
}

void TraktViewController::close()
{
    if (m_navigator && m_route && !m_route->isCompleted())
        m_navigator->remove(m_route);
}

// --- the link state ----------------------------------------------------------

TraktViewController::Body TraktViewController::body() const
{
    if (m_future->isFailed())
        return Body::Error;
    if (!m_status)
        return Body::Loading;
    if (!m_status->configured)
        return Body::NotConfigured;
    return m_status->connected ? Body::Connected : Body::Connect;
}

bool TraktViewController::linked() const
{
    return m_status && m_status->configured && m_status->connected;
}

QString TraktViewController::connectedUsername() const
{
    // A linked status without its connection shows an empty name.
    return m_status && m_status->connection ? m_status->connection->username : QString();
}

QString TraktViewController::headerTitle() const
{
    return trakt_view::headerTitle(linked());
}

QString TraktViewController::headerSubtitle() const
{
    const QString name = m_session ? trakt_view::profileName(*m_session) : QString();
    return trakt_view::headerSubtitle(linked(), name, connectedUsername());
}

void TraktViewController::_setStatus(TraktStatusModel status)
{
    m_status = std::move(status);
    Q_EMIT bodyChanged();
}

void TraktViewController::_setMessage(std::optional<QString> message)
{
    if (message == m_message)
        return;
    m_message = std::move(message);
    Q_EMIT messageChanged();
}

void TraktViewController::_setBusy(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    Q_EMIT busyChanged();
    Q_EMIT linkControlsChanged();
}

void TraktViewController::_setDeviceAuth(std::optional<TraktDeviceAuthModel> auth)
{
    m_deviceAuth = std::move(auth);
    Q_EMIT deviceAuthChanged();
    Q_EMIT linkControlsChanged();
}

void TraktViewController::setUsernameField(const QString &text)
{
    const QString kept = text_limits::bounded(text, text_limits::traktUser);
    if (text_limits::takeEdit(m_usernameField, text, kept) != text_limits::Edit::Same)
        Q_EMIT usernameFieldChanged();
}

void TraktViewController::_readStatus()
{
    const quint64 ticket = m_future->begin();
    m_tasks.start(_readStatus(ticket));
}

QCoro::Task<> TraktViewController::_readStatus(quint64 ticket)
{
    const std::shared_ptr<const TraktService> service = m_service;
    auto status = co_await m_tasks.attempt(service->status(m_session->accessToken));
    if (status.ended() || !m_future->isCurrent(ticket))
        co_return;
    if (!status) {
        // A later read shows the spinner again, not the old panels.
        m_status.reset();
        m_future->fail(ticket, status.failure());
        Q_EMIT bodyChanged();
        co_return;
    }
    _setStatus(*status);
    m_future->complete(ticket);
}

void TraktViewController::reload()
{
    if (!m_session || m_ended)
        return;
    _setMessage(std::nullopt);
    _readStatus();
    m_tasks.start(loadImportStatus());
    m_tasks.start(loadReconciliation(1));
}

void TraktViewController::start()
{
    if (!m_session || m_ended || m_busy)
        return;
    _setBusy(true);
    _setMessage(std::nullopt);
    m_tasks.start(_start());
}

QCoro::Task<> TraktViewController::_start()
{
    const std::shared_ptr<const TraktService> service = m_service;
    auto auth = co_await m_tasks.attempt(service->start(m_session->accessToken, m_usernameField));
    if (auth.ended())
        co_return;
    if (auth) {
        _setDeviceAuth(*auth);
        _setMessage(QStringLiteral("Codigo gerado. Autorize no Trakt e volte para verificar."));
    } else {
        _setMessage(auth.failure().message());
    }
    if (_isShown())
        _setBusy(false);
}

void TraktViewController::complete()
{
    if (!m_session || m_ended || m_busy || !m_deviceAuth)
        return;
    _setBusy(true);
    _setMessage(std::nullopt);
    m_tasks.start(_complete(*m_deviceAuth));
}

QCoro::Task<> TraktViewController::_complete(TraktDeviceAuthModel auth)
{
    const std::shared_ptr<const TraktService> service = m_service;
    auto status = co_await m_tasks.attempt(
        service->complete(m_session->accessToken, auth.authId, auth.userCode));
    if (status.ended())
        co_return;
    if (status) {
        _setDeviceAuth(std::nullopt);
        // The answer is the status: no new read, and a read on its way is
        // no longer the one shown.
        const quint64 ticket = m_future->begin();
        _setStatus(*status);
        m_future->complete(ticket);
        _setMessage(QStringLiteral("Trakt conectado com sucesso."));
    } else {
        _setMessage(status.failure().message());
    }
    if (_isShown())
        _setBusy(false);
}

void TraktViewController::disconnect()
{
    if (!m_session || m_ended || m_busy)
        return;
    _setBusy(true);
    _setMessage(std::nullopt);
    m_tasks.start(_disconnect());
}

QCoro::Task<> TraktViewController::_disconnect()
{
    const std::shared_ptr<const TraktService> service = m_service;
    auto status = co_await m_tasks.attempt(service->disconnect(m_session->accessToken));
    if (status.ended())
        co_return;
    if (status) {
        const quint64 ticket = m_future->begin();
        _setStatus(*status);
        m_future->complete(ticket);
        _setMessage(QStringLiteral("Trakt desconectado deste perfil."));
    } else {
        _setMessage(status.failure().message());
    }
    if (_isShown())
        _setBusy(false);
}

void TraktViewController::openVerificationUrl()
{
    if (!m_deviceAuth)
        return;
    const std::optional<QUrl> url = trakt_view::openableVerificationUrl(m_deviceAuth->verificationUrl);
    if (!url)
        return;
    if (urlOpener())
        urlOpener()(*url);
    else
        QDesktopServices::openUrl(*url);
}

// --- the import --------------------------------------------------------------

QString TraktViewController::importCardText() const
{
    return trakt_view::importCardText(m_importJob);
}

QString TraktViewController::importButtonText() const
{
    return m_importJob ? QStringLiteral("Importar novamente") : QStringLiteral("Importar do Trakt");
}

QCoro::Task<> TraktViewController::loadImportStatus()
{
    if (!m_session || m_ended)
        co_return;
    const std::shared_ptr<const TraktService> service = m_service;
    auto job = co_await m_tasks.attempt(service->importWatchedStatus(m_session->accessToken));
    // A failure keeps what was known.
    if (job.ended() || !job || !_isShown())
        co_return;
    m_importJob = *job;
    Q_EMIT importChanged();
    Q_EMIT reviewChanged();
}

void TraktViewController::importWatched()
{
    if (!m_session || m_ended || m_importing)
        return;
    m_importing = true;
    Q_EMIT importChanged();
    _setMessage(std::nullopt);
    m_tasks.start(_importWatched());
}

QCoro::Task<> TraktViewController::_importWatched()
{
    const std::shared_ptr<const TraktService> service = m_service;
    const QString token = m_session->accessToken;
    auto started = co_await m_tasks.attempt(service->importWatchedStart(token));
    if (started.ended())
        co_return;
    std::optional<Failure> failure;
    if (started) {
        m_importJob = started->job;
        Q_EMIT importChanged();
        Q_EMIT reviewChanged();
        _setMessage(QStringLiteral("Importacao criada. Processando historico do Trakt..."));
        // Exactly one processing step, whatever the job's status then is.
        auto processed = co_await m_tasks.attempt(service->importWatchedProcessNext(token));
        if (processed.ended())
            co_return;
        if (processed) {
            if (processed->job) {
                m_importJob = processed->job;
                Q_EMIT importChanged();
                Q_EMIT reviewChanged();
            }
            _setMessage(QStringLiteral("Historico do Trakt processado."));
            co_await loadReconciliation(1);
            if (m_ended)
                co_return;
        } else {
            failure = processed.failure();
        }
    } else {
        failure = started.failure();
    }
    if (failure) {
        _setMessage(failure->message());
        co_await loadImportStatus();
        if (m_ended)
            co_return;
    }
    if (_isShown()) {
        m_importing = false;
        Q_EMIT importChanged();
    }
}

// --- the review --------------------------------------------------------------

QString TraktViewController::reviewCardText() const
{
    return trakt_view::reviewCardText(m_importJob, m_page);
}

QString TraktViewController::reviewButtonText() const
{
    return m_reviewOpen ? QStringLiteral("Revisao aberta") : QStringLiteral("Revisar diferenca");
}

QString TraktViewController::rangeText() const
{
    return m_page ? trakt_view::rangeText(*m_page) : QString();
}

bool TraktViewController::canSendPage() const
{
    return m_page && !m_loadingReview && !m_sendingPage && pageCurrent() && m_page->hasHighConfidence();
}

const TraktReconciliationItemModel *TraktViewController::_row(qint64 rowId) const
{
    if (!m_page)
        return nullptr;
    for (const TraktReconciliationItemModel &item : m_page->items) {
        if (item.id == rowId)
            return &item;
    }
    return nullptr;
}

bool TraktViewController::_isShownRow(qint64 rowId) const
{
    return _row(rowId) != nullptr;
}

bool TraktViewController::isRowBusy(qint64 rowId) const
{
    return m_loadingReview || m_inFlight.contains(rowId) || !pageCurrent();
}

bool TraktViewController::canSendRow(qint64 rowId) const
{
    const TraktReconciliationItemModel *row = _row(rowId);
    return row && !isRowBusy(rowId) && row->candidate.isHighConfidence();
}

bool TraktViewController::canIgnoreRow(qint64 rowId) const
{
    return _isShownRow(rowId) && !isRowBusy(rowId);
}

bool TraktViewController::_accepts(qint64 rowId, bool send) const
{
    const TraktReconciliationItemModel *row = _row(rowId);
    if (!row || m_inFlight.contains(rowId) || (send && !row->candidate.isHighConfidence()))
        return false;
    // A stale page with no load under way (the reload failed) brings no
    // current page to wait for.
    return m_loadingReview || pageCurrent();
}

bool TraktViewController::acceptsSend(qint64 rowId) const
{
    return _accepts(rowId, true);
}

bool TraktViewController::acceptsIgnore(qint64 rowId) const
{
    return _accepts(rowId, false);
}

QVariantList TraktViewController::rows() const
{
    QVariantList list;
    for (const ShownRow &shown : m_shownRows) {
        const TraktReconciliationItemModel &item = shown.item;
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

void TraktViewController::_updateRowModel()
{
    QList<QVariantMap> maps;
    for (const QVariant &row : rows())
        maps.append(row.toMap());
    m_rowModel->setRows(maps);
}

void TraktViewController::_showPage(const TraktReconciliationPageModel &page, bool keepPlaces)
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
    m_shownRows = std::move(next);
    m_page = page;
}

void TraktViewController::releaseSettledRows()
{
    const qsizetype before = m_shownRows.size();
    m_shownRows.removeIf([](const ShownRow &shown) { return shown.settled; });
    if (m_shownRows.size() != before)
        Q_EMIT reviewChanged();
}

QCoro::Task<> TraktViewController::loadReconciliation(qint64 page)
{
    if (!m_session || m_ended)
        co_return;
    if (m_loadingReview) {
        // Run once the load under way ends: the page shown must come from a
        // read made after every change asked so far.
        m_wantedPage = page;
        co_return;
    }
    m_loadingReview = true;
    Q_EMIT reviewChanged();
    const std::shared_ptr<const TraktService> service = m_service;
    std::optional<qint64> next = page;
    while (next) {
        const qint64 asked = *next;
        next.reset();
        const quint64 change = m_change;
        auto loaded = co_await m_tasks.attempt(service->reconciliationList(m_session->accessToken, asked));
        if (loaded.ended())
            co_return;
        if (!_isShown())
            co_return;
        if (loaded) {
            const TraktReconciliationPageModel &answer = *loaded;
            const qint64 last = trakt_view::lastPage(answer);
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
    _runQueued();
    Q_EMIT reviewChanged();
}

void TraktViewController::openReconciliation()
{
    if (!m_session || m_ended)
        return;
    m_tasks.start(_openReconciliation());
}

QCoro::Task<> TraktViewController::_openReconciliation()
{
    m_reviewOpen = true;
    Q_EMIT reviewChanged();
    co_await loadReconciliation(1);
}

void TraktViewController::previousPage()
{
    if (!canGoBack())
        return;
    m_tasks.start(loadReconciliation(m_page->page - 1));
}

void TraktViewController::nextPage()
{
    if (!canGoForward())
        return;
    m_tasks.start(loadReconciliation(m_page->page + 1));
}

void TraktViewController::_setInFlight(qint64 rowId, bool inFlight)
{
    if (inFlight)
        m_inFlight.insert(rowId);
    else
        m_inFlight.remove(rowId);
    Q_EMIT reviewChanged();
}

void TraktViewController::sendReconciliationItem(qint64 rowId)
{
    _ask(rowId, true);
}

void TraktViewController::ignoreReconciliationItem(qint64 rowId)
{
    _ask(rowId, false);
}

void TraktViewController::_ask(qint64 rowId, bool send)
{
    if (!m_session || m_ended)
        return;
    if (send ? canSendRow(rowId) : canIgnoreRow(rowId)) {
        _setMessage(std::nullopt);
        _setInFlight(rowId, true);
        m_tasks.start(_sendOrIgnore(rowId, send));
    } else if (_accepts(rowId, send)) {
        // The page under way decides: the row may have left it by then.
        m_queued.append({rowId, send});
        _setInFlight(rowId, true);
    }
}

void TraktViewController::_runQueued()
{
    const QList<QueuedAction> queued = std::exchange(m_queued, {});
    for (const QueuedAction &action : queued)
        m_inFlight.remove(action.rowId);
    for (const QueuedAction &action : queued) {
        if (action.send ? canSendRow(action.rowId) : canIgnoreRow(action.rowId)) {
            _setMessage(std::nullopt);
            m_inFlight.insert(action.rowId);
            m_tasks.start(_sendOrIgnore(action.rowId, action.send));
        }
    }
}

QCoro::Task<> TraktViewController::_sendOrIgnore(qint64 rowId, bool send)
{
    const std::shared_ptr<const TraktService> service = m_service;
    const QString token = m_session->accessToken;
    QCoro::Task<> request = send ? service->reconciliationSend(token, rowId)
                                 : service->reconciliationIgnore(token, rowId);
    auto done = co_await m_tasks.attempt(std::move(request));
    if (done.ended())
        co_return;
    if (done) {
        ++m_change;
        _setMessage(send ? QStringLiteral("Registro enviado ao Trakt.")
                         : QStringLiteral("Item removido da lista de envio ao Trakt."));
        Q_EMIT reviewChanged();
        co_await loadReconciliation(_currentPageNumber());
        if (m_ended)
            co_return;
    } else {
        _setMessage(done.failure().message());
    }
    if (_isShown())
        _setInFlight(rowId, false);
}

void TraktViewController::sendReconciliationPage()
{
    if (!m_session || m_ended || !canSendPage())
        return;
    _setMessage(std::nullopt);
    m_sendingPage = true;
    Q_EMIT reviewChanged();
    m_tasks.start(_sendReconciliationPage(m_page->page));
}

QCoro::Task<> TraktViewController::_sendReconciliationPage(qint64 page)
{
    const std::shared_ptr<const TraktService> service = m_service;
    auto result = co_await m_tasks.attempt(service->reconciliationSendPage(m_session->accessToken, page));
    if (result.ended())
        co_return;
    if (result) {
        ++m_change;
        _setMessage(trakt_view::pageSentMessage(result->sent, result->failed));
        Q_EMIT reviewChanged();
        co_await loadReconciliation(page);
        if (m_ended)
            co_return;
    } else {
        _setMessage(result.failure().message());
    }
    if (_isShown()) {
        m_sendingPage = false;
        Q_EMIT reviewChanged();
    }
}

} // namespace telvora
