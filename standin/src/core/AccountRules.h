#pragma once

#include <QString>

namespace telvora::standin {

class AccountStore;

// The checks of an account's identity, shared by registration and the
// settings' identity change: each throws RequestError(400) with the text the
// client shows. `ownAccountId` is the account being changed (its own login
// and e-mail are not "taken"); 0 for a new account. Values are read trimmed.
namespace account_rules {
void checkLogin(const AccountStore &accounts, const QString &login, qint64 ownAccountId = 0);
void checkOwnerName(const QString &ownerName);
void checkEmail(const AccountStore &accounts, const QString &email, qint64 ownAccountId = 0);
} // namespace account_rules

} // namespace telvora::standin
