#include "controller/gate/SessionGateController.h"

#include "core/Clock.h"

#include <QQuickWindow>

#include "core/Completion.h"

#include <stdexcept>

namespace telvora {

namespace {

constexpr int settleDelayMs = 200;
// A window that is not exposed draws no frame; do not wait for one forever.
constexpr int frameWaitCapMs = 250;

class ValidationFailure : public std::runtime_error
{
public:
    explicit ValidationFailure(const QString &text)
        : std::runtime_error(text.toStdString())
        , message(text)
    {
    }
    QString message;
};

QCoro::Task<> defaultFrameWait(QPointer<QQuickWindow> window, QObject *owner)
{
    // Ends on the window's next finished frame, on the cap, or when the owner goes.
    Completion done;
    auto *scope = new QObject(owner);
    QPointer<QObject> scopeAlive(scope);
    const bool drawing = window && window->isExposed();
    if (drawing) {
        QObject::connect(window, &QQuickWindow::frameSwapped, scope, [done]() mutable { done.complete(); });
        window->update();
    }
    ClockTimer *cap = Clock::instance().createTimer(scope);
    cap->setSingleShot(true);
    QObject::connect(cap, &ClockTimer::timeout, scope, [done]() mutable { done.complete(); });
    QObject::connect(scope, &QObject::destroyed, [done]() mutable { done.complete(); });
    cap->start(drawing ? frameWaitCapMs : 0);
    co_await done;
    if (scopeAlive)
        scopeAlive->deleteLater();
}

} // namespace

SessionGateController::SessionGateController(QObject *parent)
    : QObject(parent)
    , m_auth(new AuthController(this))
{
    _decide();
}

SessionGateController::~SessionGateController() = default;

void SessionGateController::setWindow(QQuickWindow *window)
{
    if (m_window == window)
        return;
    m_window = window;
    Q_EMIT windowChanged();
}

void SessionGateController::start()
{
    if (m_started)
        return;
    m_started = true;
    restore();
}

QCoro::Task<> SessionGateController::_waitFrame()
{
    if (m_frameWait)
        co_await m_frameWait(this);
    else
        co_await defaultFrameWait(m_window, this);
}

QCoro::Task<bool> SessionGateController::_settleBootFrame()
{
    QPointer<SessionGateController> self(this);
    co_await _waitFrame();
    if (!self)
        co_return false;
    const bool waited = co_await delay(this, settleDelayMs);
    co_return waited;
}

QCoro::Task<> SessionGateController::restore()
{
    QPointer<SessionGateController> self(this);
    co_await _waitFrame();
    if (!self)
        co_return;
    co_await m_auth->restoreLocalSession();
    if (!self)
        co_return;
    const bool settled = co_await _settleBootFrame();
    if (!settled)
        co_return;
    const auto &session = m_auth->session();
    m_restored = true;
    m_sessionValidated = !session || session->isGuest();
    m_validationError.clear();
    m_validationStep = ValidationStep::idle;
    _decide();
    if (session && !session->isGuest())
        co_await validateRestoredSubscriberSession();
}

void SessionGateController::_throwIfValidationFailed() const
{
    if (!m_auth->errorMessage().isEmpty())
        throw ValidationFailure(m_auth->errorMessage());
    if (!m_auth->session())
        throw ValidationFailure(QStringLiteral("Sessao expirada."));
}

QCoro::Task<> SessionGateController::validateRestoredSubscriberSession()
{
    QPointer<SessionGateController> self(this);
    const int run = ++m_validationGeneration;
    const auto current = [&] { return self && m_validationGeneration == run; };

    m_sessionValidated = false;
    m_validationError.clear();
    m_validationStep = ValidationStep::refreshingToken;
    _decide();

    QString failure;
    bool failed = false;
    bool settled = false;
    try {
        settled = co_await _settleBootFrame();
        if (!settled || !current())
            co_return;
        co_await m_auth->refreshSessionToken();
        if (!current())
            co_return;
        _throwIfValidationFailed();
        settled = co_await _settleBootFrame();
        if (!settled || !current())
            co_return;

        if (m_auth->session() && m_auth->session()->selectedProfile) {
            m_validationStep = ValidationStep::selectingProfile;
            _decide();
            settled = co_await _settleBootFrame();
            if (!settled || !current())
                co_return;
            co_await m_auth->validateSelectedProfile();
            if (!current())
                co_return;
            _throwIfValidationFailed();
            settled = co_await _settleBootFrame();
            if (!settled || !current())
                co_return;
        }
        m_sessionValidated = true;
        m_validationError.clear();
        m_validationStep = ValidationStep::idle;
        _decide();
    } catch (const ValidationFailure &e) {
        failed = true;
        failure = e.message;
    } catch (const std::exception &e) {
        failed = true;
        failure = QString::fromUtf8(e.what());
    }
    if (!failed || !current())
        co_return;
    m_sessionValidated = false;
    m_validationError = friendlyValidationError(failure);
    m_validationStep = ValidationStep::error;
    _decide();
}

QCoro::Task<> SessionGateController::clearSession()
{
    QPointer<SessionGateController> self(this);
    try {
        co_await m_auth->authService().logout();
    } catch (const std::exception &) {
        // The held session is gone even when the file could not be deleted.
    }
    if (!self)
        co_return;
    m_auth->setSession(std::nullopt);
    m_sessionValidated = true;
    m_validationError.clear();
    m_validationStep = ValidationStep::idle;
    m_preHomeMode = PreHomeMode::login;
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
    m_sessionValidated = true;
    m_validationError.clear();
    m_validationStep = ValidationStep::idle;
    m_preHomeMode = PreHomeMode::login;
    _decide();
}

void SessionGateController::acceptOnboardingSession(const AuthSessionModel &session)
{
    m_onboardingCompleted = true;
    acceptSession(session);
}

void SessionGateController::showRegister()
{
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
    validateRestoredSubscriberSession();
}

void SessionGateController::logout()
{
    clearSession();
}

QString SessionGateController::friendlyValidationError(const QString &failure)
{
    const QString text = failure.trimmed();
    if (text.isEmpty())
        return QStringLiteral("Nao foi possivel validar sua sessao agora.");
    if (text.contains(QLatin1String("timeout"), Qt::CaseInsensitive))
        return QStringLiteral("O servidor demorou a validar sua sessao. Tente novamente.");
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
    QString screen;
    QString key;
    bool startAtList = false;
    if (!m_restored) {
        screen = QStringLiteral("validation");
    } else if (!session) {
        const bool reg = m_preHomeMode == PreHomeMode::registerAccount;
        screen = reg ? QStringLiteral("register") : QStringLiteral("login");
        key = QStringLiteral("prehome-") + (reg ? QStringLiteral("register") : QStringLiteral("login"));
    } else if (session->isGuest() && !m_onboardingCompleted) {
        screen = QStringLiteral("onboarding");
        key = QStringLiteral("onboarding-%1").arg(session->account.id);
    } else if (!m_sessionValidated) {
        screen = QStringLiteral("validation");
    } else if (session->account.isCatalogPendingM3u()) {
        screen = QStringLiteral("onboarding");
        startAtList = true;
        key = QStringLiteral("onboarding-list-%1").arg(session->account.id);
    } else if (!session->selectedProfile) {
        screen = QStringLiteral("profiles");
        key = QStringLiteral("profiles-%1").arg(session->account.id);
    } else {
        screen = QStringLiteral("home");
        key = QStringLiteral("home-%1-%2").arg(session->account.id).arg(session->selectedProfile->id);
    }
    m_screen = screen;
    m_screenKey = key;
    m_startAtList = startAtList;
    Q_EMIT stateChanged();
}

} // namespace telvora
