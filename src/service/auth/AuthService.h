#pragma once

#include "model/AuthSessionModel.h"
#include "model/ProfileModel.h"
#include "service/api/ApiService.h"

#include <QJsonObject>
#include <QString>

#include <QCoroTask>

#include <optional>

namespace telvora {

// Sign-in, registration, token refresh and profile selection against
// "auth_service_v1.php"; stores each resulting session through SessaoService.
// Holds only its ApiService and may be created wherever it is needed. Its
// tasks never touch the object after they first suspend, so they may outlive
// it. Every failure is thrown: an ApiException kind, a ParseError for an
// answer that breaks the rules, or a store failure.
class AuthService
{
public:
    static inline const QString file = QStringLiteral("auth_service_v1.php");

    AuthService();
    explicit AuthService(ApiService api);
    // Profile choice and sign-out are virtual so that tests of the screens
    // that call them can answer in the backend's place.
    virtual ~AuthService() = default;

    const ApiService &api() const { return m_api; }

    QCoro::Task<AuthSessionModel> login(QString login, QString password) const;
    QCoro::Task<AuthSessionModel> registerAccount(QString email, QString login, QString ownerName,
                                                  QString password, QString passwordConfirm) const;
    // Sends the session's refresh token (even an empty one); the answer must
    // bring a new one.
    QCoro::Task<AuthSessionModel> refresh(AuthSessionModel session) const;
    // Selects a profile of SessaoService's current session with its access
    // token; "Sessao expirada." without a session, before any request.
    virtual QCoro::Task<AuthSessionModel> selectProfile(ProfileModel profile) const;

    // Drops the held session and deletes session.json; no server call.
    virtual QCoro::Task<> logout() const;
    QCoro::Task<std::optional<AuthSessionModel>> restoreLocalSession() const;
    // True while the restore (or a save) waits for the key of the stored
    // tokens, which a desktop keyring may hold back behind an unlock prompt.
    bool isWaitingForKey() const;
    // A restore still running ends without setting the held session; the
    // stored session stays for the next start.
    void dropRunningRestores() const;

    // The session of a sign-in or registration answer (`dados`).
    static AuthSessionModel sessionFromData(const QJsonObject &data);

private:
    ApiService m_api;
};

} // namespace telvora
