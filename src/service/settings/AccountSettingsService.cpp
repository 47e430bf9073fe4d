/*
 * Sends account and profile changes to the backend and turns its answers into models. Each call
 * copies the API client, builds its request with a static helper or sends an empty object, waits
 * for the answer and parses it. The service does not touch the session: the functions in
 * account_settings at the end compute a new session from the old one and an answer, and storing
 * that is up to the caller. Errors from the client or the parsing pass through to whoever awaits
 * the task.
 */
#include "service/settings/AccountSettingsService.h"

#include "model/JsonReader.h"

#include <utility>

namespace telvora {

namespace {

// These names select the action within the one backend file. The two whose answers carry an
// account are also passed to accountOf.
const QString loadEndpoint = QStringLiteral("player_conta_configuracoes");
const QString identityEndpoint = QStringLiteral("player_conta_atualizar_identidade");
const QString sendCodeEndpoint = QStringLiteral("player_conta_email_validacao_enviar");
const QString confirmCodeEndpoint = QStringLiteral("player_conta_email_validacao_confirmar");
const QString passwordEndpoint = QStringLiteral("player_conta_alterar_senha");
const QString createEndpoint = QStringLiteral("player_perfil_criar");
const QString updateEndpoint = QStringLiteral("player_perfil_atualizar");
const QString deleteEndpoint = QStringLiteral("player_perfil_excluir");

// `dados.account`, which must be an object.
AccountModel accountOf(const QJsonObject &dados, const QString &endpoint)
{
    // An answer without an "account" object fails here, so the identity and e-mail calls do not
    // return a half-filled account.
    const JsonReader r(dados, endpoint);
    return AccountModel::fromJson(r.requiredObject(QStringLiteral("account")));
}

// Takes the request by value and returns it, so both profile builders can wrap their object in one
// expression. The address goes in after the fields already there.
OrderedJson withAvatar(OrderedJson request, const std::optional<QString> &avatarUrl)
{
    // No value and an empty text give the same request: for the name "Ana" and an address of "",
    // only "name" is sent.
    if (avatarUrl && !avatarUrl->isEmpty())
        request.insert(QStringLiteral("avatar_url"), *avatarUrl);
    return request;
}

} // namespace

AccountSettingsService::AccountSettingsService()
    : m_api(ApiService::forFile(file))
{
}

// Takes a ready client, so the caller decides where the requests go.
AccountSettingsService::AccountSettingsService(ApiService api)
    : m_api(std::move(api))
{
}

// The request builders are static and need no client, so the exact body of a call can be examined
// without sending anything.
OrderedJson AccountSettingsService::identityRequest(const QString &login, const QString &ownerName,
                                                    const QString &email)
{
    return OrderedJson::object(
        {{QStringLiteral("login"), login}, {QStringLiteral("owner_name"), ownerName}, {QStringLiteral("email"), email}});
}

OrderedJson AccountSettingsService::codeRequest(const QString &code)
{
    return OrderedJson::object({{QStringLiteral("code"), code}});
}

OrderedJson AccountSettingsService::passwordRequest(const QString &currentPassword, const QString &newPassword,
                                                    const QString &confirmPassword)
{
    return OrderedJson::object({{QStringLiteral("current_password"), currentPassword},
                                {QStringLiteral("new_password"), newPassword},
                                {QStringLiteral("confirm_password"), confirmPassword}});
}

OrderedJson AccountSettingsService::createProfileRequest(const QString &name,
                                                         const std::optional<QString> &avatarUrl)
{
    return withAvatar(OrderedJson::object({{QStringLiteral("name"), name}}), avatarUrl);
}

// The id comes first, then the name, then the address if there is one. The name is sent even when
// only the avatar changes, so the caller must pass the current name.
OrderedJson AccountSettingsService::updateProfileRequest(qint64 profileId, const QString &name,
                                                         const std::optional<QString> &avatarUrl)
{
    return withAvatar(
        OrderedJson::object({{QStringLiteral("profile_id"), profileId}, {QStringLiteral("name"), name}}), avatarUrl);
}

OrderedJson AccountSettingsService::deleteProfileRequest(qint64 profileId)
{
    return OrderedJson::object({{QStringLiteral("profile_id"), profileId}});
}

QCoro::Task<AccountSettingsModel> AccountSettingsService::load(QString accessToken) const
{
    // A QCoro task starts running when it is called, so this copy is made while the object still
    // exists. Moving it below the wait, or using m_api there, would tie the task to the object's
    // lifetime. The other calls follow the same pattern.
    const ApiService api = m_api;
    const QJsonObject dados = co_await api.post(loadEndpoint, OrderedJson::object(), accessToken);
    co_return AccountSettingsModel::fromJson(dados);
}

QCoro::Task<AccountModel> AccountSettingsService::updateIdentity(QString accessToken, QString login,
                                                                 QString ownerName, QString email) const
{
    const ApiService api = m_api;
    OrderedJson request = identityRequest(login, ownerName, email);
    const QJsonObject dados = co_await api.post(identityEndpoint, std::move(request), accessToken);
    // Returns the account as the server reports it, not the texts that were sent. Pass it to
    // account_settings::withAccount to update the session.
    co_return accountOf(dados, identityEndpoint);
}

QCoro::Task<> AccountSettingsService::sendEmailValidationCode(QString accessToken) const
{
    const ApiService api = m_api;
    // The answer's content is not read; completing without an exception is the only sign of
    // success.
    co_await api.post(sendCodeEndpoint, OrderedJson::object(), accessToken);
}

QCoro::Task<AccountModel> AccountSettingsService::confirmEmailValidationCode(QString accessToken,
                                                                             QString code) const
{
    const ApiService api = m_api;
    OrderedJson request = codeRequest(code);
    const QJsonObject dados = co_await api.post(confirmCodeEndpoint, std::move(request), accessToken);
    // The answer has the same shape as that of updateIdentity, so the caller can bring the session
    // up to date in the same way.
    co_return accountOf(dados, confirmCodeEndpoint);
}

QCoro::Task<> AccountSettingsService::changePassword(QString accessToken, QString currentPassword,
                                                     QString newPassword, QString confirmPassword) const
{
    const ApiService api = m_api;
    // The new password and its confirmation are not compared here; two different texts are sent as
    // they are.
    OrderedJson request = passwordRequest(currentPassword, newPassword, confirmPassword);
    co_await api.post(passwordEndpoint, std::move(request), accessToken);
}

QCoro::Task<ProfileMutationResult> AccountSettingsService::createProfile(QString accessToken, QString name,
                                                                         std::optional<QString> avatarUrl) const
{
    const ApiService api = m_api;
    OrderedJson request = createProfileRequest(name, avatarUrl);
    const QJsonObject dados = co_await api.post(createEndpoint, std::move(request), accessToken);
    // The result carries the profile list after the change, which withProfiles puts into the
    // session. Creating, updating and deleting share this form, so one path in the caller can
    // serve them.
    co_return ProfileMutationResult::fromJson(dados);
}

QCoro::Task<ProfileMutationResult> AccountSettingsService::updateProfile(QString accessToken, qint64 profileId,
                                                                         QString name,
                                                                         std::optional<QString> avatarUrl) const
{
    const ApiService api = m_api;
    OrderedJson request = updateProfileRequest(profileId, name, avatarUrl);
    const QJsonObject dados = co_await api.post(updateEndpoint, std::move(request), accessToken);
    co_return ProfileMutationResult::fromJson(dados);
}

QCoro::Task<ProfileMutationResult> AccountSettingsService::deleteProfile(QString accessToken,
                                                                         qint64 profileId) const
{
    const ApiService api = m_api;
    OrderedJson request = deleteProfileRequest(profileId);
    const QJsonObject dados = co_await api.post(deleteEndpoint, std::move(request), accessToken);
    co_return ProfileMutationResult::fromJson(dados);
}

namespace account_settings {

AuthSessionModel withAccount(const AuthSessionModel &current, const AccountModel &account)
{
    // Only the account is filled in; copyWith leaves the fields not set in the changes as they
    // were.
    AuthSessionModel::Changes changes;
    changes.account = account;
    return current.copyWith(changes);
}

// Returns a copy, so the result stays valid after the list is gone.
std::optional<ProfileModel> _profileById(const QList<ProfileModel> &profiles, std::optional<qint64> id)
{
    // Must come before the loop, which reads *id without a check.
    if (!id)
        return std::nullopt;
    for (const ProfileModel &profile : profiles) {
        if (profile.id == *id)
            return profile;
    }
    return std::nullopt;
}

AuthSessionModel withProfiles(const AuthSessionModel &current, const ProfileMutationResult &result)
{
    // The explicit optional type is needed, because a plain qint64 and std::nullopt have no common
    // type in a conditional expression.
    const std::optional<qint64> selectedId =
        current.selectedProfile ? std::optional<qint64>(current.selectedProfile->id) : std::nullopt;
    // The profile is looked up by id in the new list, so a changed name or avatar reaches the
    // selected profile too.
    const std::optional<ProfileModel> found = _profileById(result.profiles, selectedId);
    AuthSessionModel::Changes changes;
    changes.profiles = result.profiles;
    changes.selectedProfile = found;
    // An empty selectedProfile alone means "keep the old one", so dropping it needs this flag.
    // With profile 7 selected and a list of 3 and 9, nothing is found and the flag is true. With 3
    // and 7 it is false and the new 7 is used. Without a selection it is false as well.
    changes.clearSelectedProfile = selectedId && !found;
    return current.copyWith(changes);
}

} // namespace account_settings

} // namespace telvora
