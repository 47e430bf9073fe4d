/*
 * Drives the Trakt overlay: linking and unlinking the profile, importing its watched history, and
 * hosting the review. The first session starts three reads side by side: the link status, the
 * import job and the review's first page. Each user action sets its flag and clears the message
 * before its coroutine starts, and the coroutine stores the answer, reports it and drops the flag.
 * Link status answers pass through m_future's tickets, so that only the newest one reaches the
 * screen. After end() a coroutine that resumes returns without touching the state.
 */
#include "controller/trakt/TraktViewController.h"

#include "controller/trakt/TraktRules.h"
#include "core/TextLimits.h"
#include "model/catalog/OptionalVariant.h"

#include <QDesktopServices>

#include <utility>

namespace telvora {

namespace {

TraktViewController::ServiceFactory &serviceFactory()
{
    // A function-local static is built on first use, so a setter may run before anything else
    // here. The factory is read when a controller is made without a service, so it must be set
    // before that.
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
    // An unset factory falls back to a plain TraktService.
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

// Members are initialised in the order the class declares them, so m_service has to be declared
// before m_review, which is given a copy. The review keeps a reference to this object as its host.
TraktViewController::TraktViewController(std::shared_ptr<const TraktService> service, QObject *parent)
    : QObject(parent)
    , m_service(std::move(service))
    , m_future(new LoadFuture(this))
    , m_review(new TraktReviewController(*this, m_service, this))
{
    connect(m_future, &LoadFuture::statusChanged, this, &TraktViewController::bodyChanged);
}

TraktViewController::~TraktViewController()
{
    // The review is a child object, deleted in ~QObject after this class's own members are gone.
    // Ending it here stops it from calling its host by then.
    end();
}

void TraktViewController::end()
{
    if (m_ended)
        return;
    // Set before the calls below, so isShown() is already false while the review ends and a nested
    // call returns at once.
    m_ended = true;
    // First the review: the import awaits its loads, which end with it.
    m_review->end();
    m_tasks.end();
}

bool TraktViewController::isShown() const
{
    // Without a route there is nothing that could have closed the overlay, so it counts as shown.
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
    // The first session stays for good: a second one would mix answers of two profiles. It goes to
    // the review before reload(), as the review asks nothing without it.
    if (m_session || m_ended)
        return;
    m_session = session;
    m_review->setSession(session);
    Q_EMIT sessionChanged();
    Q_EMIT bodyChanged();
    _readStatus();
    m_tasks.start(loadImportStatus());
    m_review->reload();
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
    // Failure is tested first, so it wins over any status. During a reload m_status keeps its old
    // value, and the panel stays up until the answer comes.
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
    // Of two reads under way, the first holds the older ticket, so its answer is dropped even when
    // it arrives last.
    const quint64 ticket = m_future->begin();
    m_tasks.start(_readStatus(ticket));
}

QCoro::Task<> TraktViewController::_readStatus(quint64 ticket)
{
    // The copy lives in the coroutine's frame and keeps the service alive across the co_await,
    // whatever happens to the controller. The other coroutines here do the same.
    const std::shared_ptr<const TraktService> service = m_service;
    auto status = co_await m_tasks.attempt(service->status(m_session->accessToken));
    // ended() comes first: once the tasks have ended, m_future must not be touched.
    if (status.ended() || !m_future->isCurrent(ticket))
        co_return;
    if (!status) {
        // A later read shows the spinner again, not the old panels.
        m_status.reset();
        m_future->fail(ticket, status.failure());
        Q_EMIT bodyChanged();
        co_return;
    }
    // The status is stored before the ticket completes, so whoever hears of the completion finds
    // the new value.
    _setStatus(*status);
    m_future->complete(ticket);
}

// Does not look at m_busy or m_importing, so it can run beside an action; the tickets settle which
// status is shown.
void TraktViewController::reload()
{
    if (!m_session || m_ended)
        return;
    _setMessage(std::nullopt);
    _readStatus();
    m_tasks.start(loadImportStatus());
    m_review->reload();
}

void TraktViewController::start()
{
    if (!m_session || m_ended || m_busy)
        return;
    // Set before the task starts, so a second press is refused at once. start, complete and
    // disconnect share this flag and exclude one another.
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
    // A failure leaves m_deviceAuth alone, so a code from an earlier start can still be completed.
    if (auth) {
        _setDeviceAuth(*auth);
        _setMessage(QStringLiteral("Codigo gerado. Autorize no Trakt e volte para verificar."));
    } else {
        _setMessage(auth.failure().message());
    }
    // Once the route has completed, the flag stays set and the link actions remain refused while
    // the overlay goes away.
    if (isShown())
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

// `auth` is taken by value, so the ids belong to the coroutine's frame and do not depend on
// m_deviceAuth. On failure m_deviceAuth is kept and the user can check the same code again.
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
    if (isShown())
        _setBusy(false);
}

// Hides QObject::disconnect inside this class: cutting a signal connection here needs the
// qualified name.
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
        // A status read begun before the unlinking could still answer "connected"; the new ticket
        // makes that answer stale.
        const quint64 ticket = m_future->begin();
        _setStatus(*status);
        m_future->complete(ticket);
        _setMessage(QStringLiteral("Trakt desconectado deste perfil."));
    } else {
        _setMessage(status.failure().message());
    }
    if (isShown())
        _setBusy(false);
}

void TraktViewController::openVerificationUrl()
{
    if (!m_deviceAuth)
        return;
    // The address came with the server's answer, so it is checked before it reaches the system's
    // URL handler. A refused one makes the press do nothing.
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
    if (job.ended() || !job || !isShown())
        co_return;
    _setImportJob(*job);
}

void TraktViewController::_setImportJob(std::optional<TraktImportJobModel> job)
{
    m_importJob = std::move(job);
    Q_EMIT importChanged();
    // The review can be opened only when its job is done, so each change of job must be passed on
    // to it.
    m_review->setImportJob(m_importJob);
}

void TraktViewController::importWatched()
{
    // Apart from m_busy, so an import and a link action may run at the same time.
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
    // Holds a copy, as `processed` is gone when its block ends; both steps then share the failure
    // path below.
    std::optional<Failure> failure;
    if (started) {
        _setImportJob(started->job);
        _setMessage(QStringLiteral("Importacao criada. Processando historico do Trakt..."));
        // Exactly one processing step, whatever the job's status then is.
        auto processed = co_await m_tasks.attempt(service->importWatchedProcessNext(token));
        if (processed.ended())
            co_return;
        if (processed) {
            // An answer without a job leaves the one from the start call in place.
            if (processed->job)
                _setImportJob(processed->job);
            _setMessage(QStringLiteral("Historico do Trakt processado."));
            // Awaited, so the import button stays off until the review has read its page again.
            co_await m_review->loadReconciliation(1);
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
        // The job is read again because a failed step may have left it changed on the server.
        // loadImportStatus sets no message, so the failure text stays visible.
        co_await loadImportStatus();
        if (m_ended)
            co_return;
    }
    if (isShown()) {
        m_importing = false;
        Q_EMIT importChanged();
    }
}

} // namespace telvora
