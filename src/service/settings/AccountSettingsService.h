#pragma once

#include "model/AccountModel.h"
#include "model/AuthSessionModel.h"
#include "model/settings/AccountSettingsModel.h"
#include "service/api/ApiService.h"

#include <QString>

#include <QCoroTask>

#include <optional>

namespace telvora {

// The account's settings on "auth_service_v1.php": the settings read, the
// identity, the e-mail validation code, the password and the profiles with
// their avatar address. Holds only its gateway client and keeps nothing
// between calls. Every call takes the access token first, sends the texts
// exactly as given (nothing trimmed or checked here) and throws what the
// gateway throws (ApiException kinds) or ParseError for an answer that breaks
// the rules. Its tasks copy what they need before the first wait, so they may
// outlive the object.
class AccountSettingsService
{
public:
    static inline const QString file = QStringLiteral("auth_service_v1.php");

    AccountSettingsService();
    explicit AccountSettingsService(ApiService api);
    // Virtual so that tests of the settings overlay answer in the backend's
    // place.
    virtual ~AccountSettingsService() = default;

    const ApiService &api() const { return m_api; }

    virtual QCoro::Task<AccountSettingsModel> load(QString accessToken) const;
    virtual QCoro::Task<AccountModel> updateIdentity(QString accessToken, QString login, QString ownerName,
                                                     QString email) const;
    virtual QCoro::Task<> sendEmailValidationCode(QString accessToken) const;
    virtual QCoro::Task<AccountModel> confirmEmailValidationCode(QString accessToken, QString code) const;
    virtual QCoro::Task<> changePassword(QString accessToken, QString currentPassword, QString newPassword,
                                         QString confirmPassword) const;
    // `avatarUrl` is sent only when given and not empty.
    virtual QCoro::Task<ProfileMutationResult> createProfile(QString accessToken, QString name,
                                                             std::optional<QString> avatarUrl) const;
    virtual QCoro::Task<ProfileMutationResult> updateProfile(QString accessToken, qint64 profileId, QString name,
                                                             std::optional<QString> avatarUrl) const;
    virtual QCoro::Task<ProfileMutationResult> deleteProfile(QString accessToken, qint64 profileId) const;

    // The request objects, in the order sent after "endpoint".
    static OrderedJson identityRequest(const QString &login, const QString &ownerName, const QString &email);
    static OrderedJson codeRequest(const QString &code);
    static OrderedJson passwordRequest(const QString &currentPassword, const QString &newPassword,
                                       const QString &confirmPassword);
    static OrderedJson createProfileRequest(const QString &name, const std::optional<QString> &avatarUrl);
    static OrderedJson updateProfileRequest(qint64 profileId, const QString &name,
                                            const std::optional<QString> &avatarUrl);
    static OrderedJson deleteProfileRequest(qint64 profileId);

private:
    ApiService m_api;
};

namespace account_settings {

// The session after the account changed (identity saved, e-mail validated):
// `current` with that account, every other field kept.
AuthSessionModel withAccount(const AuthSessionModel &current, const AccountModel &account);

// The first profile of `profiles` whose id is `id`; none for no id.
std::optional<ProfileModel> _profileById(const QList<ProfileModel> &profiles, std::optional<qint64> id);

// The session after a profile change: `current` with the returned list; its
// selected profile becomes that profile's new version, or none when it is no
// longer listed; a session without one stays without one. Tokens, account
// and kind are kept.
AuthSessionModel withProfiles(const AuthSessionModel &current, const ProfileMutationResult &result);

} // namespace account_settings

} // namespace telvora
