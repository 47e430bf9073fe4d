#pragma once

#include "controller/settings/SettingsSessionState.h"
#include "controller/settings/SettingsTabHost.h"
#include "core/TaskScope.h"
#include "model/AccountModel.h"
#include "service/settings/AccountSettingsService.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <memory>

namespace telvora {

class ClockTimer;

// The settings overlay's account and password tabs: the identity fields and
// their save, the e-mail validation with its code's countdown on the
// program's clock, and the password change, each action with its own busy
// flag (a second start while one runs is ignored).
//
// An identity or e-mail change replaces the session's account, stored before
// the screen follows (see SettingsSessionState); its messages go to the
// overlay's one line.
//
// Created and owned by the overlay (SettingsViewController), which ends it
// when it ends; after end() no countdown tick and no late answer touches it.
// UI thread only.
class SettingsIdentityController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created by the settings overlay's controller")

    // The text fields keep at most their text_limits (core/TextLimits.h):
    // an edit beyond is cut, and the field told again what stays.
    Q_PROPERTY(QString ownerName READ ownerName WRITE setOwnerName NOTIFY ownerNameChanged)
    Q_PROPERTY(QString login READ login WRITE setLogin NOTIFY loginChanged)
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY emailChanged)
    // Digits only, at most six: whatever else is typed is dropped.
    Q_PROPERTY(QString emailCode READ emailCode WRITE setEmailCode NOTIFY emailCodeChanged)
    Q_PROPERTY(
        QString currentPassword READ currentPassword WRITE setCurrentPassword NOTIFY currentPasswordChanged)
    Q_PROPERTY(QString newPassword READ newPassword WRITE setNewPassword NOTIFY newPasswordChanged)
    Q_PROPERTY(
        QString confirmPassword READ confirmPassword WRITE setConfirmPassword NOTIFY confirmPasswordChanged)

    // Of the shown settings (false before the first answer).
    Q_PROPERTY(bool emailVerified READ emailVerified NOTIFY shownChanged)

    Q_PROPERTY(bool savingIdentity READ savingIdentity NOTIFY busyChanged)
    Q_PROPERTY(bool changingPassword READ changingPassword NOTIFY busyChanged)
    Q_PROPERTY(bool sendingCode READ sendingCode NOTIFY busyChanged)
    Q_PROPERTY(bool confirmingCode READ confirmingCode NOTIFY busyChanged)

    Q_PROPERTY(bool codeSent READ codeSent NOTIFY codeChanged)
    Q_PROPERTY(int secondsLeft READ secondsLeft NOTIFY codeChanged)
    Q_PROPERTY(bool codeExpired READ codeExpired NOTIFY codeChanged)
    Q_PROPERTY(double codeProgress READ codeProgress NOTIFY codeChanged)
    Q_PROPERTY(QString codeExpiryText READ codeExpiryText NOTIFY codeChanged)
    // The code field and "Validar" take input.
    Q_PROPERTY(bool codeInputEnabled READ codeInputEnabled NOTIFY codeInputEnabledChanged)
    Q_PROPERTY(int codeLifetimeSeconds READ codeLifetimeSeconds CONSTANT)

public:
    // `host` outlives this tab's use of it (see SettingsTabHost).
    SettingsIdentityController(SettingsTabHost &host, std::shared_ptr<const AccountSettingsService> service,
                               std::shared_ptr<SettingsSessionState> state, QObject *parent = nullptr);
    ~SettingsIdentityController() override;

    QString ownerName() const { return m_ownerName; }
    void setOwnerName(const QString &text);
    QString login() const { return m_login; }
    void setLogin(const QString &text);
    QString email() const { return m_email; }
    void setEmail(const QString &text);
    QString emailCode() const { return m_emailCode; }
    void setEmailCode(const QString &text);
    QString currentPassword() const { return m_currentPassword; }
    void setCurrentPassword(const QString &text);
    QString newPassword() const { return m_newPassword; }
    void setNewPassword(const QString &text);
    QString confirmPassword() const { return m_confirmPassword; }
    void setConfirmPassword(const QString &text);

    bool emailVerified() const;

    bool savingIdentity() const { return m_savingIdentity; }
    bool changingPassword() const { return m_changingPassword; }
    bool sendingCode() const { return m_sendingCode; }
    bool confirmingCode() const { return m_confirmingCode; }

    bool codeSent() const { return m_codeSent; }
    int secondsLeft() const { return m_secondsLeft; }
    bool codeExpired() const { return m_secondsLeft <= 0; }
    double codeProgress() const;
    QString codeExpiryText() const;
    bool codeInputEnabled() const { return !m_confirmingCode && !codeExpired(); }
    int codeLifetimeSeconds() const;
    bool isCountdownRunning() const;

    Q_INVOKABLE void saveIdentity();
    Q_INVOKABLE void sendEmailValidationCode();
    Q_INVOKABLE void confirmEmailValidationCode();
    Q_INVOKABLE void changePassword();

    // The overlay's side:
    // The identity fields follow a read's account.
    void showAccount(const AccountModel &account);
    // After any change of the overlay: tells QML when a derived flag moved.
    void settle();
    // Stops the countdown and every continuation; requests already sent run
    // on and store their result. Idempotent.
    void end();

Q_SIGNALS:
    void ownerNameChanged();
    void loginChanged();
    void emailChanged();
    void emailCodeChanged();
    void currentPasswordChanged();
    void newPasswordChanged();
    void confirmPasswordChanged();
    void shownChanged();
    void busyChanged();
    void codeChanged();
    void codeInputEnabledChanged();

private:
    template<typename Change>
    void _change(Change change);

    QCoro::Task<> _saveIdentity(quint64 generation);
    QCoro::Task<> _sendEmailValidationCode();
    QCoro::Task<> _confirmEmailValidationCode(quint64 generation);
    QCoro::Task<> _changePassword();

    bool _isLive() const { return !m_ended && m_host.isLive(); }
    bool _isShown() const { return !m_ended && m_host.isShown(); }
    void _resetCode();
    void _startEmailCodeCountdown();
    void _countdownTick();
    // Keeps at most `maxLength` of an edit (text_limits, core/TextLimits.h).
    void _setText(QString &field, const QString &text, qsizetype maxLength,
                  void (SettingsIdentityController::*changed)());

    SettingsTabHost &m_host;
    std::shared_ptr<const AccountSettingsService> m_service;
    std::shared_ptr<SettingsSessionState> m_state;
    bool m_ended = false;

    QString m_ownerName;
    QString m_login;
    QString m_email;
    QString m_emailCode;
    QString m_currentPassword;
    QString m_newPassword;
    QString m_confirmPassword;

    bool m_savingIdentity = false;
    bool m_changingPassword = false;
    bool m_sendingCode = false;
    bool m_confirmingCode = false;

    bool m_codeSent = false;
    int m_secondsLeft = 0;
    ClockTimer *m_countdown = nullptr;
    // What QML was last told of codeInputEnabled.
    bool m_codeInputTold = false;

    TaskScope m_tasks;
};

} // namespace telvora
