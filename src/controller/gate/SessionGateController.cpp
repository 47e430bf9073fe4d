/*
 * Takes a stored session through restore, token refresh and profile selection, and works out from
 * the result which screen to show. The auth controller holds the session and the last error; since
 * its operations do not throw, both are read after each step. The steps and the screens' callbacks
 * only set a few state fields and then have _decide derive the screen, its key and the start flag
 * afresh. A change to those fields therefore reaches the view only once _decide has run.
 */
#include "controller/gate/SessionGateController.h"

#include "model/catalog/OptionalVariant.h"

#include "core/Clock.h"
#include "core/Outcome.h"
#include "service/api/ApiException.h"

namespace telvora {

namespace {
// Paid at each settling pause: a restored subscriber with a profile passes five of them, one in
// restore and four in the validation, so at least 1000 ms.
constexpr int settleDelayMs = 200;
} // namespace

SessionGateController::SessionGateController(QObject *parent)
    : QObject(parent)
    , m_auth(new AuthController(this))
{
    _decide();
}

SessionGateController::~SessionGateController()
{
    // Ended while the members and the child auth controller still exist; QObject deletes its
    // children only after this body.
    m_tasks.end();
}

void SessionGateController::setFrameWait(FrameWait *wait)
{
    if (m_frameWait == wait)
        return;
    m_frameWait = wait;
    Q_EMIT frameWaitChanged();
}

void SessionGateController::start()
{
    // A second call is ignored, so the restore runs once per gate; later attempts go through
    // retry.
    if (m_started)
        return;
    m_started = true;
    m_tasks.start(restore());
}

QCoro::Task<> SessionGateController::_waitFrame()
{
    // The pointer is a QPointer: a frame wait destroyed meanwhile reads as null and the step goes
    // on without it.
    if (m_frameWait)
        co_await m_frameWait->frameFinished(this);
}

QCoro::Task<bool> SessionGateController::_settleBootFrame()
{
    // The gate may be destroyed during the frame wait, and the delay below needs it as owner, so
    // it is checked in between.
    QPointer<SessionGateController> self(this);
    co_await _waitFrame();
    if (!self)
        co_return false;
    const bool waited = co_await delay(this, settleDelayMs);
    co_return waited;
}

QCoro::Task<> SessionGateController::restore()
{
    const auto framed = co_await m_tasks.attempt(_waitFrame());
    if (framed.ended())
        co_return;
    const auto restored = co_await m_tasks.attempt(m_auth->restoreLocalSession());
    if (restored.ended())
        co_return;
    const auto settled = co_await m_tasks.attempt(_settleBootFrame());
    if (settled.ended() || !*settled)
        co_return;
    // A reference to the auth controller's own optional, not a copy: the test after _decide sees
    // whatever session is held by then.
    const auto &session = m_auth->session();
    m_restored = true;
    // A failed restore leaves no session and so counts as validated, which leads to sign-in; a
    // guest needs no server check either. Only a subscriber starts out unvalidated.
    m_sessionValidated = !session || session->isGuest();
    m_validationError.clear();
    m_validationStep = ValidationStep::idle;
    _decide();
    if (session && !session->isGuest())
        co_await m_tasks.attempt(validateRestoredSubscriberSession());
}

std::optional<Failure> SessionGateController::_validationFailure() const
{
    // The error comes first because it says more than a missing session. Each auth request clears
    // the old error when it starts, so what is found here belongs to the step just ended.
    if (m_auth->error() && !m_auth->error()->message().isEmpty())
        return m_auth->error();
    if (!m_auth->session())
        return Failure(Failure::Kind::request, QString::fromLatin1(apiMessage::sessionExpired));
    return std::nullopt;
}

QCoro::Task<> SessionGateController::validateRestoredSubscriberSession()
{
    // Each run takes the next number. If run 1 is waiting when a retry starts run 2, run 1 wakes,
    // finds 2 instead of 1 and returns without writing any state.
    const int run = ++m_validationGeneration;
    // Whether this run may go on after an await: the gate is there and no
    // newer run has started.
    const auto goesOn = [this, run](const auto &awaited) {
        // The ended test must come first: once the gate is gone, its counter may not be read.
        return !awaited.ended() && m_validationGeneration == run;
    };

    // Reset on a retry too, so that _decide holds a subscriber on the validation page until this
    // run ends.
    m_sessionValidated = false;
    m_validationError.clear();
    m_validationStep = ValidationStep::refreshingToken;
    _decide();

    auto settled = co_await m_tasks.attempt(_settleBootFrame());
    if (!goesOn(settled) || !*settled)
        co_return;
    const auto refreshed = co_await m_tasks.attempt(m_auth->refreshSessionToken());
    if (!goesOn(refreshed))
        co_return;
    std::optional<Failure> failure = _validationFailure();
    if (!failure) {
        settled = co_await m_tasks.attempt(_settleBootFrame());
        if (!goesOn(settled) || !*settled)
            co_return;
        // Without a selected profile the refresh alone validates the session, and _decide then
        // offers the profile choice.
        if (m_auth->session() && m_auth->session()->selectedProfile) {
            m_validationStep = ValidationStep::selectingProfile;
            // Published before the pause, so the view can show the new step while the gate waits.
            _decide();
            settled = co_await m_tasks.attempt(_settleBootFrame());
            if (!goesOn(settled) || !*settled)
                co_return;
            const auto selected = co_await m_tasks.attempt(m_auth->validateSelectedProfile());
            if (!goesOn(selected))
                co_return;
            failure = _validationFailure();
            if (!failure) {
                settled = co_await m_tasks.attempt(_settleBootFrame());
                if (!goesOn(settled) || !*settled)
                    co_return;
            }
        }
    }
    if (failure) {
        // The session stays held after a failure, which gives retry something to refresh. If it is
        // missing, _decide goes to the pre-home screens whatever the step says.
        m_sessionValidated = false;
        m_validationError = friendlyValidationError(*failure);
        m_validationStep = ValidationStep::error;
    } else {
        m_sessionValidated = true;
        m_validationError.clear();
        m_validationStep = ValidationStep::idle;
    }
    _decide();
}

QCoro::Task<> SessionGateController::clearSession()
{
    // The held session is gone even when the file could not be deleted.
    const auto deleted = co_await m_tasks.attempt(m_auth->authService().logout());
    if (deleted.ended())
        co_return;
    m_auth->setSession(std::nullopt);
    m_sessionValidated = true;
    m_validationError.clear();
    m_validationStep = ValidationStep::idle;
    m_preHomeMode = PreHomeMode::login;
    // Otherwise a guest signing in next would skip the onboarding because an earlier one had
    // finished it.
    m_onboardingCompleted = false;
    _decide();
}

void SessionGateController::acceptSessionFrom(AuthController *controller)
{
    if (controller && controller->session())
        acceptSession(*controller->session());
}

void SessionGateController::acceptSession(const AuthSessionModel &session)
{
    m_auth->setSession(session);
    // A session handed over by a screen is taken as validated, with no further refresh or profile
    // check.
    m_sessionValidated = true;
    m_validationError.clear();
    m_validationStep = ValidationStep::idle;
    m_preHomeMode = PreHomeMode::login;
    _decide();
}

void SessionGateController::acceptOnboardingSession(const AuthSessionModel &session)
{
    // Set before acceptSession, which runs _decide: with the flag still false, a guest would be
    // sent back to the onboarding just finished.
    m_onboardingCompleted = true;
    acceptSession(session);
}

void SessionGateController::acceptOnboardingSessionValue(const QVariant &session)
{
    if (const auto value = variantValue<AuthSessionModel>(session))
        acceptOnboardingSession(*value);
}

void SessionGateController::showRegister()
{
    // The mode counts only while no session is held; _decide ignores it otherwise.
    m_preHomeMode = PreHomeMode::registerAccount;
    _decide();
}

void SessionGateController::showLogin()
{
    m_preHomeMode = PreHomeMode::login;
    _decide();
}

void SessionGateController::retry()
{
    m_tasks.start(validateRestoredSubscriberSession());
}

void SessionGateController::logout()
{
    m_tasks.start(clearSession());
}

QString SessionGateController::friendlyValidationError(const Failure &failure)
{
    // Only the wait's own limit is a time-out here; a gateway time-out shows
    // the gateway's text like any other failure.
    if (failure.kind() == Failure::Kind::timeLimit)
        return QStringLiteral("O servidor demorou a validar sua sessao. Tente novamente.");
    // Trimmed first, so a text of blanks only also gets the general message.
    const QString text = failure.message().trimmed();
    if (text.isEmpty())
        return QStringLiteral("Nao foi possivel validar sua sessao agora.");
    return text;
}

QString SessionGateController::validationStepName() const
{
    switch (m_validationStep) {
    case ValidationStep::restoringLocal: return QStringLiteral("restoringLocal");
    case ValidationStep::refreshingToken: return QStringLiteral("refreshingToken");
    case ValidationStep::selectingProfile: return QStringLiteral("selectingProfile");
    case ValidationStep::error: return QStringLiteral("error");
    case ValidationStep::idle: return QStringLiteral("idle");
    }
    // Reached only by a value outside the enum; without a default case, compilers can warn when a
    // new step has no name.
    return {};
}

QString SessionGateController::validationTitle() const
{
    switch (m_validationStep) {
    case ValidationStep::restoringLocal: return QStringLiteral("Restaurando sessao");
    case ValidationStep::selectingProfile: return QStringLiteral("Validando perfil");
    case ValidationStep::error: return QStringLiteral("Sessao nao validada");
    case ValidationStep::refreshingToken:
    case ValidationStep::idle: break;
    }
    return QStringLiteral("Validando sessao");
}

QString SessionGateController::validationMessage() const
{
    switch (m_validationStep) {
    case ValidationStep::restoringLocal: return QStringLiteral("Preparando sua entrada antes de continuar.");
    case ValidationStep::selectingProfile:
        return QStringLiteral("Confirmando o perfil salvo antes de abrir seu catalogo.");
    case ValidationStep::error:
        return m_validationError.isEmpty() ? QStringLiteral("Nao foi possivel validar sua sessao agora.")
                                           : m_validationError;
    case ValidationStep::refreshingToken:
    // Idle shares the refresh texts, as the page can show it briefly between the end of the
    // restore and the first validation step.
    case ValidationStep::idle: break;
    }
    return QStringLiteral("Confirmando sua sessao com o servidor antes de continuar.");
}

QVariant SessionGateController::sessionValue() const
{
    const auto &s = m_auth->session();
    return s ? QVariant::fromValue(*s) : QVariant();
}

void SessionGateController::_decide()
{
    const auto &session = m_auth->session();
    Screen screen = Screen::Validation;
    QString key;
    bool startAtList = false;
    // The first matching branch wins, so the order matters: a guest reaches onboarding before the
    // validated flag is looked at, and a subscriber's pending list or missing profile counts only
    // after validation.
    if (!m_restored) {
        screen = Screen::Validation;
    } else if (!session) {
        const bool reg = m_preHomeMode == PreHomeMode::registerAccount;
        screen = reg ? Screen::Register : Screen::Login;
        key = QStringLiteral("prehome-") + (reg ? QStringLiteral("register") : QStringLiteral("login"));
    } else if (session->isGuest() && !m_onboardingCompleted) {
        screen = Screen::Onboarding;
        key = QStringLiteral("onboarding-%1").arg(session->account.id);
    } else if (!m_sessionValidated) {
        screen = Screen::Validation;
    } else if (session->account.isCatalogPendingM3u()) {
        screen = Screen::Onboarding;
        startAtList = true;
        // Differs from the plain onboarding key, so going from one to the other for the same
        // account builds a fresh screen.
        key = QStringLiteral("onboarding-list-%1").arg(session->account.id);
    } else if (!session->selectedProfile) {
        screen = Screen::Profiles;
        key = QStringLiteral("profiles-%1").arg(session->account.id);
    } else {
        screen = Screen::Home;
        // Account 7 with profile 3 gives "home-7-3"; choosing profile 4 changes the key and so
        // rebuilds the home, while renewed tokens alone keep it.
        key = QStringLiteral("home-%1-%2").arg(session->account.id).arg(session->selectedProfile->id);
    }
    m_screen = screen;
    m_screenKey = key;
    m_startAtList = startAtList;
    // Emitted even when the screen is unchanged, because the step, its texts and the session are
    // announced through this signal too.
    Q_EMIT stateChanged();
}

} // namespace telvora
