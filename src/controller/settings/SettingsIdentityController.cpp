/*
 * Runs the account and password actions of the settings overlay. A public action checks that the
 * tab is live and not already busy, sets its busy flag, and starts a coroutine in m_tasks; the
 * answer comes back through _change(), which edits the fields and then tells the host. Sending a
 * code also starts a one-second countdown, and the seconds left decide whether the code field
 * takes input. The message line and the shown settings belong to the host, while the session state
 * is shared with it through a pointer.
 */
#include "controller/settings/SettingsIdentityController.h"

#include "controller/settings/SettingsRules.h"
#include "core/Clock.h"
#include "core/TextLimits.h"
#include "service/session/SessaoService.h"

#include <utility>

namespace telvora {

SettingsIdentityController::SettingsIdentityController(SettingsTabHost &host,
                                                       std::shared_ptr<const AccountSettingsService> service,
                                                       std::shared_ptr<SettingsSessionState> state,
                                                       QObject *parent)
    : QObject(parent)
    , m_host(host)
    , m_service(std::move(service))
    , m_state(std::move(state))
{
    // The timer is a child of this object and repeats until _countdownTick(), _resetCode() or
    // end() stops it.
    m_countdown = Clock::instance().createTimer(this);
    m_countdown->setSingleShot(false);
    connect(m_countdown, &ClockTimer::timeout, this, &SettingsIdentityController::_countdownTick);
    // With no seconds left at the start this is false, so settle() stays silent until a code opens
    // the input.
    m_codeInputTold = codeInputEnabled();
}

SettingsIdentityController::~SettingsIdentityController()
{
    end();
}

void SettingsIdentityController::end()
{
    if (m_ended)
        return;
    // Set before the rest stops: from here _isLive() and _isShown() are false, so no action can
    // start and a tick changes nothing.
    m_ended = true;
    m_countdown->stop();
    m_tasks.end();
}

// Runs the edit at once and only then calls the host, which therefore sees finished values.
// Because nothing is deferred, the lambdas below may capture a coroutine's locals by reference.
template<typename Change>
void SettingsIdentityController::_change(Change change)
{
    change();
    m_host.changed();
}

void SettingsIdentityController::settle()
{
    if (codeInputEnabled() == m_codeInputTold)
        return;
    // Recorded before the signal, so a slot that leads back into settle() finds nothing left to
    // tell.
    m_codeInputTold = codeInputEnabled();
    Q_EMIT codeInputEnabledChanged();
}

// --- the fields --------------------------------------------------------------

void SettingsIdentityController::_setText(QString &field, const QString &text, qsizetype maxLength,
                                          void (SettingsIdentityController::*changed)())
{
    // Every outcome but Same emits, which lets a QML field that showed too long a text read back
    // the part that was kept.
    if (text_limits::takeEdit(field, text, text_limits::bounded(text, maxLength)) != text_limits::Edit::Same)
        Q_EMIT(this->*changed)();
}

void SettingsIdentityController::setOwnerName(const QString &text)
{
    _setText(m_ownerName, text, text_limits::name, &SettingsIdentityController::ownerNameChanged);
}
void SettingsIdentityController::setLogin(const QString &text)
{
    _setText(m_login, text, text_limits::login, &SettingsIdentityController::loginChanged);
}
void SettingsIdentityController::setEmail(const QString &text)
{
    _setText(m_email, text, text_limits::email, &SettingsIdentityController::emailChanged);
}
void SettingsIdentityController::setCurrentPassword(const QString &text)
{
    _setText(m_currentPassword, text, text_limits::password,
             &SettingsIdentityController::currentPasswordChanged);
}
void SettingsIdentityController::setNewPassword(const QString &text)
{
    _setText(m_newPassword, text, text_limits::password, &SettingsIdentityController::newPasswordChanged);
}
void SettingsIdentityController::setConfirmPassword(const QString &text)
{
    _setText(m_confirmPassword, text, text_limits::password,
             &SettingsIdentityController::confirmPasswordChanged);
}

void SettingsIdentityController::setEmailCode(const QString &text)
{
    // The code goes through its own filter instead of a plain length limit, so pasted separators
    // are dropped too.
    if (text_limits::takeEdit(m_emailCode, text, settings_view::codeFieldText(text))
        != text_limits::Edit::Same)
        Q_EMIT emailCodeChanged();
}

// Replaces whatever the user has typed in these three fields. It uses the setters so that limits
// and signals apply; a missing name or e-mail becomes empty text.
void SettingsIdentityController::showAccount(const AccountModel &account)
{
    setOwnerName(account.ownerName.value_or(QString()));
    setLogin(account.login);
    setEmail(account.email.value_or(QString()));
}

bool SettingsIdentityController::emailVerified() const
{
    const std::optional<AccountSettingsModel> &shown = m_host.shown();
    return shown && shown->account.emailVerified;
}

double SettingsIdentityController::codeProgress() const
{
    return settings_view::codeProgress(m_secondsLeft);
}

QString SettingsIdentityController::codeExpiryText() const
{
    return settings_view::codeExpiryText(m_secondsLeft);
}

int SettingsIdentityController::codeLifetimeSeconds() const
{
    return settings_view::emailCodeLifetimeSeconds;
}

bool SettingsIdentityController::isCountdownRunning() const
{
    return m_countdown->isActive();
}

// --- account -----------------------------------------------------------------

void SettingsIdentityController::saveIdentity()
{
    if (!_isLive() || m_savingIdentity)
        return;
    _change([this] {
        m_savingIdentity = true;
        Q_EMIT busyChanged();
        m_host.setMessage(std::nullopt);
        // The generation is read when the action starts, before the request goes out, and travels
        // with it to storeAccountChange().
        m_tasks.start(_saveIdentity(SessaoService::instance().generation()));
    });
}

QCoro::Task<> SettingsIdentityController::_saveIdentity(quint64 generation)
{
    // The coroutine holds its own reference, so the service lives as long as this frame.
    const std::shared_ptr<const AccountSettingsService> service = m_service;
    QCoro::Task<AccountModel> request = service->updateIdentity(m_state->session.accessToken, m_login,
                                                                m_ownerName, m_email);
    // Storing the account is part of the awaited task, not of the code after it, and m_state is
    // shared, so the result can be stored without this tab.
    auto saved = co_await m_tasks.attempt(
        settings_session::storeAccountChange(m_state, std::move(request), generation));
    // Must come before any use of a member: after end() a late answer may not touch the tab.
    if (saved.ended())
        co_return;
    _change([&] {
        if (saved) {
            m_host.tellSessionChanged();
            m_host.showCurrentSession();
            // A saved identity also drops a pending code with its countdown, so the user has to
            // request a new one.
            _resetCode();
            m_host.setMessage(QStringLiteral("Dados da conta atualizados."));
        } else {
            m_host.setMessage(saved.failure().message());
        }
        // Once the tab is no longer shown, the flag stays set and no signal goes out.
        if (_isShown()) {
            m_savingIdentity = false;
            Q_EMIT busyChanged();
        }
    });
}

// --- the e-mail code ---------------------------------------------------------

void SettingsIdentityController::_resetCode()
{
    m_countdown->stop();
    // Worked out before the fields are cleared, or it would always be false. With a code sent and
    // 42 seconds left, both values are cleared under one codeChanged; a second reset emits none.
    const bool changed = m_codeSent || m_secondsLeft != 0;
    m_codeSent = false;
    m_secondsLeft = 0;
    if (changed)
        Q_EMIT codeChanged();
    setEmailCode(QString());
}

void SettingsIdentityController::sendEmailValidationCode()
{
    // Only a running send blocks this; a countdown in progress does not, so a code can be
    // requested again.
    if (!_isLive() || m_sendingCode)
        return;
    _change([this] {
        m_sendingCode = true;
        Q_EMIT busyChanged();
        m_host.setMessage(std::nullopt);
        m_tasks.start(_sendEmailValidationCode());
    });
}

QCoro::Task<> SettingsIdentityController::_sendEmailValidationCode()
{
    const std::shared_ptr<const AccountSettingsService> service = m_service;
    // No generation is needed here, as the answer changes no account in the session.
    auto sent = co_await m_tasks.attempt(service->sendEmailValidationCode(m_state->session.accessToken));
    if (sent.ended())
        co_return;
    _change([&] {
        if (sent) {
            // The full lifetime is set before codeChanged, so QML reads a complete bar at once. A
            // failed resend leaves an earlier code and its countdown running.
            m_codeSent = true;
            m_secondsLeft = settings_view::emailCodeLifetimeSeconds;
            Q_EMIT codeChanged();
            m_host.setMessage(QStringLiteral("Enviamos um codigo de validacao para seu email."));
            _startEmailCodeCountdown();
        } else {
            m_host.setMessage(sent.failure().message());
        }
        if (_isShown()) {
            m_sendingCode = false;
            Q_EMIT busyChanged();
        }
    });
}

void SettingsIdentityController::_startEmailCodeCountdown()
{
    // Restarting gives a resent code a whole first second instead of the rest of the old interval.
    m_countdown->stop();
    m_countdown->start(1000);
}

void SettingsIdentityController::_countdownTick()
{
    // Ticks stop themselves once the tab is hidden, without telling the host.
    if (!_isShown()) {
        m_countdown->stop();
        return;
    }
    _change([this] {
        // From 2 the tick leaves 1 and goes on; from 1 it stops the timer at 0. Zero means
        // expired, which closes the code input.
        if (m_secondsLeft > 1) {
            --m_secondsLeft;
        } else {
            m_countdown->stop();
            m_secondsLeft = 0;
        }
        Q_EMIT codeChanged();
    });
}

void SettingsIdentityController::confirmEmailValidationCode()
{
    if (!_isLive() || m_confirmingCode)
        return;
    _change([this] {
        // This flag also feeds codeInputEnabled, so the code field is closed while the answer is
        // awaited.
        m_confirmingCode = true;
        Q_EMIT busyChanged();
        m_host.setMessage(std::nullopt);
        m_tasks.start(_confirmEmailValidationCode(SessaoService::instance().generation()));
    });
}

QCoro::Task<> SettingsIdentityController::_confirmEmailValidationCode(quint64 generation)
{
    const std::shared_ptr<const AccountSettingsService> service = m_service;
    QCoro::Task<AccountModel> request = service->confirmEmailValidationCode(m_state->session.accessToken,
                                                                            m_emailCode);
    auto confirmed = co_await m_tasks.attempt(
        settings_session::storeAccountChange(m_state, std::move(request), generation));
    if (confirmed.ended())
        co_return;
    _change([&] {
        if (confirmed) {
            m_host.tellSessionChanged();
            m_host.showCurrentSession();
            // The seconds go to zero here, so clearing the busy flag below does not reopen the
            // code input. After a failure the countdown and the typed code remain, and the user
            // can correct it while time is left.
            _resetCode();
            m_host.setMessage(QStringLiteral("Email validado com sucesso."));
        } else {
            m_host.setMessage(confirmed.failure().message());
        }
        if (_isShown()) {
            m_confirmingCode = false;
            Q_EMIT busyChanged();
        }
    });
}

// --- password ----------------------------------------------------------------

void SettingsIdentityController::changePassword()
{
    // Looks only at its own flag, so a password change can run beside an identity save.
    if (!_isLive() || m_changingPassword)
        return;
    _change([this] {
        m_changingPassword = true;
        Q_EMIT busyChanged();
        m_host.setMessage(std::nullopt);
        m_tasks.start(_changePassword());
    });
}

QCoro::Task<> SettingsIdentityController::_changePassword()
{
    const std::shared_ptr<const AccountSettingsService> service = m_service;
    // All three texts go to the service; this tab does not compare the new password with its
    // confirmation.
    auto changed = co_await m_tasks.attempt(service->changePassword(
        m_state->session.accessToken, m_currentPassword, m_newPassword, m_confirmPassword));
    if (changed.ended())
        co_return;
    _change([&] {
        if (changed) {
            // Cleared only on success, through the setters so the QML fields empty as well; a
            // failure keeps the texts for another try.
            setCurrentPassword(QString());
            setNewPassword(QString());
            setConfirmPassword(QString());
            m_host.setMessage(QStringLiteral("Senha alterada com sucesso."));
        } else {
            m_host.setMessage(changed.failure().message());
        }
        if (_isShown()) {
            m_changingPassword = false;
            Q_EMIT busyChanged();
        }
    });
}

} // namespace telvora
