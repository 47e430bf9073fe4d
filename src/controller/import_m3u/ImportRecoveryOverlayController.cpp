/*
 * Keeps the private state of an import panel and turns it, with the import job's state, into one
 * display value for the view. Timer ticks and job changes alter the fields first and then call
 * _refresh(), which derives the display anew and signals only a difference. start() must run once
 * the inputs are set: it connects the job's signal and chooses between a countdown and a load. A
 * receiver of a signal may dispose of the panel or delete it, so start(), _reportJob() and
 * _onImportChanged() watch themselves through a QPointer before they go on.
 */
#include "controller/import_m3u/ImportRecoveryOverlayController.h"

#include "core/Clock.h"
#include "core/TextLimits.h"
#include "model/catalog/OptionalVariant.h"

#include <QLoggingCategory>

#include <utility>

namespace telvora {

namespace {

Q_LOGGING_CATEGORY(lcImportOverlay, "telvora.import.overlay")

std::function<std::shared_ptr<const ImportService>()> &serviceFactory()
{
    // Built on the first call, so the order in which static objects are initialised does not
    // matter. It begins empty, which defaultService() takes as "no factory installed".
    static std::function<std::shared_ptr<const ImportService>()> factory;
    return factory;
}

std::shared_ptr<const ImportService> defaultService()
{
    // The first call fetches the stored function, the last pair of parentheses runs it. An empty
    // std::function throws when called, hence the test.
    return serviceFactory() ? serviceFactory()() : std::make_shared<const ImportService>();
}

} // namespace

void ImportRecoveryOverlayController::setServiceFactory(
    std::function<std::shared_ptr<const ImportService>()> factory)
{
    // Counts for controllers built from now on without a service of their own; existing ones keep
    // what they were given.
    serviceFactory() = std::move(factory);
}

ImportRecoveryOverlayController::ImportRecoveryOverlayController(QObject *parent)
    : ImportRecoveryOverlayController(defaultService(), parent)
{
}

ImportRecoveryOverlayController::ImportRecoveryOverlayController(std::shared_ptr<const ImportService> service,
                                                                 QObject *parent)
    : QObject(parent)
    , m_import(new ImportController(std::move(service), this))
    , m_countdownTimer(Clock::instance().createTimer(this))
    , m_preparationTimer(Clock::instance().createTimer(this))
{
    // The ticks are connected here, but the import's changed signal only in start(), so nothing
    // moves the panel forward before that.
    connect(m_countdownTimer, &ClockTimer::timeout, this, &ImportRecoveryOverlayController::_countdownTick);
    connect(m_preparationTimer, &ClockTimer::timeout, this,
            &ImportRecoveryOverlayController::_preparationTick);
    // Comes last because _inputs() reads m_import. Assigned without stateChanged, as nobody can be
    // connected yet; the getters thus have values before start().
    m_display = _derive();
}

ImportRecoveryOverlayController::~ImportRecoveryOverlayController()
{
    // The fields still exist while this body runs, so dispose() can reach the timers, m_import and
    // m_tasks.
    dispose();
}

// --- inputs ---------------------------------------------------------------------

void ImportRecoveryOverlayController::setSession(const AuthSessionModel &session)
{
    if (m_disposed || (m_session && *m_session == session))
        return;
    // No _refresh(): the session is not among the rules' inputs. Its token is read when a request
    // is made, so a new session counts from the next request on.
    m_session = session;
    Q_EMIT inputsChanged();
}

QVariant ImportRecoveryOverlayController::sessionValue() const
{
    return optionalVariant(m_session);
}

void ImportRecoveryOverlayController::setSessionValue(const QVariant &session)
{
    if (const auto value = variantValue<AuthSessionModel>(session))
        setSession(*value);
    else
        qCWarning(lcImportOverlay) << "the import panel needs a session; ignored";
}

void ImportRecoveryOverlayController::setMode(Mode mode)
{
    if (m_disposed || mode == m_mode)
        return;
    if (m_started) {
        // The panel's state machine belongs to the mode it started in.
        qCWarning(lcImportOverlay) << "the mode of a started import panel does not change; ignored";
        return;
    }
    m_mode = mode;
    Q_EMIT inputsChanged();
    // The mode feeds _inputs(), so the display can change even before start().
    _refresh();
}

void ImportRecoveryOverlayController::setInitialJob(const std::optional<ImportJobModel> &job)
{
    if (m_disposed || job == m_initialJob)
        return;
    m_initialJob = job;
    Q_EMIT inputsChanged();
    _refresh();
}

QVariant ImportRecoveryOverlayController::initialJobValue() const
{
    return optionalVariant(m_initialJob);
}

void ImportRecoveryOverlayController::setInitialJobValue(const QVariant &job)
{
    // A value without a job clears the initial job, whereas setSessionValue() keeps the old
    // session in that case.
    setInitialJob(variantValue<ImportJobModel>(job));
}

void ImportRecoveryOverlayController::setFrameWait(FrameWait *wait)
{
    if (m_frameWait == wait)
        return;
    // Held in a QPointer: a wait object destroyed early reads as null, and _afterFirstFrame() then
    // goes on without waiting.
    m_frameWait = wait;
    Q_EMIT inputsChanged();
}

void ImportRecoveryOverlayController::setLinkText(const QString &text)
{
    if (m_disposed)
        return;
    if (text_limits::takeEdit(m_linkText, text, text_limits::bounded(text, text_limits::link))
        != text_limits::Edit::Same)
        Q_EMIT linkTextChanged();
}

QString ImportRecoveryOverlayController::_accessToken() const
{
    return m_session ? m_session->accessToken : QString();
}

// --- what the panel shows ----------------------------------------------------------

const std::optional<ImportJobModel> &ImportRecoveryOverlayController::_shownJob() const
{
    return m_import->job() ? m_import->job() : m_initialJob;
}

import_overlay::Inputs ImportRecoveryOverlayController::_inputs() const
{
    // The rules see nothing but this snapshot. A new field that should affect the display must be
    // copied here, and its changes followed by _refresh().
    import_overlay::Inputs in;
    in.recovery = _recovery();
    in.shownJob = _shownJob();
    in.busy = m_import->busy();
    // A job is being followed but its state is not held yet; shownJob is then only the initial
    // job, and this flag lets the rules tell.
    in.unreadJob = !m_import->hasJob() && m_import->isFollowing();
    in.errorText = m_import->errorMessage();
    in.countdownSeconds = m_countdownSeconds;
    in.preparationSeconds = m_preparationSeconds;
    in.autoRecoveryStarted = m_autoRecoveryStarted;
    in.preparingCatalog = m_preparingCatalog;
    in.catalogPrepared = m_catalogPrepared;
    return in;
}

bool ImportRecoveryOverlayController::_countdownActive() const
{
    // Asks the rules about the current fields; m_display.countdownActive lags behind until the
    // next _refresh().
    return import_overlay::countdownActive(_inputs());
}

bool ImportRecoveryOverlayController::_hidingAllowed() const
{
    return import_overlay::hidingAllowed(_inputs());
}

ImportRecoveryOverlayController::Display ImportRecoveryOverlayController::_derive() const
{
    return import_overlay::derive(_inputs());
}

void ImportRecoveryOverlayController::_refresh()
{
    if (m_disposed)
        return;
    Display next = _derive();
    if (next == m_display)
        return;
    // Stored before the signal, so a handler that reads any property gets the new state.
    m_display = std::move(next);
    Q_EMIT stateChanged();
}

QVariant ImportRecoveryOverlayController::shownJobValue() const
{
    return optionalVariant(m_display.shownJob);
}

QVariantList ImportRecoveryOverlayController::statusRowList() const
{
    QVariantList rows;
    for (const StatusRow &row : m_display.statusRows)
        rows.append(QVariantMap{{QStringLiteral("label"), row.label}, {QStringLiteral("value"), row.value}});
    return rows;
}

bool ImportRecoveryOverlayController::isCountdownRunning() const
{
    return m_countdownTimer->isActive();
}

bool ImportRecoveryOverlayController::isPreparationRunning() const
{
    return m_preparationTimer->isActive();
}

// --- start and the controller's notifications ------------------------------------------

void ImportRecoveryOverlayController::start()
{
    if (m_started || m_disposed)
        return;
    // Set before any call that can signal, so a nested start() returns at once and setMode() is
    // already locked.
    m_started = true;
    connect(m_import, &ImportController::changed, this, &ImportRecoveryOverlayController::_onImportChanged);
    // A copy, since a handler may replace m_initialJob during the calls below; _afterFirstFrame()
    // still gets the job the panel started with.
    const std::optional<ImportJobModel> initial = m_initialJob;
    if (initial) {
        m_import->setJob(initial);
        setLinkText(initial->sourceUrl.value_or(QString()));
    }
    const QPointer<ImportRecoveryOverlayController> self(this);
    // While the countdown applies, nothing is requested yet: its last tick calls recoverLast(). In
    // the other cases the last job is loaded at once.
    if (_countdownActive())
        _startCountdown();
    else
        _run(m_import->loadLast(_accessToken()));
    // The first notification may have closed the panel.
    if (!self || m_disposed)
        return;
    _refresh();
    m_tasks.start(_afterFirstFrame(initial));
}

QCoro::Task<> ImportRecoveryOverlayController::_afterFirstFrame(std::optional<ImportJobModel> initial)
{
    if (m_frameWait) {
        FrameWait *wait = m_frameWait;
        const auto framed = co_await m_tasks.attempt(wait->frameFinished(this));
        // ended() is tested first: the destructor also ends the scope, so the panel may be gone
        // and m_disposed must not be read then.
        if (framed.ended() || m_disposed)
            co_return;
    }
    if (!initial)
        co_return;
    // Runs in both modes, while _onImportChanged() reports jobs in recovery mode only. If that
    // method has just reported this same job, the call sends nothing and still returns true.
    if (!_reportJob(*initial))
        co_return;
    if (_recovery() && initial->isFinished()) {
        _startCatalogPreparation();
        _refresh();
    }
}

bool ImportRecoveryOverlayController::_reportJob(const ImportJobModel &job)
{
    // Only these three fields count as a change. Job 7 going from 100 to 250 imported items is
    // announced; another notification with 250 is not, even if other fields differ.
    const JobSignature signature{job.id, job.status, job.importedCount};
    if (m_reported == signature)
        return true;
    // Recorded before the emit, so a handler that leads back here with the same job does not
    // announce it twice.
    m_reported = signature;
    const QPointer<ImportRecoveryOverlayController> self(this);
    Q_EMIT jobUpdated(job);
    return self && !m_disposed;
}

void ImportRecoveryOverlayController::_onImportChanged()
{
    if (m_disposed)
        return;
    const QPointer<ImportRecoveryOverlayController> self(this);
    const std::optional<ImportJobModel> job = m_import->job();
    // What the user typed is never replaced.
    if (job && job->sourceUrl && !job->sourceUrl->isEmpty() && m_linkText.isEmpty()) {
        setLinkText(*job->sourceUrl);
        if (!self || m_disposed)
            return;
    }
    if (_recovery() && job) {
        if (!_reportJob(*job))
            return;
        if (job->isFinished() && !m_catalogPrepared)
            _startCatalogPreparation();
    }
    // A followed job that failed before any resume: the countdown once more
    // (it has not run yet, or it is still running).
    if (_countdownActive() && !m_countdownTimer->isActive())
        _startCountdown();
    // One refresh at the end gathers the new job, the preparation and the countdown into a single
    // stateChanged.
    _refresh();
}

void ImportRecoveryOverlayController::_run(QCoro::Task<> operation)
{
    // The result is not awaited here; the panel learns of it through ImportController::changed.
    // Running inside m_tasks lets dispose() end the operation.
    m_tasks.start(std::move(operation));
}

// --- countdown and resume ------------------------------------------------------------

void ImportRecoveryOverlayController::_startCountdown()
{
    // Both start() and _onImportChanged() may come here. A repeated call restarts the current
    // second, but the seconds already counted stay counted.
    m_countdownTimer->stop();
    m_countdownTimer->start(tickMs);
}

void ImportRecoveryOverlayController::_countdownTick()
{
    if (m_disposed) {
        m_countdownTimer->stop();
        return;
    }
    // From 10, nine ticks lead down to 1; the tenth finds 1, stops the timer and resumes the
    // import.
    if (m_countdownSeconds > 1) {
        --m_countdownSeconds;
        _refresh();
        return;
    }
    m_countdownTimer->stop();
    m_countdownSeconds = 0;
    _startAutomaticResume();
    _refresh();
}

void ImportRecoveryOverlayController::_startAutomaticResume()
{
    if (m_autoRecoveryStarted)
        return;
    // Set before the call, because the task may run and signal a change before _run() returns.
    // _onImportChanged() must then already see that a resume has begun, or a failure could start
    // the countdown again.
    m_autoRecoveryStarted = true;
    _run(m_import->recoverLast(_accessToken(), ImportJobModel::originOnboardingAutoRecovery));
}

void ImportRecoveryOverlayController::_resumeRecovery()
{
    // Stopped first, so no later tick starts a second resume. Unlike the automatic path there is
    // no check of m_autoRecoveryStarted, which lets the button try again after a failure.
    m_countdownTimer->stop();
    m_countdownSeconds = 0;
    m_autoRecoveryStarted = true;
    _run(m_import->recoverLast(_accessToken(), ImportJobModel::originOnboardingAutoRecovery));
    _refresh();
}

// --- catalog preparation ---------------------------------------------------------------

void ImportRecoveryOverlayController::_startCatalogPreparation()
{
    // Makes the preparation run once per panel, however often a finished job is notified. Callers
    // refresh the display themselves.
    if (m_disposed || !_recovery() || m_catalogPrepared || m_preparingCatalog)
        return;
    m_preparationTimer->stop();
    m_preparingCatalog = true;
    m_preparationSeconds = preparationStartSeconds;
    m_preparationTimer->start(tickMs);
}

void ImportRecoveryOverlayController::_preparationTick()
{
    if (m_disposed) {
        m_preparationTimer->stop();
        return;
    }
    // From 5, four ticks lead down to 1 and the fifth ends the preparation.
    if (m_preparationSeconds > 1) {
        --m_preparationSeconds;
    } else {
        m_preparationTimer->stop();
        m_preparationSeconds = 0;
        // Both flags change before the refresh, so the view is not shown a state that is neither
        // preparing nor prepared.
        m_preparingCatalog = false;
        m_catalogPrepared = true;
    }
    _refresh();
}

// --- the user's actions --------------------------------------------------------------

void ImportRecoveryOverlayController::_requestHide()
{
    if (m_disposed)
        return;
    // A copy, so the job stays valid for all receivers of finished() even if one of them changes
    // the panel.
    const std::optional<ImportJobModel> shown = _shownJob();
    if (_recovery() && shown && shown->isFinished() && !m_preparingCatalog && m_catalogPrepared) {
        Q_EMIT finished(*shown);
        return;
    }
    Q_EMIT closeRequested();
}

void ImportRecoveryOverlayController::backToCatalog()
{
    if (m_disposed || m_display.onboardingLook)
        return;
    Q_EMIT closeRequested();
}

void ImportRecoveryOverlayController::escapePressed()
{
    if (m_disposed || !_hidingAllowed())
        return;
    _requestHide();
}

void ImportRecoveryOverlayController::reimport()
{
    if (m_disposed || !m_started)
        return;
    // Derived again rather than read from m_display, so the decision rests on the current state
    // even if the view's button has not caught up.
    const Display d = _derive();
    if (d.onboardingLook || !d.reimportEnabled)
        return;
    // Only the request gets the trimmed link; the field keeps its text.
    const QString link = m_linkText.trimmed();
    if (link.isEmpty())
        return;
    _run(m_import->scheduleUrl(_accessToken(), ImportJobModel::originManualReimport, link));
}

void ImportRecoveryOverlayController::resumeManualImport()
{
    if (m_disposed || !m_started)
        return;
    const Display d = _derive();
    if (!d.manualResumeVisible || !d.manualResumeEnabled)
        return;
    _run(m_import->recoverLast(_accessToken(), ImportJobModel::originManualRecovery));
}

void ImportRecoveryOverlayController::pressOnboardingButton()
{
    if (m_disposed || !m_started)
        return;
    const Display d = _derive();
    if (!d.onboardingLook || !d.onboardingButtonEnabled)
        return;
    // explore and hide share a path because _requestHide() itself picks the signal. Without a
    // default label, compilers can warn when an action is added but not handled.
    switch (d.onboardingAction) {
    case OnboardingAction::explore:
    case OnboardingAction::hide: _requestHide(); break;
    case OnboardingAction::resume: _resumeRecovery(); break;
    case OnboardingAction::wait: break;
    }
}

void ImportRecoveryOverlayController::dispose()
{
    if (m_disposed)
        return;
    // Set first, so whatever the steps below trigger already finds the panel disposed.
    m_disposed = true;
    m_countdownTimer->stop();
    m_preparationTimer->stop();
    // Cut before m_import is disposed of, so a change it signals while ending does not reach the
    // panel.
    disconnect(m_import, nullptr, this, nullptr);
    m_import->dispose();
    m_tasks.end();
}

} // namespace telvora
