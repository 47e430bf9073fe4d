#include "controller/import_m3u/ImportRecoveryOverlayController.h"

#include "core/Clock.h"
#include "core/TextLimits.h"
#include "model/catalog/OptionalVariant.h"

#include <QDateTime>
#include <QLoggingCategory>
#include <QStringList>

#include <algorithm>
#include <utility>

namespace telvora {

namespace {

Q_LOGGING_CATEGORY(lcImportOverlay, "telvora.import.overlay")

std::function<std::shared_ptr<const ImportService>()> &serviceFactory()
{
    static std::function<std::shared_ptr<const ImportService>()> factory;
    return factory;
}

std::shared_ptr<const ImportService> defaultService()
{
    return serviceFactory() ? serviceFactory()() : std::make_shared<const ImportService>();
}

double clampedRing(double value)
{
    return std::clamp(value, 0.0, 1.0);
}

const QString manualModeName = QStringLiteral("manual");
const QString recoveryModeName = QStringLiteral("onboardingRecovery");

} // namespace

void ImportRecoveryOverlayController::setServiceFactory(
    std::function<std::shared_ptr<const ImportService>()> factory)
{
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
    connect(m_countdownTimer, &ClockTimer::timeout, this, &ImportRecoveryOverlayController::_countdownTick);
    connect(m_preparationTimer, &ClockTimer::timeout, this,
            &ImportRecoveryOverlayController::_preparationTick);
    m_display = _derive();
}

ImportRecoveryOverlayController::~ImportRecoveryOverlayController()
{
    dispose();
}

// --- inputs ---------------------------------------------------------------------

void ImportRecoveryOverlayController::setSession(const AuthSessionModel &session)
{
    if (m_disposed || (m_session && *m_session == session))
        return;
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

void ImportRecoveryOverlayController::setMode(ImportOverlayMode mode)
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
    _refresh();
}

QString ImportRecoveryOverlayController::modeName() const
{
    return m_mode == ImportOverlayMode::manual ? manualModeName : recoveryModeName;
}

void ImportRecoveryOverlayController::setModeName(const QString &name)
{
    if (name == manualModeName)
        setMode(ImportOverlayMode::manual);
    else if (name == recoveryModeName)
        setMode(ImportOverlayMode::onboardingRecovery);
    else
        qCWarning(lcImportOverlay) << "unknown import panel mode" << name << "; ignored";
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
    setInitialJob(variantValue<ImportJobModel>(job));
}

void ImportRecoveryOverlayController::setFrameWait(FrameWait *wait)
{
    if (m_frameWait == wait)
        return;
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

bool ImportRecoveryOverlayController::_countdownActive() const
{
    const std::optional<ImportJobModel> &shown = _shownJob();
    return _recovery() && !m_autoRecoveryStarted && (!shown || shown->isFailed());
}

bool ImportRecoveryOverlayController::_hidingAllowed() const
{
    return !(_countdownActive() && m_countdownSeconds != 0) && !m_preparingCatalog;
}

ImportRecoveryOverlayController::Display ImportRecoveryOverlayController::_derive() const
{
    Display d;
    d.countdownSeconds = m_countdownSeconds;
    d.preparationSeconds = m_preparationSeconds;
    d.autoRecoveryStarted = m_autoRecoveryStarted;
    d.preparingCatalog = m_preparingCatalog;
    d.catalogPrepared = m_catalogPrepared;

    d.shownJob = _shownJob();
    const std::optional<ImportJobModel> &shown = d.shownJob;
    const bool finished = shown && shown->isFinished();
    const bool failed = shown && shown->isFailed();
    d.busy = m_import->busy();
    // A job whose id the server gave but that has not been read yet (its
    // first read failed or found nothing) still runs there: starting another
    // import or resume meanwhile would make a second one.
    const bool unreadJob = !m_import->hasJob() && m_import->isFollowing();
    const bool working = d.busy || unreadJob;
    d.running = working || (shown && !finished && !failed);
    d.reimportAllowed = shown ? shown->manualReimportAllowed : true;
    d.onboardingLook = _recovery() || (shown && shown->isOnboarding() && !finished);
    d.countdownActive = _countdownActive();
    d.hidingAllowed = _hidingAllowed();

    if (!d.onboardingLook) {
        d.headerTitle = QStringLiteral("Importar lista M3U");
        d.headerSubtitle = QStringLiteral(
            "Atualize sua lista quando quiser. O servidor baixa, conta e importa "
            "tudo em fila sem bloquear o player.");
        d.badge = Badge::Manual;
        d.badgeIcon = QStringLiteral("playlist_add_check");
    } else {
        if (m_preparingCatalog) {
            d.headerTitle = QStringLiteral("Preparando catalogo...");
            d.headerSubtitle = QStringLiteral("A importacao terminou. Estamos atualizando as contagens, "
                                              "categorias e filtros antes de liberar a Home.");
        } else if (finished) {
            d.headerTitle = QStringLiteral("Seu catalogo esta pronto");
            d.headerSubtitle = QStringLiteral("A recuperacao foi concluida com sucesso. Seu catalogo esta "
                                              "completo e disponivel para explorar.");
        } else if (failed) {
            d.headerTitle = QStringLiteral("Vamos retomar seu catalogo");
            d.headerSubtitle = QStringLiteral("A recuperacao foi interrompida, mas ja sabemos onde estava o "
                                              "problema. Voce pode retomar agora e continuar navegando "
                                              "enquanto completamos tudo por aqui.");
        } else {
            d.headerTitle = QStringLiteral("Estamos completando seu catalogo");
            d.headerSubtitle = QStringLiteral("A importacao inicial foi interrompida. Vamos continuar a "
                                              "recuperacao agora. Voce pode ocultar esta tela e navegar pelo "
                                              "catalogo enquanto completamos tudo por aqui.");
        }
        if (m_preparingCatalog) {
            d.badge = Badge::PreparingRing;
            d.ringValue = clampedRing((preparationStartSeconds - m_preparationSeconds)
                                      / double(preparationStartSeconds));
            d.badgeIcon = QStringLiteral("tune");
        } else if (finished) {
            d.badge = Badge::FinishedRing;
            d.ringValue = 1;
            d.badgeIcon = QStringLiteral("check");
        } else if (d.countdownActive) {
            d.badge = Badge::CountdownRing;
            d.ringValue = clampedRing((countdownStartSeconds - m_countdownSeconds)
                                      / double(countdownStartSeconds));
            d.badgeIcon = QStringLiteral("hourglass_top");
            d.badgeSeconds = QString::number(m_countdownSeconds);
        } else {
            d.badge = Badge::SpinningRing;
            d.badgeIcon = QStringLiteral("sync");
        }
    }

    d.linkFieldEnabled = !d.running;
    d.reimportEnabled = !d.running && d.reimportAllowed;
    if (shown && !d.reimportAllowed)
        d.blockedReimportText = blockedReimportTextFor(*shown);
    d.errorText = m_import->errorMessage();

    if (shown) {
        d.statusTone = finished ? StatusTone::Finished : failed ? StatusTone::Failed : StatusTone::Running;
        d.statusIcon = finished ? QStringLiteral("check")
            : failed            ? QStringLiteral("support_agent")
                                : QStringLiteral("cloud_sync");
        d.statusTitle = statusTitleFor(*shown);
        d.statusRows = statusRowsFor(*shown, !d.onboardingLook);
        d.preparationVisible = m_preparingCatalog;
        d.manualResumeVisible = !d.onboardingLook && failed && shown->recoverable;
    }
    d.preparationText = m_preparationSeconds >= 1
        ? QStringLiteral("Preparando catalogo... %1s").arg(m_preparationSeconds)
        : QStringLiteral("Preparando catalogo...");
    d.preparationProgress = clampedRing((preparationStartSeconds - m_preparationSeconds)
                                        / double(preparationStartSeconds));
    d.manualResumeEnabled = !working;

    if (d.onboardingLook) {
        if (finished) {
            d.onboardingAction = OnboardingAction::explore;
            d.onboardingButtonText = QStringLiteral("Explorar seu catalogo");
            d.onboardingButtonEnabled = !d.busy && d.hidingAllowed;
        } else if (failed && shown->recoverable) {
            d.onboardingAction = OnboardingAction::resume;
            d.onboardingButtonText = QStringLiteral("Retomar recuperacao");
            d.onboardingButtonEnabled = !working;
        } else if (d.hidingAllowed) {
            d.onboardingAction = OnboardingAction::hide;
            d.onboardingButtonText = QStringLiteral("Ocultar esta tela");
            d.onboardingButtonEnabled = !d.busy;
        } else {
            d.onboardingAction = OnboardingAction::wait;
            d.onboardingButtonText = QStringLiteral("A recuperacao comeca em %1 s").arg(m_countdownSeconds);
            d.onboardingButtonEnabled = false;
        }
    }
    return d;
}

void ImportRecoveryOverlayController::_refresh()
{
    if (m_disposed)
        return;
    Display next = _derive();
    if (next == m_display)
        return;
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
    m_started = true;
    connect(m_import, &ImportController::changed, this, &ImportRecoveryOverlayController::_onImportChanged);
    const std::optional<ImportJobModel> initial = m_initialJob;
    if (initial) {
        m_import->setJob(initial);
        setLinkText(initial->sourceUrl.value_or(QString()));
    }
    const QPointer<ImportRecoveryOverlayController> self(this);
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
        if (framed.ended() || m_disposed)
            co_return;
    }
    if (!initial)
        co_return;
    if (!_reportJob(*initial))
        co_return;
    if (_recovery() && initial->isFinished()) {
        _startCatalogPreparation();
        _refresh();
    }
}

bool ImportRecoveryOverlayController::_reportJob(const ImportJobModel &job)
{
    const JobSignature signature{job.id, job.status, job.importedCount};
    if (m_reported == signature)
        return true;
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
    _refresh();
}

void ImportRecoveryOverlayController::_run(QCoro::Task<> operation)
{
    m_tasks.start(std::move(operation));
}

// --- countdown and resume ------------------------------------------------------------

void ImportRecoveryOverlayController::_startCountdown()
{
    m_countdownTimer->stop();
    m_countdownTimer->start(tickMs);
}

void ImportRecoveryOverlayController::_countdownTick()
{
    if (m_disposed) {
        m_countdownTimer->stop();
        return;
    }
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
    m_autoRecoveryStarted = true;
    _run(m_import->recoverLast(_accessToken(), ImportJobModel::originOnboardingAutoRecovery));
}

void ImportRecoveryOverlayController::_resumeRecovery()
{
    m_countdownTimer->stop();
    m_countdownSeconds = 0;
    m_autoRecoveryStarted = true;
    _run(m_import->recoverLast(_accessToken(), ImportJobModel::originOnboardingAutoRecovery));
    _refresh();
}

// --- catalog preparation ---------------------------------------------------------------

void ImportRecoveryOverlayController::_startCatalogPreparation()
{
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
    if (m_preparationSeconds > 1) {
        --m_preparationSeconds;
    } else {
        m_preparationTimer->stop();
        m_preparationSeconds = 0;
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
    const Display d = _derive();
    if (d.onboardingLook || !d.reimportEnabled)
        return;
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
    m_disposed = true;
    m_countdownTimer->stop();
    m_preparationTimer->stop();
    disconnect(m_import, nullptr, this, nullptr);
    m_import->dispose();
    m_tasks.end();
}

// --- rules ---------------------------------------------------------------------------

std::optional<QString> ImportRecoveryOverlayController::jobDateText(const std::optional<QString> &text)
{
    if (!text || text->trimmed().isEmpty())
        return std::nullopt;
    QString iso = *text;
    // The backend writes "2026-03-01 08:05:00"; ISO-8601 wants a "T" there.
    const auto blank = std::find_if(iso.begin(), iso.end(), [](QChar c) { return c.isSpace(); });
    if (blank != iso.end())
        *blank = QLatin1Char('T');
    // Without a zone the time is local; "Z" and offsets are converted to it.
    const QDateTime parsed = QDateTime::fromString(iso, Qt::ISODateWithMs);
    if (!parsed.isValid())
        return std::nullopt;
    return parsed.toLocalTime().toString(QStringLiteral("dd/MM/yyyy HH:mm"));
}

QString ImportRecoveryOverlayController::blockedReimportTextFor(const ImportJobModel &job)
{
    if (const std::optional<QString> date = jobDateText(job.nextAllowedAt))
        return QStringLiteral("Proxima reimportacao manual disponivel em ") + *date + QLatin1Char('.');
    return QStringLiteral("Reimportacao manual disponivel a cada %1 dias.").arg(job.intervalDays);
}

QString ImportRecoveryOverlayController::statusLabel(const QString &status)
{
    const QString lower = status.toLower();
    if (lower == QLatin1String("pending"))
        return QStringLiteral("Na fila");
    if (lower == QLatin1String("checking_link"))
        return QStringLiteral("Verificando lista");
    if (lower == QLatin1String("downloading"))
        return QStringLiteral("Baixando lista");
    if (lower == QLatin1String("importing"))
        return QStringLiteral("Importando catalogo");
    if (lower == QLatin1String("finished"))
        return QStringLiteral("Concluida");
    if (lower == QLatin1String("failed"))
        return QStringLiteral("Interrompida");
    return QStringLiteral("Processando");
}

QString ImportRecoveryOverlayController::statusTitleFor(const ImportJobModel &job)
{
    if (job.isFinished())
        return job.originContext == ImportJobModel::originManualReimport
            ? QStringLiteral("Atualização concluída")
            : QStringLiteral("Catalogo concluido.");
    if (job.isFailed())
        return QStringLiteral("A ultima importacao foi interrompida.");
    return QStringLiteral("Importacao em andamento.");
}

QList<ImportRecoveryOverlayController::StatusRow> ImportRecoveryOverlayController::statusRowsFor(
    const ImportJobModel &job, bool manualLook)
{
    QList<StatusRow> rows{{QStringLiteral("Status"), statusLabel(job.status)}};
    if (job.queuePosition)
        rows.append({QStringLiteral("Posicao na fila"), QString::number(*job.queuePosition)});
    if (job.estimatedItems > 0)
        rows.append({QStringLiteral("Itens estimados"), QString::number(job.estimatedItems)});
    if (job.importedCount > 0)
        rows.append({QStringLiteral("Importados"),
                     QStringLiteral("%1 (%2 filmes, %3 series, %4 TV)")
                         .arg(job.importedCount)
                         .arg(job.movieCount)
                         .arg(job.seriesCount)
                         .arg(job.liveCount)});
    if (job.isManualReimport() && job.newMovieCount + job.newSeriesCount + job.newLiveCount > 0) {
        QStringList parts;
        if (job.newMovieCount > 0)
            parts.append(QStringLiteral("%1 filmes").arg(job.newMovieCount));
        if (job.newSeriesCount > 0)
            parts.append(QStringLiteral("%1 episódios").arg(job.newSeriesCount));
        if (job.newLiveCount > 0)
            parts.append(QStringLiteral("%1 TV").arg(job.newLiveCount));
        rows.append({QStringLiteral("Itens novos"), parts.join(QStringLiteral(", "))});
    }
    if (manualLook && job.isFinished()) {
        // The finishing time, else the last update when that gives no date.
        std::optional<QString> when = jobDateText(job.finishedAt);
        if (!when)
            when = jobDateText(job.updatedAt);
        if (when)
            rows.append({QStringLiteral("Quando"), *when});
    }
    return rows;
}

} // namespace telvora
