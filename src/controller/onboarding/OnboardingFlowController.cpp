/*
 * Runs the first-run flow as guarded coroutines around one session held in m_session. The action
 * methods hand their coroutine to m_tasks; it checks its preconditions, raises a flag, announces
 * the state, awaits a service, and writes the answer only if the flow still lives. m_busy lets one
 * profile action run at a time, while m_probeGeneration ties a link check to the text it was made
 * for. Import state is not copied here: the getters read it from m_import, whose changes are
 * passed on as stateChanged. start() has to come first, since the profile and import actions
 * return at once without a session.
 */
#include "controller/onboarding/OnboardingFlowController.h"

#include "core/TextLimits.h"
#include "model/catalog/OptionalVariant.h"
#include "service/probe/OnboardingM3uProbeService.h"

#include <algorithm>

namespace telvora {

namespace {

// The text for failure kinds whose own message _friendly does not pass on.
const QString genericFailure = QStringLiteral("Nao foi possivel concluir agora. Tente novamente.");

QVariantMap row(const QString &label, const QString &value)
{
    return {{QStringLiteral("label"), label}, {QStringLiteral("value"), value}};
}

// DD/MM/YYYY HH:MM in local time, the year as it is.
QString expiryText(const QDateTime &at)
{
    // Converted once, so that day, month, year and time all come from the same local moment: 01:30
    // UTC on 1 January, in a zone three hours behind, gives 31/12 of the year before at 22:30.
    const QDateTime local = at.toLocalTime();
    return local.toString(QStringLiteral("dd/MM/")) + QString::number(local.date().year())
           + local.toString(QStringLiteral(" HH:mm"));
}

} // namespace

OnboardingFlowController::Services OnboardingFlowController::defaultServices()
{
    Services services;
    services.profiles = std::make_shared<const OnboardingProfileService>();
    services.auth = std::make_shared<const AuthService>();
    services.import = std::make_shared<const ImportService>();
    services.probe = [](QString link) { return OnboardingM3uProbeService().probe(std::move(link)); };
    return services;
}

OnboardingFlowController::OnboardingFlowController(QObject *parent)
    : OnboardingFlowController(defaultServices(), parent)
{
}

// m_import is built from m_services.import, not from the argument, because the argument has been
// moved from by then. This relies on m_services being declared before m_import in the class.
OnboardingFlowController::OnboardingFlowController(Services services, QObject *parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_import(new ImportController(m_services.import, this))
{
    // running, jobShown, canProbe, canImport, jobState and statusRows are computed from m_import,
    // so each of its changes has to be announced as a change of this controller too.
    connect(m_import, &ImportController::changed, this, [this] {
        // Clears only an error that _importList marked as passing, once the import controller no
        // longer reports one. Other list errors, such as the demand to check the list first, stay
        // through job updates.
        if (m_listErrorPasses && !m_import->hasError()) {
            m_listErrorPasses = false;
            m_listError.clear();
        }
        Q_EMIT stateChanged();
    });
}

OnboardingFlowController::~OnboardingFlowController()
{
    dispose();
}

void OnboardingFlowController::start(const QVariant &session, bool startAtList)
{
    // A variant that yields no session starts nothing and leaves m_started false, so a later call
    // with a proper one still works.
    if (const auto value = variantValue<AuthSessionModel>(session))
        start(*value, startAtList);
}

void OnboardingFlowController::start(const AuthSessionModel &session, bool startAtList)
{
    if (m_started || m_disposed)
        return;
    m_started = true;
    m_session = session;
    m_step = startAtList ? Step::List : Step::Profiles;
    // An account without profiles leaves m_chosen empty: chosenProfileId() is then 0 and
    // _continueToList refuses to go on.
    if (!session.profiles.isEmpty())
        m_chosen = session.profiles.first();
    // Signals go out after every field is set, so a slot that reads several properties sees one
    // consistent state.
    Q_EMIT sessionChanged();
    Q_EMIT stepChanged();
    Q_EMIT stateChanged();
    // Only a flow that opens at the list asks for the last job; arriving there through
    // _continueToList does not.
    if (startAtList)
        m_tasks.start(_loadInitialImportStatus());
}

void OnboardingFlowController::dispose()
{
    if (m_disposed)
        return;
    // Set before the import controller and the tasks are ended, so code that runs during either
    // call already finds the flow disposed.
    m_disposed = true;
    m_import->dispose();
    m_tasks.end();
}

QVariant OnboardingFlowController::sessionValue() const
{
    return m_session ? QVariant::fromValue(*m_session) : QVariant();
}

QVariantList OnboardingFlowController::profileList() const
{
    QVariantList list;
    if (m_session) {
        for (const ProfileModel &p : m_session->profiles)
            list.append(QVariant::fromValue(p));
    }
    return list;
}

int OnboardingFlowController::profileCount() const
{
    return m_session ? int(m_session->profiles.size()) : 0;
}

QString OnboardingFlowController::quotaText() const
{
    // A limit below 1 is shown as 1. With 2 profiles and a limit of 5 the text is "2/5".
    return QString::number(profileCount()) + QLatin1Char('/') + QString::number(std::max(m_maxProfiles, 1));
}

double OnboardingFlowController::quotaProgress() const
{
    // The cast keeps the fraction (2 of 5 is 0.4, not 0), the divisor of at least 1 prevents a
    // division by zero, and the clamp holds the bar at 1.0 when an account has more profiles than
    // its limit.
    return std::clamp(double(profileCount()) / std::max(m_maxProfiles, 1), 0.0, 1.0);
}

bool OnboardingFlowController::atProfileLimit() const
{
    return profileCount() >= m_maxProfiles;
}

void OnboardingFlowController::setNameText(const QString &text)
{
    // Every outcome but Same is announced, even when the kept text did not change, so that a field
    // showing more than the limit allows is told what was kept.
    if (text_limits::takeEdit(m_nameText, text, text_limits::bounded(text, text_limits::name))
        != text_limits::Edit::Same)
        Q_EMIT nameTextChanged();
}

QString OnboardingFlowController::nameFieldLabel() const
{
    return editing() ? QStringLiteral("Editar perfil") : QStringLiteral("Nome do novo perfil");
}

QString OnboardingFlowController::saveButtonText() const
{
    return editing() ? QStringLiteral("Salvar") : QStringLiteral("Adicionar");
}

bool OnboardingFlowController::canSaveProfile() const
{
    // The limit binds only new profiles, since a rename does not raise the count: at 5 of 5,
    // saving an edit is possible and adding is not. _saveProfile applies the same rule again.
    return !m_busy && (editing() || profileCount() < m_maxProfiles);
}

// Returns a copy, so the caller's profile stays valid when m_session is replaced during a request.
std::optional<ProfileModel> OnboardingFlowController::_profileById(qint64 id) const
{
    if (m_session) {
        for (const ProfileModel &p : m_session->profiles) {
            if (p.id == id)
                return p;
        }
    }
    return std::nullopt;
}

void OnboardingFlowController::chooseProfile(qint64 profileId)
{
    // An unknown id keeps the earlier choice and emits nothing.
    if (const auto p = _profileById(profileId)) {
        m_chosen = p;
        Q_EMIT stateChanged();
    }
}

void OnboardingFlowController::editProfile(qint64 profileId)
{
    if (const auto p = _profileById(profileId)) {
        // From here until the save succeeds or the profile disappears, saveProfile() updates this
        // profile instead of creating one.
        m_editing = p;
        setNameText(p->name);
        Q_EMIT stateChanged();
    }
}

void OnboardingFlowController::saveProfile()
{
    m_tasks.start(_saveProfile());
}

void OnboardingFlowController::deleteProfile(qint64 profileId)
{
    m_tasks.start(_deleteProfile(profileId));
}

void OnboardingFlowController::continueToList()
{
    m_tasks.start(_continueToList());
}

void OnboardingFlowController::probeList()
{
    m_tasks.start(_probeList());
}

void OnboardingFlowController::importList()
{
    m_tasks.start(_importList());
}

QCoro::Task<> OnboardingFlowController::_saveProfile()
{
    if (m_disposed || !m_session || m_busy)
        co_return;
    const QString name = m_nameText.trimmed();
    // Tested before the name, so at the limit the user reads about the limit even if the name is
    // invalid too.
    if (!editing() && profileCount() >= m_maxProfiles) {
        _refuse(QStringLiteral("Voce ja tem %1 perfis. Exclua um perfil para adicionar outro.").arg(m_maxProfiles));
        co_return;
    }
    // Counts the trimmed name: " A " has one character left and is refused, while "Jo" passes.
    if (name.size() < 2) {
        _refuse(QStringLiteral("Informe um nome de perfil."));
        co_return;
    }
    // Raised before the first suspension, so a second tap during the request stops at the m_busy
    // guard above.
    _beginProfileAction();

    // The local pointer keeps the service alive for the whole call, independent of this object's
    // members.
    const std::shared_ptr<const OnboardingProfileService> service = m_services.profiles;
    QCoro::Task<OnboardingProfileMutationResult> call =
        m_editing ? service->updateProfile(*m_editing, name) : service->createProfile(name);
    auto result = co_await m_tasks.attempt(std::move(call));
    // ended() is asked first, so no member is touched once the task scope has ended. m_busy stays
    // set on this path because the flow is over.
    if (result.ended() || m_disposed)
        co_return;
    // Success empties the form and leaves edit mode. A failure keeps both m_editing and the typed
    // name, so the user can try again.
    if (result) {
        _applyMutation(*result, name);
        m_editing.reset();
        setNameText(QString());
    } else {
        m_profilesError = _friendly(result.failure());
    }
    m_busy = false;
    Q_EMIT stateChanged();
}

QCoro::Task<> OnboardingFlowController::_deleteProfile(qint64 profileId)
{
    if (m_disposed || !m_session || m_busy)
        co_return;
    const std::optional<ProfileModel> profile = _profileById(profileId);
    if (!profile)
        co_return;
    // The last profile is refused here, before any request is made.
    if (m_session->profiles.size() <= 1) {
        _refuse(QStringLiteral("A conta precisa manter pelo menos um perfil."));
        co_return;
    }
    _beginProfileAction();

    const std::shared_ptr<const OnboardingProfileService> service = m_services.profiles;
    auto result = co_await m_tasks.attempt(service->deleteProfile(*profile));
    if (result.ended() || m_disposed)
        co_return;
    if (result) {
        // No saved name is given, so the choice moves to the first remaining profile, whichever
        // one was chosen before.
        _applyMutation(*result, std::nullopt);
        // The profile in edit may be the one that went.
        if (m_editing && !_profileById(m_editing->id)) {
            m_editing.reset();
            setNameText(QString());
        }
    } else {
        m_profilesError = _friendly(result.failure());
    }
    m_busy = false;
    Q_EMIT stateChanged();
}

void OnboardingFlowController::_refuse(const QString &error)
{
    m_profilesError = error;
    Q_EMIT stateChanged();
}

void OnboardingFlowController::_beginProfileAction()
{
    m_busy = true;
    m_profilesError.clear();
    Q_EMIT stateChanged();
}

// Replaces the whole session with the one in the result, then finds the choice again, because the
// old m_chosen is a copy from the replaced list. The saved profile is found by its exact name,
// first match in list order; without a match the first profile is taken, and an empty list leaves
// no choice. Only sessionChanged is emitted here: the callers emit stateChanged after they clear
// m_busy.
void OnboardingFlowController::_applyMutation(const OnboardingProfileMutationResult &result,
                                              const std::optional<QString> &savedName)
{
    m_session = result.session;
    m_maxProfiles = result.maxProfiles;
    m_chosen.reset();
    if (savedName) {
        for (const ProfileModel &p : m_session->profiles) {
            if (p.name == *savedName) {
                m_chosen = p;
                break;
            }
        }
    }
    if (!m_chosen && !m_session->profiles.isEmpty())
        m_chosen = m_session->profiles.first();
    Q_EMIT sessionChanged();
}

QCoro::Task<> OnboardingFlowController::_continueToList()
{
    if (m_disposed || !m_session || m_busy)
        co_return;
    if (!m_chosen) {
        _refuse(QStringLiteral("Crie ou selecione um perfil para continuar."));
        co_return;
    }
    _beginProfileAction();

    const std::shared_ptr<const AuthService> auth = m_services.auth;
    auto session = co_await m_tasks.attempt(auth->selectProfile(*m_chosen));
    if (session.ended() || m_disposed)
        co_return;
    // Cleared before the signals, so the view never draws the list step as busy. On failure the
    // step stays at Profiles with the error shown.
    m_busy = false;
    if (session) {
        m_session = *session;
        m_step = Step::List;
        Q_EMIT sessionChanged();
        Q_EMIT stepChanged();
    } else {
        m_profilesError = _friendly(session.failure());
    }
    Q_EMIT stateChanged();
}

void OnboardingFlowController::setLinkText(const QString &text)
{
    const text_limits::Edit edit
        = text_limits::takeEdit(m_linkText, text, text_limits::bounded(text, text_limits::link));
    if (edit == text_limits::Edit::Same)
        return;
    if (edit == text_limits::Edit::Resend) {
        // The field shows more than is kept: it is told again what stays.
        Q_EMIT linkTextChanged();
        return;
    }
    // A result belongs to the link it checked: any edit drops it, and the
    // answer of a probe of the old text is dropped when it comes.
    ++m_probeGeneration;
    // Read before the resets below, which would make it false. A probe still on its way counts as
    // well, because canProbe depends on m_probing and the view must hear that it was dropped.
    const bool hadResult = m_probeResult.has_value() || m_probing;
    m_probeResult.reset();
    m_probing = false;
    Q_EMIT linkTextChanged();
    if (hadResult)
        Q_EMIT stateChanged();
}

QVariant OnboardingFlowController::probeResultValue() const
{
    return m_probeResult ? QVariant::fromValue(*m_probeResult) : QVariant();
}

QString OnboardingFlowController::probeCardText() const
{
    return m_probeResult ? probeCardLines(*m_probeResult) : QString();
}

bool OnboardingFlowController::running() const
{
    // Covers both the import controller's own activity and a job in progress; either one blocks a
    // new probe and a new import.
    return m_import->busy() || m_import->isJobRunning();
}

bool OnboardingFlowController::jobShown() const
{
    // Includes the busy time, so the status card can appear before there is a job to show.
    return m_import->hasJob() || m_import->busy();
}

bool OnboardingFlowController::canProbe() const
{
    return !m_probing && !running();
}

bool OnboardingFlowController::canImport() const
{
    // A job that has failed does not block this unless running() still holds, but resuming it
    // needs a successful probe just as a first import does.
    return m_probeResult && m_probeResult->ok() && !running();
}

QString OnboardingFlowController::jobState() const
{
    const auto &job = m_import->job();
    if (!job)
        return QString();
    if (job->isFailed())
        return QStringLiteral("failed");
    if (job->isFinished())
        return QStringLiteral("finished");
    // Any job that is neither failed nor finished is shown as running, whatever its status text.
    return QStringLiteral("running");
}

QString OnboardingFlowController::statusLabel(const QString &status)
{
    const QString s = status.toLower();
    if (s == QLatin1String("pending"))
        return QStringLiteral("Na fila");
    if (s == QLatin1String("downloading"))
        return QStringLiteral("Baixando lista");
    if (s == QLatin1String("checking") || s == QLatin1String("checking_link"))
        return QStringLiteral("Verificando lista");
    if (s == QLatin1String("importing"))
        return QStringLiteral("Importando catalogo");
    if (s == QLatin1String("finished"))
        return QStringLiteral("Concluida");
    if (s == QLatin1String("failed"))
        return QStringLiteral("Falhou");
    // A status unknown to this list still gets a neutral label instead of an empty row.
    return QStringLiteral("Processando");
}

QVariantList OnboardingFlowController::statusRows() const
{
    QVariantList rows;
    const auto &job = m_import->job();
    if (!job)
        return rows;
    rows.append(row(QStringLiteral("Status"), statusLabel(job->status)));
    // Tested for presence, not for value, so a position of 0 is shown; the counts below are left
    // out while they are 0.
    if (job->queuePosition)
        rows.append(row(QStringLiteral("Posicao na fila"), QString::number(*job->queuePosition)));
    if (job->estimatedItems > 0)
        rows.append(row(QStringLiteral("Itens estimados"), QString::number(job->estimatedItems)));
    // With 120 items, of which 100 movies, 15 series and 5 channels, the row reads "120 (100
    // filmes, 15 series, 5 TV)".
    if (job->importedCount > 0) {
        rows.append(row(QStringLiteral("Importados"),
                        QStringLiteral("%1 (%2 filmes, %3 series, %4 TV)")
                            .arg(job->importedCount)
                            .arg(job->movieCount)
                            .arg(job->seriesCount)
                            .arg(job->liveCount)));
    }
    return rows;
}

QString OnboardingFlowController::probeCardLines(const OnboardingM3uProbeResult &result)
{
    // The message is always the first line; every later line appears only if the probe brought its
    // value, so the card has no empty entries.
    QStringList lines{result.message()};
    if (result.host())
        lines.append(QStringLiteral("Servidor: ") + *result.host());
    if (result.username())
        lines.append(QStringLiteral("Usuario: ") + *result.username());
    const OnboardingM3uProbePanel &panel = result.panel();
    if (panel.status)
        lines.append(QStringLiteral("Status: ") + *panel.status);
    if (panel.expiresAt)
        lines.append(QStringLiteral("Vencimento: ") + expiryText(*panel.expiresAt));
    if (panel.maxConnections)
        lines.append(QStringLiteral("Telas: ") + QString::number(*panel.maxConnections));
    QStringList categories;
    if (panel.vodCategories)
        categories.append(QStringLiteral("filmes"));
    if (panel.seriesCategories)
        categories.append(QStringLiteral("series"));
    if (panel.liveCategories)
        categories.append(QStringLiteral("TV"));
    // Movies and TV without series give "Categorias: filmes, TV"; with none of the three the line
    // is left out.
    if (!categories.isEmpty())
        lines.append(QStringLiteral("Categorias: ") + categories.join(QStringLiteral(", ")));
    return lines.join(QLatin1Char('\n'));
}

QCoro::Task<> OnboardingFlowController::_probeList()
{
    if (m_disposed || m_probing)
        co_return;
    // Each probe takes its own number, which setLinkText outdates by counting on.
    const quint64 generation = ++m_probeGeneration;
    m_probing = true;
    m_probeResult.reset();
    m_listError.clear();
    m_listErrorPasses = false;
    Q_EMIT stateChanged();

    const auto probe = m_services.probe;
    auto result = co_await m_tasks.attempt(probe(m_linkText));
    // If this probe is number 3 and the user edits the link, the counter becomes 4 and the answer
    // is dropped. m_probing is left alone then: setLinkText has cleared it already, and a newer
    // probe may have raised it again.
    if (result.ended() || m_disposed || generation != m_probeGeneration)
        co_return;
    m_probing = false;
    // The probe never fails; a failure here is only one of ours.
    if (result)
        m_probeResult = *result;
    else
        m_probeResult = OnboardingM3uProbeResult::notChecked(QString());
    Q_EMIT stateChanged();
}

QCoro::Task<> OnboardingFlowController::_importList()
{
    if (m_disposed || !m_session || running())
        co_return;
    if (!m_probeResult || !m_probeResult->ok()) {
        m_listError = QStringLiteral("Verifique a lista antes de importar.");
        m_listErrorPasses = false;
        Q_EMIT stateChanged();
        co_return;
    }
    // token, origin and link are locals of this coroutine, so they stay alive until the awaited
    // import call is done.
    const QString token = m_session->accessToken;
    const auto &job = m_import->job();
    // A failed job is resumed where the server left it; the link is not sent again.
    const bool resume = job && job->isFailed();
    const QString origin = resume ? QString(ImportJobModel::originOnboardingRecovery)
                                  : QString(ImportJobModel::originOnboardingInitial);
    const QString link = m_linkText.trimmed();
    QCoro::Task<> call = resume ? m_import->recoverLast(token, origin) : m_import->scheduleUrl(token, origin, link);
    co_await std::move(call);
    if (m_disposed)
        co_return;
    // The import call reports its outcome through m_import's state, not through a result, so the
    // error is read from there.
    m_listError = m_import->errorMessage();
    // Only an error on a job that is still followed may vanish by itself; any other stays until
    // the next probe or import attempt replaces it.
    m_listErrorPasses = m_import->hasError() && m_import->isFollowing();
    Q_EMIT stateChanged();
}

QCoro::Task<> OnboardingFlowController::_loadInitialImportStatus()
{
    if (m_disposed || !m_session)
        co_return;
    co_await m_import->loadLast(m_session->accessToken);
    if (m_disposed)
        co_return;
    const auto &job = m_import->job();
    // The link of the last job is filled in the way a typed one is: it is bounded, and it carries
    // no probe result, so it must be checked before it can be imported.
    if (job && job->sourceUrl && !job->sourceUrl->isEmpty())
        setLinkText(*job->sourceUrl);
}

void OnboardingFlowController::finishOnboarding()
{
    if (m_disposed || !m_session)
        return;
    // m_session itself stays unchanged; completed() carries a copy whose account is marked ready.
    AuthSessionModel::Changes changes;
    changes.account = m_session->account.copyWith(AccountModel::ready);
    const AuthSessionModel finished = m_session->copyWith(changes);
    Q_EMIT completed(QVariant::fromValue(finished));
}

QString OnboardingFlowController::_friendly(const Failure &failure)
{
    // The listed kinds show their own trimmed message; any other kind gets the generic text, so
    // its details do not reach the user.
    switch (failure.kind()) {
    case Failure::Kind::connection:
    case Failure::Kind::contract:
    case Failure::Kind::sessionExpired:
    case Failure::Kind::notFound:
    case Failure::Kind::server:
    case Failure::Kind::business:
    case Failure::Kind::request: return failure.message().trimmed();
    default: return genericFailure;
    }
}

} // namespace telvora
