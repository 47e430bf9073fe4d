#pragma once

#include "core/Failure.h"
#include "core/TaskScope.h"
#include "model/AuthSessionModel.h"
#include "model/ProfileModel.h"
#include "service/auth/AuthService.h"

#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <functional>
#include <optional>

namespace telvora {

// Runs sign-in, registration, profile choice, token refresh and the local
// restore for the session gate and the screens before the home, with a
// loading flag, an error text and the resulting session. Lives as long as the
// screen or gate that owns it; its operations never throw (failures end in
// errorMessage) and, when it is destroyed first, end without touching it.
// It does not guard against a second operation while one runs: screens
// disable their buttons while isLoading is true.
class AuthController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY errorMessageChanged)
    Q_PROPERTY(bool hasSession READ hasSession NOTIFY sessionChanged)
    // The held session for QML (an AuthSessionModel, or nothing).
    Q_PROPERTY(QVariant session READ sessionValue WRITE setSessionValue NOTIFY sessionChanged)

public:
    // Limits on the wait (the operation itself goes on past them).
    static constexpr int refreshLimitMs = 12000;
    static constexpr int restoreLimitMs = 4000;

    explicit AuthController(QObject *parent = nullptr);
    // Seeded with the session its owner already holds.
    explicit AuthController(std::optional<AuthSessionModel> session, QObject *parent = nullptr);
    ~AuthController() override;

    bool isLoading() const { return m_isLoading; }
    // The last operation's failure, none after a success.
    const std::optional<Failure> &error() const { return m_error; }
    // Its text; empty when there is no error.
    QString errorMessage() const { return m_error ? m_error->message() : QString(); }
    bool hasSession() const { return m_session.has_value(); }
    const std::optional<AuthSessionModel> &session() const { return m_session; }
    const AuthService &authService() const { return m_authService; }

    // For owners that hand the controller a new session.
    void setSession(std::optional<AuthSessionModel> session);
    QVariant sessionValue() const;
    void setSessionValue(const QVariant &session);

    // The screens' entry points: each starts its request and emits
    // requestFinished once it has ended (success or failure), unless the
    // controller is gone by then. Texts go to the server as given, cut to
    // the field limits of text_limits (core/TextLimits.h).
    Q_INVOKABLE void startLogin(const QString &login, const QString &password);
    Q_INVOKABLE void startRegister(const QString &email, const QString &login, const QString &ownerName,
                                   const QString &password, const QString &passwordConfirm);
    Q_INVOKABLE void startSelectProfile(const QVariant &profile);
    // Signs out on this computer only: the stored session is deleted and no
    // session is held; no server call.
    Q_INVOKABLE void startLogout();

    QCoro::Task<> login(QString login, QString password);
    QCoro::Task<> registerAccount(QString email, QString login, QString ownerName, QString password,
                                  QString passwordConfirm);
    QCoro::Task<> selectProfile(ProfileModel profile);
    QCoro::Task<> logout();
    // Renews the held session's tokens, waiting at most refreshLimitMs.
    // Without a session: "Sessao expirada." and nothing else.
    QCoro::Task<> refreshSessionToken();
    // Restores session.json, waiting at most restoreLimitMs. Any failure
    // leaves the controller signed out with the failure as its error; the
    // stored session is deleted only when its contents cannot be decoded
    // (parse, contract, damagedSecret) or when the time limit passed while the
    // store was not waiting for the token key.
    QCoro::Task<> restoreLocalSession();
    // Selects the held session's selected profile again (proves it still
    // exists and renews its token); nothing without one.
    QCoro::Task<> validateSelectedProfile();

Q_SIGNALS:
    void isLoadingChanged();
    void errorMessageChanged();
    void sessionChanged();
    void requestFinished();

private:
    using Operation = std::function<QCoro::Task<AuthSessionModel>()>;
    QCoro::Task<> _runRequest(Operation operation, int limitMs = 0, QString timeoutText = {});
    QCoro::Task<> _announceWhenDone(QCoro::Task<> request);
    void _setLoading(bool loading);
    void _setError(std::optional<Failure> error);

    AuthService m_authService;
    bool m_isLoading = false;
    std::optional<Failure> m_error;
    std::optional<AuthSessionModel> m_session;
    // The requests started by the screens' entry points, and their awaits;
    // ended with the controller.
    TaskScope m_tasks;
};

} // namespace telvora
