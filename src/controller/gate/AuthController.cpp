#include "controller/gate/AuthController.h"

#include "core/Clock.h"
#include "core/DoneTask.h"
#include "core/Outcome.h"
#include "core/TextLimits.h"
#include "service/api/ApiException.h"

#include <QLoggingCategory>
#include <QPointer>

#include <coroutine>
#include <exception>
#include <memory>
#include <utility>

namespace telvora {

namespace {

Q_LOGGING_CATEGORY(lcAuth, "telvora.auth")

const QString refreshTimeoutText = QStringLiteral("Timeout: a renovacao da sessao excedeu 12 s.");
const QString restoreTimeoutText = QStringLiteral("Timeout: a restauracao da sessao excedeu 4 s.");

class TimeLimitExceeded : public TypedError
{
public:
    explicit TimeLimitExceeded(QString text)
        : TypedError(Failure::Kind::timeLimit, std::move(text))
    {
    }
};

// The meeting point of an operation and its time limit: whichever comes first
// wakes the waiting coroutine; the other finds it settled and does nothing.
template<typename T>
struct Race {
    std::optional<T> value;
    std::exception_ptr error;
    bool finished = false;
    bool timedOut = false;
    std::coroutine_handle<> waiting;

    bool settled() const { return finished || timedOut; }
    void wake()
    {
        if (auto h = std::exchange(waiting, {}))
            h.resume();
    }

