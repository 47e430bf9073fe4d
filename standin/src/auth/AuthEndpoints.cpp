/*
 * Answers sign-in, registration, token refresh and profile calls. Handlers read and check their
 * parameters, go through AccountStore and TokenStore on the request's database, and leave early by
 * throwing a RequestError with a status and message. Login and registration start a token family,
 * while refresh and profile choice go on within the same family, so one sign-in can be followed or
 * revoked as a whole. Where a handler opens a Database::Transaction, it commits before building
 * the success answer.
 */
#include "auth/AuthEndpoints.h"

#include "auth/SeedAccounts.h"

#include "core/AccountRules.h"
#include "core/AccountStore.h"
#include "core/Crypto.h"
#include "core/Database.h"
#include "core/Router.h"
#include "core/TokenStore.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcAuth, "telvora.standin.auth")

namespace telvora::standin {

namespace {
const QString file = QString::fromLatin1(authFile);

// The device keys that follow every authentication request's own keys.
QString readDevice(const Request &req)
{
    // Trimming comes first, so an id of spaces alone counts as empty and is refused below.
    const QString id = req.requireString(QStringLiteral("device_id")).trimmed();
    // Label and platform are not kept; the two calls matter only for what requireString refuses.
    req.requireString(QStringLiteral("device_label"));
    req.requireString(QStringLiteral("device_platform"));
    if (id.isEmpty())
        throw RequestError(400, QStringLiteral("Identificacao do dispositivo invalida."));
    return id;
}

// Because this cannot return, callers may dereference an optional right after "if (!x)
// sessionExpired();". The 401 sets a lost session apart from the 400 that bad input gets.
[[noreturn]] void sessionExpired()
{
    throw RequestError(401, QStringLiteral("Sessao expirada. Entre novamente."));
}

// {access_token, refresh_token (subscribers only), expires_in, account, profiles}
QJsonObject sessionAnswer(const Request &req, const Account &account, const IssuedTokens &tokens)
{
    // The profile list is read from the database at this moment, so call this after the handler's
    // own changes are in place.
    QJsonObject dados{{QStringLiteral("access_token"), tokens.accessToken},
                      {QStringLiteral("expires_in"), tokens.expiresIn},
                      {QStringLiteral("account"), account.toJson()},
                      {QStringLiteral("profiles"), AccountStore(req.db()).profilesJson(account.id, req)}};
    // An empty refresh token means none was issued; the key is then left out instead of being sent
    // empty.
    if (!tokens.refreshToken.isEmpty())
        dados.insert(QStringLiteral("refresh_token"), tokens.refreshToken);
    return dados;
}

Reply login(Request &req)
{
    // The login is trimmed for the check and the lookup, but the password is used exactly as sent,
    // so spaces in it count.
    const QString login = req.requireString(QStringLiteral("login"));
    const QString password = req.requireString(QStringLiteral("password"));
    const QString device = readDevice(req);
    if (login.trimmed().isEmpty() || password.isEmpty())
        throw RequestError(400, QStringLiteral("Informe login e senha."));

    const auto account = AccountStore(req.db()).byLogin(login.trimmed());
    // An unknown login and a wrong password get the same answer. The order of the two tests
    // matters, since the hash can be read only once the account is known to exist.
    if (!account || !crypto::verifyPassword(account->passwordHash, password))
        throw RequestError(400, QStringLiteral("Login ou senha invalidos."));
    // Runs after the password has been accepted and before any token exists, so an exception from
    // it ends the sign-in with nothing issued.
    runSignInSteps(req.db(), *account);

    // No profile is bound yet; selectProfile does that later within this family. The last argument
    // withholds the refresh token from guests.
    const IssuedTokens tokens = TokenStore(req.db()).issue(account->id, std::nullopt, TokenStore::newFamily(),
                                                           device, !account->isGuest);
    qCInfo(lcAuth) << "sign-in of account" << account->id;
    return Reply::success(sessionAnswer(req, *account, tokens),
                          QStringLiteral("Login realizado com sucesso."));
}

Reply registerAccount(Request &req)
{
    const QString login = req.requireString(QStringLiteral("login")).trimmed();
    // Neither password is trimmed, unlike the other fields, so the comparison with the
    // confirmation is exact.
    const QString password = req.requireString(QStringLiteral("password"));
    const QString confirm = req.requireString(QStringLiteral("password_confirm"));
    const QString ownerName = req.requireString(QStringLiteral("owner_name")).trimmed();
    const QString email = req.requireString(QStringLiteral("email")).trimmed();
    const QString device = readDevice(req);

    AccountStore accounts(req.db());
    // The first failing check decides the one message the user sees: login, password length,
    // confirmation, owner name, then e-mail.
    account_rules::checkLogin(accounts, login);
    // size() counts UTF-16 units: five plain letters are refused and six pass, while an emoji
    // outside the basic plane counts as two.
    if (password.size() < 6)
        throw RequestError(400, QStringLiteral("A senha deve ter pelo menos 6 caracteres."));
    if (password != confirm)
        throw RequestError(400, QStringLiteral("As senhas nao conferem."));
    account_rules::checkOwnerName(ownerName);
    account_rules::checkEmail(accounts, email);

    NewAccount row;
    row.login = login;
    row.passwordHash = crypto::hashPassword(password);
    // An empty hash means hashing failed; stopping here keeps an account without a usable password
    // from being written.
    if (row.passwordHash.isEmpty())
        throw RequestError(500, QStringLiteral("Erro interno do servidor."));
    row.ownerName = ownerName;
    row.email = email;
    // A new account has no profiles and no catalog yet: it signs in as a
    // guest until its first import has finished.
    row.isGuest = true;
    row.catalogSetupStatus = QStringLiteral("pending_m3u");

    // The account and its first tokens are written together: if issuing fails, the commit is not
    // reached and no account without a session remains.
    Database::Transaction tx(req.db());
    const qint64 id = accounts.create(row);
    const IssuedTokens tokens = TokenStore(req.db()).issue(id, std::nullopt, TokenStore::newFamily(), device,
                                                           false);
    tx.commit();
    qCInfo(lcAuth) << "account" << id << "registered";
    // NewAccount carries no id, so the stored account is read back for the answer; the id was just
    // created, which is why the result is dereferenced without a check.
    return Reply::success(sessionAnswer(req, *accounts.byId(id), tokens),
                          QStringLiteral("Conta criada com sucesso."));
}

Reply refresh(Request &req)
{
    const QString token = req.requireString(QStringLiteral("refresh_token"));
    const QString device = readDevice(req);

    TokenStore tokens(req.db());
    // Opened before the token is consumed, so that retiring the old token and issuing its
    // successor take effect together. If issuing throws, the old token has not been used up.
    Database::Transaction tx(req.db());
    const auto grant = tokens.consumeRefresh(token);
    if (!grant)
        sessionExpired();
    const auto account = AccountStore(req.db()).byId(grant->accountId);
    // The login handler does not look at rejectRefresh, so such an account gets through the
    // password check there and is turned away only when it tries to renew.
    if (!account || account->rejectRefresh) {
        tx.commit(); // the presented token stays retired
        sessionExpired();
    }
    // The profile may have been deleted since the token was issued. The session then goes on
    // without one, and the client has to choose again.
    std::optional<qint64> profileId = grant->profileId;
    if (profileId && !AccountStore(req.db()).profile(account->id, *profileId))
        profileId.reset();
    // Staying in the grant's family keeps the whole chain revocable by selectProfile. The last
    // argument is true because the caller has just given up a refresh token and needs the next
    // one.
    const IssuedTokens issued = tokens.issue(account->id, profileId, grant->family, device, true);
    tx.commit();
    return Reply::success(sessionAnswer(req, *account, issued), QStringLiteral("Sessao renovada."));
}

Reply selectProfile(Request &req)
{
    // Asks for a caller without demanding a profile, since this call is the one that binds it.
    const Caller caller = req.requireCaller();
    const qint64 profileId = req.requireInt(QStringLiteral("profile_id"));
    const QString device = readDevice(req);

    AccountStore accounts(req.db());
    const auto account = accounts.byId(caller.accountId);
    if (!account)
        sessionExpired();
    // The lookup takes the account id too, so a profile id belonging to another account is
    // answered as not found.
    const auto profile = accounts.profile(account->id, profileId);
    if (!profile)
        throw RequestError(400, QStringLiteral("Perfil nao encontrado."));

    TokenStore tokens(req.db());
    Database::Transaction tx(req.db());
    // The sign-in continues with the profile's tokens; its earlier refresh
    // tokens stop working.
    tokens.revokeRefreshFamily(caller.family);
    // Must follow the revocation: the new refresh token joins the same family, and the reverse
    // order would revoke it as well.
    const IssuedTokens issued = tokens.issue(account->id, profile->id, caller.family, device,
                                             !account->isGuest);
    tx.commit();

    QJsonObject dados{{QStringLiteral("profile"), profile->toJson(req)},
                      {QStringLiteral("access_token"), issued.accessToken},
                      {QStringLiteral("expires_in"), issued.expiresIn},
                      {QStringLiteral("account"), account->toJson()}};
    if (!issued.refreshToken.isEmpty())
        dados.insert(QStringLiteral("refresh_token"), issued.refreshToken);
    return Reply::success(dados, QStringLiteral("Perfil selecionado."));
}

// --- Profile changes: player_perfil_criar, player_perfil_atualizar,
// player_perfil_excluir. Any access token of the account (the onboarding
// changes profiles before it has chosen one); each answers the account's
// whole profile list, in order and in the sign-in answers' form, and its
// quota: {"profiles": [...], "max_profiles": 5}.

Account callerAccount(const Request &req)
{
    // An access token can outlive its account; that case ends as an expired session, so callers
    // always get a real account.
    const Caller caller = req.requireCaller();
    const auto account = AccountStore(req.db()).byId(caller.accountId);
    if (!account)
        sessionExpired();
    return *account;
}

QString readProfileName(const Request &req)
{
    const QString name = req.requireString(QStringLiteral("name")).trimmed();
    // Measured after trimming: " A " is refused and "Al" passes.
    if (name.size() < 2)
        throw RequestError(400, QStringLiteral("Informe um nome de perfil."));
    return name;
}

// The settings send "avatar_url" with an address; absent, null or blank: none
// (a new profile then gets the seeded look, an edit keeps its avatar).
std::optional<QString> readAvatar(const Request &req)
{
    const auto value = req.optionalStringOrNone(QStringLiteral("avatar_url"));
    if (!value || value->trimmed().isEmpty())
        return std::nullopt;
    return value->trimmed();
}

Reply profilesAnswer(const Request &req, const Account &account, const QString &message)
{
    // Reads the list afresh, so the handlers call it once their change is stored.
    return Reply::success({{QStringLiteral("profiles"), AccountStore(req.db()).profilesJson(account.id, req)},
                           {QStringLiteral("max_profiles"), account.maxProfiles}},
                          message);
}

Reply createProfile(Request &req)
{
    const Account account = callerAccount(req);
    const QString name = readProfileName(req);
    const std::optional<QString> avatar = readAvatar(req);
    AccountStore accounts(req.db());
    // Counting and adding share one transaction, so the quota is checked against the same list the
    // profile joins.
    Database::Transaction tx(req.db());
    const int count = accounts.profileCount(account.id);
    // With a quota of 5, a count of 4 lets the fifth profile in and a count of 5 refuses the
    // sixth.
    if (count >= account.maxProfiles)
        throw RequestError(400, QStringLiteral("Limite de perfis atingido."));
    // The count before the insert serves as the new profile's zero-based position. With two
    // profiles present it is 2, a position for which avatarPath gives no avatar.
    const qint64 id = accounts.addProfile(account.id, name,
                                          avatar ? avatar : seed::avatarPath(account.login, name, count));
    tx.commit();
    qCInfo(lcAuth) << "profile" << id << "created for account" << account.id;
    return profilesAnswer(req, account, QStringLiteral("Perfil criado."));
}

Reply updateProfile(Request &req)
{
    const Account account = callerAccount(req);
    const qint64 profileId = req.requireInt(QStringLiteral("profile_id"));
    AccountStore accounts(req.db());
    // Checked before the name is read, so an unknown profile is reported ahead of a bad name.
    if (!accounts.profile(account.id, profileId))
        throw RequestError(400, QStringLiteral("Perfil nao encontrado."));
    const QString name = readProfileName(req);
    accounts.updateProfile(account.id, profileId, name, readAvatar(req));
    qCInfo(lcAuth) << "profile" << profileId << "of account" << account.id << "updated";
    return profilesAnswer(req, account, QStringLiteral("Perfil atualizado."));
}

Reply deleteProfile(Request &req)
{
    const Account account = callerAccount(req);
    const qint64 profileId = req.requireInt(QStringLiteral("profile_id"));
    AccountStore accounts(req.db());
    Database::Transaction tx(req.db());
    // Comes before the count, so an unknown id is reported as not found even when the account has
    // a single profile.
    if (!accounts.profile(account.id, profileId))
        throw RequestError(400, QStringLiteral("Perfil nao encontrado."));
    // The count still includes the profile to be deleted: 1 is refused, 2 leaves one behind.
    if (accounts.profileCount(account.id) <= 1)
        throw RequestError(400, QStringLiteral("A conta precisa manter pelo menos um perfil."));
    accounts.removeProfile(account.id, profileId);
    tx.commit();
    qCInfo(lcAuth) << "profile" << profileId << "of account" << account.id << "deleted";
    return profilesAnswer(req, account, QStringLiteral("Perfil excluido."));
}
} // namespace

void registerAuthEndpoints(Router &router, Database &)
{
    // The database parameter stays unnamed because each handler takes the database from its
    // request.
    router.add(file, QStringLiteral("player_auth_login"), login);
    router.add(file, QStringLiteral("player_auth_register"), registerAccount);
    router.add(file, QStringLiteral("player_auth_refresh"), refresh);
    router.add(file, QStringLiteral("player_perfil_selecionar"), selectProfile);
    router.add(file, QStringLiteral("player_perfil_criar"), createProfile);
    router.add(file, QStringLiteral("player_perfil_atualizar"), updateProfile);
    router.add(file, QStringLiteral("player_perfil_excluir"), deleteProfile);
}

} // namespace telvora::standin
