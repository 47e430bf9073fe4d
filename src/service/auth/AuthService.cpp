/*
 * Signs the user in and out, renews tokens and switches profiles, keeping the resulting session in
 * the shared SessaoService. The calls that reach the backend follow one path: copy the ApiService,
 * note the session generation, build the parameters with the device keys, await the post, read the
 * answer into an AuthSessionModel and save it through store(). The generation must be noted before
 * the first suspension, because store() relies on it to refuse an answer that arrives after a
 * sign-out. As the session lives in the shared instance, separate AuthService objects work on the
 * same one.
 */
#include "service/auth/AuthService.h"

#include "model/JsonReader.h"
#include "service/api/ApiException.h"
#include "service/session/DeviceIdentityService.h"
#include "service/session/SessaoService.h"

namespace telvora {

namespace {

// Used both when no session exists before a request and when it was lost during one, so callers
// see the same failure for either.
const QString sessionExpired = QStringLiteral("Sessao expirada.");

// The operation's own keys followed by the device keys.
OrderedJson withDevice(OrderedJson params)
{
    params.append(DeviceIdentityService().getOrCreate().toAuthPayload());
    return params;
}

QString kindFor(const QString &refreshToken)
{
    // The refresh token alone decides the kind: a session without one is a guest's, whatever
    // account it carries.
    return refreshToken.isEmpty() ? AuthSessionModel::guest : AuthSessionModel::subscriber;
}

const QString loginEndpoint = QStringLiteral("player_auth_login");
const QString registerEndpoint = QStringLiteral("player_auth_register");
const QString refreshEndpoint = QStringLiteral("player_auth_refresh");
const QString selectProfileEndpoint = QStringLiteral("player_perfil_selecionar");

// Request bodies are built outside the coroutines: besides reading better,
// g++ 12 miscompiles QStringLiteral inside an expression that holds co_await.
OrderedJson loginParams(const QString &login, const QString &password)
{
    return withDevice(OrderedJson::object({
        {QStringLiteral("login"), login},
        {QStringLiteral("password"), password},
    }));
}

OrderedJson registerParams(const QString &email, const QString &login, const QString &ownerName,
                           const QString &password, const QString &passwordConfirm)
{
    return withDevice(OrderedJson::object({
        {QStringLiteral("login"), login},
        {QStringLiteral("password"), password},
        {QStringLiteral("password_confirm"), passwordConfirm},
        {QStringLiteral("owner_name"), ownerName},
        {QStringLiteral("email"), email},
    }));
}

OrderedJson refreshParams(const QString &refreshToken)
{
    return withDevice(OrderedJson::object({{QStringLiteral("refresh_token"), refreshToken}}));
}

OrderedJson selectProfileParams(qint64 profileId)
{
    return withDevice(OrderedJson::object({{QStringLiteral("profile_id"), profileId}}));
}

// A refresh answer: new tokens (a refresh token is required here), and the
// account and profiles when it brings them; the selected profile stays.
AuthSessionModel refreshedSession(const AuthSessionModel &session, const QJsonObject &data)
{
    const JsonReader r(data, QStringLiteral("AuthRefresh"));
    // Only the fields set below replace those of the old session; copyWith carries the others
    // over.
    AuthSessionModel::Changes changes;
    changes.accessToken = r.requiredString(QStringLiteral("access_token"));
    changes.refreshToken = r.requiredString(QStringLiteral("refresh_token"));
    changes.expiresIn = r.requiredInt(QStringLiteral("expires_in"));
    if (const auto account = r.optionalObject(QStringLiteral("account")))
        changes.account = AccountModel::fromJson(*account);
    // has() tells an absent list from one that was sent: when it is absent the field stays unset
    // and the session keeps its profiles.
    if (r.has(QStringLiteral("profiles")))
        changes.profiles = r.objectList<ProfileModel>(QStringLiteral("profiles"), &ProfileModel::fromJson);
    // Set outright and not through kindFor(), because the refresh token was required above.
    changes.sessionKind = AuthSessionModel::subscriber;
    return session.copyWith(changes);
}

// A profile selection answer: the chosen profile and its tokens; a missing
// refresh token keeps the old one and the kind follows it; profiles stay.
AuthSessionModel sessionWithProfile(const AuthSessionModel &current, const QJsonObject &data)
{
    const JsonReader r(data, QStringLiteral("AuthProfileSelection"));
    AuthSessionModel::Changes changes;
    changes.selectedProfile = ProfileModel::fromJson(r.requiredObject(QStringLiteral("profile")));
    changes.accessToken = r.requiredString(QStringLiteral("access_token"));
    // A guest with no token who gets none in the answer stays a guest; if the answer brings one,
    // the session becomes a subscriber's. If a subscriber's answer leaves it out, the old token
    // and the kind both remain.
    const QString refreshToken = r.stringOr(QStringLiteral("refresh_token"), current.refreshToken);
    changes.refreshToken = refreshToken;
    changes.expiresIn = r.requiredInt(QStringLiteral("expires_in"));
    if (const auto account = r.optionalObject(QStringLiteral("account")))
        changes.account = AccountModel::fromJson(*account);
    changes.sessionKind = kindFor(refreshToken);
    return current.copyWith(changes);
}

// Stores `session` unless the user signed out while its request ran; such a
// late answer must not sign them back in.
QCoro::Task<AuthSessionModel> store(AuthSessionModel session, quint64 generation)
{
    // Awaited outside the condition: g++ 12 never frees a task awaited inside one.
    const bool saved = co_await SessaoService::instance().saveIfCurrent(session, generation);
    // The backend has accepted the request by now, but the caller gets an exception and not a
    // session that was never stored.
    if (!saved)
        throw ApiException(sessionExpired);
    co_return session;
}

} // namespace

// The address is looked up when the object is made, so a configuration change reaches only objects
// made later.
AuthService::AuthService()
    : m_api(ApiService::forFile(file))
{
}

// Takes a ready service, so the configuration is not read here.
AuthService::AuthService(ApiService api)
    : m_api(std::move(api))
{
}

// Reads the answers of both login and registration. There is no earlier session to fall back on,
// so the access token, its expiry, the account and the profiles are all required; only the refresh
// token may be missing, which makes the session a guest's.
AuthSessionModel AuthService::sessionFromData(const QJsonObject &data)
{
    const JsonReader r(data, QStringLiteral("AuthSession"));
    AuthSessionModel s;
    s.refreshToken = r.stringOr(QStringLiteral("refresh_token"));
    s.accessToken = r.requiredString(QStringLiteral("access_token"));
    s.expiresIn = r.requiredInt(QStringLiteral("expires_in"));
    s.account = AccountModel::fromJson(r.requiredObject(QStringLiteral("account")));
    s.profiles = r.requiredObjectList<ProfileModel>(QStringLiteral("profiles"), &ProfileModel::fromJson);
    s.sessionKind = kindFor(s.refreshToken);
    return s;
}

QCoro::Task<AuthSessionModel> AuthService::login(QString login, QString password) const
{
    // The copy lives in the coroutine frame, so the call can go on after this AuthService is gone;
    // m_api must not be touched after the first co_await.
    const ApiService api = m_api;
    // Read before the request goes out. Read after the answer, it would already reflect a sign-out
    // made meanwhile, and store() could not notice it.
    const quint64 generation = SessaoService::instance().generation();
    OrderedJson params = loginParams(login, password);
    // No bearer token is passed, so the request carries no authorization header.
    const QJsonObject data = co_await api.post(loginEndpoint, std::move(params));
    AuthSessionModel stored = co_await store(sessionFromData(data), generation);
    co_return stored;
}

QCoro::Task<AuthSessionModel> AuthService::registerAccount(QString email, QString login, QString ownerName,
                                                           QString password, QString passwordConfirm) const
{
    const ApiService api = m_api;
    const quint64 generation = SessaoService::instance().generation();
    // All five arguments are QString and their order differs from the order of the JSON keys, so a
    // swapped pair would compile unnoticed.
    OrderedJson params = registerParams(email, login, ownerName, password, passwordConfirm);
    const QJsonObject data = co_await api.post(registerEndpoint, std::move(params));
    AuthSessionModel stored = co_await store(sessionFromData(data), generation);
    co_return stored;
}

QCoro::Task<AuthSessionModel> AuthService::refresh(AuthSessionModel session) const
{
    const ApiService api = m_api;
    const quint64 generation = SessaoService::instance().generation();
    // The token comes from the session passed in, not from the stored one, and that same session
    // is the base onto which the answer is merged.
    OrderedJson params = refreshParams(session.refreshToken);
    const QJsonObject data = co_await api.post(refreshEndpoint, std::move(params));
    AuthSessionModel stored = co_await store(refreshedSession(session, data), generation);
    co_return stored;
}

QCoro::Task<AuthSessionModel> AuthService::selectProfile(ProfileModel profile) const
{
    const ApiService api = m_api;
    // A copy taken before the request: it supplies the bearer token and later the fields that the
    // answer leaves out.
    const std::optional<AuthSessionModel> current = SessaoService::instance().session();
    if (!current)
        throw ApiException(sessionExpired);
    // No suspension lies between reading the session and reading the generation, so both describe
    // the same state.
    const quint64 generation = SessaoService::instance().generation();
    OrderedJson params = selectProfileParams(profile.id);
    // The one call here that sends the access token, since the profile is chosen within a
    // signed-in session.
    const QJsonObject data = co_await api.post(selectProfileEndpoint, std::move(params),
                                               current->accessToken);
    AuthSessionModel stored = co_await store(sessionWithProfile(*current, data), generation);
    co_return stored;
}

// Posts nothing through m_api. A login or refresh still running when the session is cleared is
// turned away later by store().
QCoro::Task<> AuthService::logout() const
{
    co_await SessaoService::instance().clear();
}

QCoro::Task<std::optional<AuthSessionModel>> AuthService::restoreLocalSession() const
{
    // Not "co_return co_await": g++ 12 then never frees the awaited task.
    std::optional<AuthSessionModel> restored = co_await SessaoService::instance().restore();
    co_return restored;
}

bool AuthService::isWaitingForKey() const
{
    // Answered by the shared instance, so the result does not depend on which AuthService object
    // is asked.
    return SessaoService::instance().isWaitingForKey();
}

void AuthService::dropRunningRestores() const
{
    // Also goes to the shared instance, so it is not limited to restores begun through this
    // object.
    SessaoService::instance().dropRunningRestores();
}

} // namespace telvora