    // Awaited through this small handle: the coroutine machinery may copy
    // what it awaits, and a copy of the race itself would never be woken.
    struct Awaiter {
        Race *race;
        bool await_ready() const noexcept { return race->settled(); }
        void await_suspend(std::coroutine_handle<> h) noexcept { race->waiting = h; }
        void await_resume() const noexcept { }
    };
    Awaiter settlement() { return Awaiter{this}; }
};

template<typename T>
QCoro::Task<> runInto(QCoro::Task<T> operation, std::shared_ptr<Race<T>> race)
{
    try {
        race->value = co_await operation;
    } catch (...) {
        race->error = std::current_exception();
    }
    race->finished = true;
    if (!race->timedOut)
        race->wake();
}

// Waits for `operation` at most `limitMs` on the program's clock and throws
// TimeLimitExceeded past it. The limit only ends the wait: the operation goes
// on by itself and its late result is dropped here. The timer belongs to
// `owner`; when the owner goes first, the wait lasts until the operation ends.
template<typename T>
QCoro::Task<T> within(QObject *owner, QCoro::Task<T> operation, int limitMs, QString timeoutText)
{
    auto race = std::make_shared<Race<T>>();
    runInto(std::move(operation), race); // detached: lives until the operation ends
    if (!race->settled()) {
        QPointer<ClockTimer> timer = Clock::instance().createTimer(owner);
        timer->setSingleShot(true);
        QObject::connect(timer, &ClockTimer::timeout, timer, [race] {
            if (race->finished)
                return;
            race->timedOut = true;
            race->wake();
        });
        timer->start(limitMs);
        co_await race->settlement();
        if (timer) {
            timer->stop();
            timer->deleteLater();
        }
    }
    if (!race->finished)
        throw TimeLimitExceeded(timeoutText);
    if (race->error)
        std::rethrow_exception(race->error);
    co_return std::move(*race->value);
}

// Whether a failed restore deletes session.json. Only contents that can never
// be decoded go: a key that is away for now (a locked keyring, an unlock
// prompt nobody has answered yet) or a file that could not be read this time
// keeps it for the next start, which shows sign-in meanwhile. A restore that
// ran out of time while the store was waiting for the key is the same slow
// keyring and keeps it too; any other time-out deletes it, so that a stored
// session that cannot be read in time does not hold up every start.
bool deletesStoredSession(Failure::Kind kind, bool waitedForKey)
{
    switch (kind) {
    case Failure::Kind::parse:
    case Failure::Kind::contract:
    case Failure::Kind::damagedSecret: return true;
    case Failure::Kind::timeLimit: return !waitedForKey;
    default: return false;
    }
}

} // namespace

AuthController::AuthController(QObject *parent)
    : AuthController(std::nullopt, parent)
{
}

AuthController::AuthController(std::optional<AuthSessionModel> session, QObject *parent)
    : QObject(parent)
    , m_session(std::move(session))
{
}

void AuthController::setSession(std::optional<AuthSessionModel> session)
{
    m_session = std::move(session);
    Q_EMIT sessionChanged();
}

QVariant AuthController::sessionValue() const
{
    return m_session ? QVariant::fromValue(*m_session) : QVariant();
}

void AuthController::setSessionValue(const QVariant &session)
{
    if (session.canConvert<AuthSessionModel>() && session.isValid())
        setSession(session.value<AuthSessionModel>());
    else
        setSession(std::nullopt);
}

AuthController::~AuthController()
{
    m_tasks.end();
}

QCoro::Task<> AuthController::_announceWhenDone(QCoro::Task<> request)
{
    const auto done = co_await m_tasks.attempt(std::move(request));
    if (done.ended())
        co_return;
    Q_EMIT requestFinished();
}

void AuthController::startLogin(const QString &login, const QString &password)
{
    m_tasks.start(_announceWhenDone(this->login(login, password)));
}

void AuthController::startRegister(const QString &email, const QString &login, const QString &ownerName,
                                   const QString &password, const QString &passwordConfirm)
{
    m_tasks.start(_announceWhenDone(registerAccount(email, login, ownerName, password, passwordConfirm)));
}

void AuthController::startSelectProfile(const QVariant &profile)
{
    if (!profile.canConvert<ProfileModel>())
        return;
    m_tasks.start(_announceWhenDone(selectProfile(profile.value<ProfileModel>())));
}

void AuthController::startLogout()
{
    m_tasks.start(_announceWhenDone(logout()));
}

QCoro::Task<> AuthController::logout()
{
    QPointer<AuthController> self(this);
    const AuthService service = m_authService;
    _setLoading(true);
    _setError(std::nullopt);
    const auto deleted = co_await attempt(service.logout());
    if (!self)
        co_return;
    // The held session goes even when the file could not be deleted.
    setSession(std::nullopt);
    if (!deleted)
        _setError(deleted.failure());
    _setLoading(false);
}

void AuthController::_setLoading(bool loading)
{
    if (m_isLoading == loading)
        return;
    m_isLoading = loading;
    Q_EMIT isLoadingChanged();
}

void AuthController::_setError(std::optional<Failure> error)
{
    if (m_error == error)
        return;
    const bool textChanged = errorMessage() != (error ? error->message() : QString());
    m_error = std::move(error);
    if (textChanged)
        Q_EMIT errorMessageChanged();
}

QCoro::Task<> AuthController::_runRequest(Operation operation, int limitMs, QString timeoutText)
{
    _setLoading(true);
    _setError(std::nullopt);
    QCoro::Task<AuthSessionModel> request = limitMs > 0 ? within(this, operation(), limitMs, timeoutText)
                                                        : operation();
    // The request goes on when the controller goes; its session still
    // reaches the services.
    auto result = co_await m_tasks.attempt(std::move(request));
    if (result.ended())
        co_return;
    if (result)
        setSession(std::move(*result));
    else
        _setError(result.failure());
    _setLoading(false);
}

// The request operations hand their work to _runRequest without awaiting it
// themselves: g++ 12 destroys the captures of a lambda passed as an argument
// inside a co_await expression once too often.
QCoro::Task<> AuthController::login(QString login, QString password)
{
    login = text_limits::bounded(login, text_limits::login);
    password = text_limits::bounded(password, text_limits::password);
    return _runRequest([service = m_authService, login, password] { return service.login(login, password); });
}

QCoro::Task<> AuthController::registerAccount(QString email, QString login, QString ownerName,
                                              QString password, QString passwordConfirm)
{
    email = text_limits::bounded(email, text_limits::email);
    login = text_limits::bounded(login, text_limits::login);
    ownerName = text_limits::bounded(ownerName, text_limits::name);
    password = text_limits::bounded(password, text_limits::password);
    passwordConfirm = text_limits::bounded(passwordConfirm, text_limits::password);
    return _runRequest([service = m_authService, email, login, ownerName, password, passwordConfirm] {
        return service.registerAccount(email, login, ownerName, password, passwordConfirm);
    });
}

QCoro::Task<> AuthController::selectProfile(ProfileModel profile)
{
    return _runRequest([service = m_authService, profile] { return service.selectProfile(profile); });
}

QCoro::Task<> AuthController::refreshSessionToken()
{
    if (!m_session) {
        _setError(Failure(Failure::Kind::request, QString::fromLatin1(apiMessage::sessionExpired)));
        return doneTask();
    }
    return _runRequest([service = m_authService, session = *m_session] { return service.refresh(session); },
                       refreshLimitMs, refreshTimeoutText);
}

QCoro::Task<> AuthController::restoreLocalSession()
{
    QPointer<AuthController> self(this);
    const AuthService service = m_authService;
    _setLoading(true);
    _setError(std::nullopt);
    auto restored = co_await attempt(
        within(this, service.restoreLocalSession(), restoreLimitMs, restoreTimeoutText));
    if (!restored) {
        // Asked now, while the time limit's moment is still the present.
        const bool waitedForKey = service.isWaitingForKey();
        if (deletesStoredSession(restored.failure().kind(), waitedForKey)) {
            // Only the failure's kind and its own text: never the file's contents.
            qCWarning(lcAuth).noquote()
                << "stored session cannot be read and is deleted:" << restored.failure().kind()
                << restored.failure().message();
            const auto deleted = co_await attempt(service.logout());
            if (!deleted)
                qCWarning(lcAuth) << "stored session not deleted:" << deleted.failure().message();
        } else {
            qCInfo(lcAuth) << "stored session kept for the next start after" << restored.failure().kind();
            // Signed out now: a read that still ends must not sign in behind
            // the screens' back.
            service.dropRunningRestores();
        }
    }
    if (!self)
        co_return;
    if (restored) {
        setSession(std::move(*restored));
    } else {
        setSession(std::nullopt);
        _setError(restored.failure());
    }
    _setLoading(false);
}

QCoro::Task<> AuthController::validateSelectedProfile()
{
    if (!m_session || !m_session->selectedProfile)
        co_return;
    co_await selectProfile(*m_session->selectedProfile);
}

} // namespace telvora
