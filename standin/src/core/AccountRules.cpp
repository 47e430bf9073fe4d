/*
 * Rejects an unusable login, owner name or e-mail by throwing at the first broken rule. Login and
 * e-mail go from the emptiness test to the format and then to an AccountStore lookup, so the
 * database is asked only about well-formed values.
 */
#include "core/AccountRules.h"

#include "core/AccountStore.h"
#include "core/Reply.h"

#include <QRegularExpression>

namespace telvora::standin::account_rules {

void checkLogin(const AccountStore &accounts, const QString &login, qint64 ownAccountId)
{
    // Plain ASCII only: "ana.b" passes, while "ab" is too short and "joão" has a letter outside
    // the set.
    static const QRegularExpression loginPattern(QStringLiteral("^[A-Za-z0-9._-]{3,32}$"));
    if (login.isEmpty())
        throw RequestError(400, QStringLiteral("Informe o login."));
    if (!loginPattern.match(login).hasMatch())
        throw RequestError(400,
                           QStringLiteral("O login deve ter de 3 a 32 caracteres, entre "
                                          "letras, numeros, ponto, hifen e sublinhado."));
    // Logins compare without letter case, so an account may change the case
    // of its own.
    const auto holder = accounts.byLogin(login);
    if (holder && holder->id != ownAccountId)
        throw RequestError(400, QStringLiteral("Login ja cadastrado."));
}

void checkOwnerName(const QString &ownerName)
{
    if (ownerName.isEmpty())
        throw RequestError(400, QStringLiteral("Informe o nome do titular."));
}

void checkEmail(const AccountStore &accounts, const QString &email, qint64 ownAccountId)
{
    static const QRegularExpression emailPattern(QStringLiteral("^[^@\\s]+@[^@\\s.]+(\\.[^@\\s.]+)+$"));
    if (email.isEmpty())
        throw RequestError(400, QStringLiteral("Informe o e-mail."));
    if (email.size() > 254 || !emailPattern.match(email).hasMatch())
        throw RequestError(400, QStringLiteral("Informe um e-mail valido."));
    if (accounts.emailTaken(email, ownAccountId))
        throw RequestError(400, QStringLiteral("E-mail ja cadastrado."));
}

} // namespace telvora::standin::account_rules
