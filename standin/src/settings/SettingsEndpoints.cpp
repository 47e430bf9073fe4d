/*
 * Answers the account-settings calls: reading the account, changing its login, owner name and
 * e-mail, validating the e-mail by code, and changing the password. Each handler first turns the
 * request's token into an account row, then checks its input and throws a RequestError at the
 * first rule broken. State passes between calls through AccountStore, where the confirming call
 * finds the code that the sending call left.
 */
#include "settings/SettingsEndpoints.h"

#include "auth/AuthEndpoints.h"

#include "core/AccountRules.h"
#include "core/AccountStore.h"
#include "core/Crypto.h"
#include "core/Database.h"
#include "core/Router.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcSettings, "telvora.standin.settings")

namespace telvora::standin {

namespace {
const QString file = QString::fromLatin1(authFile);

constexpr int codeDigits = 6;
constexpr int codeLifetimeSecs = 900;
// Wrong confirmations a code survives; the last of them drops it.
constexpr int codeWrongTries = 5;

const QString invalidCode = QStringLiteral("Codigo de validacao invalido.");

// Loads the account behind the token. A token whose account row is gone ends in a 401, so handlers
// use the result without testing it. callerOut serves the one handler that also needs the token's
// profile.
Account callerAccount(const Request &req, Caller *callerOut = nullptr)
{
    const Caller caller = req.requireCaller();
    const auto account = AccountStore(req.db()).byId(caller.accountId);
    if (!account)
        throw RequestError(401, QStringLiteral("Sessao expirada. Entre novamente."));
    if (callerOut)
        *callerOut = caller;
    return *account;
}

// Reads the account afresh, because the Account a handler holds was loaded before its write and
// still has the old values. The id must belong to an existing account, as it does for both
// callers, which have just loaded it.
QJsonObject accountOnly(const Request &req, qint64 accountId)
{
    return {{QStringLiteral("account"), AccountStore(req.db()).byId(accountId)->toJson()}};
}

Reply settings(Request &req)
{
    Caller caller;
    const Account account = callerAccount(req, &caller);
    return Reply::success(
        {{QStringLiteral("account"), account.toJson()},
         {QStringLiteral("profiles"), AccountStore(req.db()).profilesJson(account.id, req)},
         {QStringLiteral("max_profiles"), account.maxProfiles},
         {QStringLiteral("selected_profile_id"),
          caller.profileId ? QJsonValue(*caller.profileId) : QJsonValue(QJsonValue::Null)}});
}

Reply updateIdentity(Request &req)
{
    const Account account = callerAccount(req);
    const QString login = req.requireString(QStringLiteral("login")).trimmed();
    const QString ownerName = req.requireString(QStringLiteral("owner_name")).trimmed();
    const QString email = req.requireString(QStringLiteral("email")).trimmed();

    AccountStore accounts(req.db());
    // Nothing the three checks might return is read here: a refusal leaves by exception, so the
    // update runs only once all have passed.
    account_rules::checkLogin(accounts, login, account.id);
    account_rules::checkOwnerName(ownerName);
    account_rules::checkEmail(accounts, email, account.id);
    accounts.updateIdentity(account.id, login, ownerName, email);
    qCInfo(lcSettings) << "identity of account" << account.id << "updated";
    return Reply::success(accountOnly(req, account.id), QStringLiteral("Dados da conta atualizados."));
}

Reply sendEmailCode(Request &req)
{
    const Account account = callerAccount(req);
    if (account.emailVerified)
        throw RequestError(400, QStringLiteral("Este email ja foi validado."));
    if (!account.email || account.email->trimmed().isEmpty())
        throw RequestError(400, QStringLiteral("Informe um email antes de validar."));
    // Nothing is mailed here, and neither the log line nor the reply carries the code. The stored
    // deadline is absolute: a code issued at second 1000 gets 1900.
    AccountStore(req.db()).setEmailCode(account.id, crypto::randomDigits(codeDigits),
                                        nowSecs() + codeLifetimeSecs);
    qCInfo(lcSettings) << "e-mail validation code issued for account" << account.id;
    return Reply::success({{QStringLiteral("expires_in"), codeLifetimeSecs}},
                          QStringLiteral("Codigo enviado."));
}

Reply confirmEmailCode(Request &req)
{
    const Account account = callerAccount(req);
    const QString code = req.requireString(QStringLiteral("code")).trimmed();

    AccountStore accounts(req.db());
    Database::Transaction tx(req.db());
    const auto pending = accounts.emailCode(account.id);
    if (!pending)
        throw RequestError(400, invalidCode);
    // The deadline itself is already too late: with 1900 stored, 1899 passes and 1900 is refused.
    // Testing this before the code means an expired code uses up no try.
    if (nowSecs() >= pending->expiresAt)
        throw RequestError(400, QStringLiteral("Codigo de validacao expirado. Solicite um novo codigo."));
    if (code != pending->code) {
        // On the fifth wrong code the count reaches 5 and the code is dropped, yet the reply is
        // the same as for the first four. After that even the right code finds nothing pending and
        // gets that same text.
        if (accounts.addWrongEmailCodeTry(account.id) >= codeWrongTries)
            accounts.dropEmailCode(account.id);
        tx.commit(); // the wrong try counts although the call fails
        throw RequestError(400, invalidCode);
    }
    accounts.markEmailVerified(account.id);
    tx.commit();
    qCInfo(lcSettings) << "e-mail of account" << account.id << "verified";
    return Reply::success(accountOnly(req, account.id), QStringLiteral("Email validado com sucesso."));
}

Reply changePassword(Request &req)
{
    const Account account = callerAccount(req);
    // Passwords are taken as typed, not trimmed: spaces at either end count.
    const QString current = req.requireString(QStringLiteral("current_password"));
    const QString next = req.requireString(QStringLiteral("new_password"));
    const QString confirm = req.requireString(QStringLiteral("confirm_password"));

    if (!crypto::verifyPassword(account.passwordHash, current))
        throw RequestError(400, QStringLiteral("Senha atual incorreta."));
    if (next.size() < 6)
        throw RequestError(400, QStringLiteral("A nova senha deve ter pelo menos 6 caracteres."));
    if (next != confirm)
        throw RequestError(400, QStringLiteral("As senhas nao conferem."));
    if (next == current)
        throw RequestError(400, QStringLiteral("A nova senha deve ser diferente da atual."));

    // The registration's limits; the seed's cheap hashes verify the same way.
    const QString hash = crypto::hashPassword(next);
    // An empty hash means hashing failed; storing it would destroy the working password.
    if (hash.isEmpty())
        throw RequestError(500, QStringLiteral("Erro interno do servidor."));
    // Tokens already issued stay valid: only the next sign-in needs the new
    // password.
    AccountStore(req.db()).setPasswordHash(account.id, hash);
    qCInfo(lcSettings) << "password of account" << account.id << "changed";
    return Reply::success({}, QStringLiteral("Senha alterada com sucesso."));
}
} // namespace

// The database argument goes unused: handlers take theirs from the request.
void registerSettingsEndpoints(Router &router, Database &)
{
    router.add(file, QStringLiteral("player_conta_configuracoes"), settings);
    router.add(file, QStringLiteral("player_conta_atualizar_identidade"), updateIdentity);
    router.add(file, QStringLiteral("player_conta_email_validacao_enviar"), sendEmailCode);
    router.add(file, QStringLiteral("player_conta_email_validacao_confirmar"), confirmEmailCode);
    router.add(file, QStringLiteral("player_conta_alterar_senha"), changePassword);
}

} // namespace telvora::standin
