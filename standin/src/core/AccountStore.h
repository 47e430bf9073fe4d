#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace telvora::standin {

class Database;
class Request;

// One account row. `isGuest` accounts sign in without a refresh token (the
// client calls such a session "convidado"); registration creates them and
// markCatalogReady() turns them into subscribers.
struct Account {
    qint64 id = 0;
    QString login;
    QString passwordHash;
    std::optional<QString> ownerName;
    std::optional<QString> email;
    bool emailVerified = false;
    QString catalogSetupStatus; // "pending_m3u" or "ready"
    bool isGuest = false;
    int maxProfiles = 5;        // the account's profile quota
    bool rejectRefresh = false; // every refresh token of this account is refused

    // {id, login, owner_name, email, email_verified, catalog_setup_status}
    QJsonObject toJson() const;
};

struct Profile {
    qint64 id = 0;
    qint64 accountId = 0;
    QString name;
    std::optional<QString> avatarUrl; // a stored "/..." path is answered as an address here

    // {id, account_id, name, avatar_url}
    QJsonObject toJson(const Request &request) const;
};

// An e-mail validation code waiting for its confirmation.
struct EmailCode {
    QString code;         // six digits
    qint64 expiresAt = 0; // nowSecs() from which it no longer confirms
    int wrongTries = 0;   // wrong confirmations of this code so far
};

struct NewAccount {
    QString login;
    QString passwordHash;
    std::optional<QString> ownerName;
    std::optional<QString> email;
    bool emailVerified = false;
    QString catalogSetupStatus = QStringLiteral("pending_m3u");
    bool isGuest = true;
    int maxProfiles = 5;
    bool rejectRefresh = false;
};

// Accounts and their profiles in the stand-in's database. Stateless besides
// the database; create one wherever it is needed.
class AccountStore
{
public:
    explicit AccountStore(Database &db)
        : m_db(db)
    {
    }

    std::optional<Account> byId(qint64 id) const;
    // Logins compare without letter case.
    std::optional<Account> byLogin(const QString &login) const;
    bool emailTaken(const QString &email, qint64 exceptAccountId = 0) const;

    qint64 create(const NewAccount &account);
    // Catalog imported: "ready", and the account is a subscriber from now on.
    void markCatalogReady(qint64 accountId);

    // The settings' identity change. A new e-mail (compared without letter
    // case) is unverified and drops the account's pending code.
    void updateIdentity(qint64 accountId, const QString &login, const QString &ownerName,
                        const QString &email);
    void setPasswordHash(qint64 accountId, const QString &passwordHash);

    // E-mail validation: one pending code per account; issuing replaces it.
    std::optional<EmailCode> emailCode(qint64 accountId) const;
    void setEmailCode(qint64 accountId, const QString &code, qint64 expiresAt);
    // Counts one wrong confirmation; returns the code's wrong tries so far.
    int addWrongEmailCodeTry(qint64 accountId);
    void dropEmailCode(qint64 accountId);
    // Verified, with the pending code dropped.
    void markEmailVerified(qint64 accountId);

    QList<Profile> profiles(qint64 accountId) const; // in display order
    std::optional<Profile> profile(qint64 accountId, qint64 profileId) const;
    int profileCount(qint64 accountId) const;
    qint64 addProfile(qint64 accountId, const QString &name, const std::optional<QString> &avatarUrl);
    // A new name and, when given, a new avatar; false when the account has no
    // such profile.
    bool updateProfile(qint64 accountId, qint64 profileId, const QString &name,
                       const std::optional<QString> &avatarUrl);
    // Removes the profile with its activity; tokens chosen for it stay valid
    // as tokens of the account alone (no profile). False when the account has
    // no such profile.
    bool removeProfile(qint64 accountId, qint64 profileId);

    QJsonArray profilesJson(qint64 accountId, const Request &request) const;

private:
    Database &m_db;
};

// Work a module leaves for an account's sign-in: a seed too large to make on
// the start of every new data folder waits for the first sign-in that needs
// it. Modules add their steps when they register their endpoints;
// player_auth_login runs them, in that order, before it answers. Each step
// does nothing once its work is done.
using SignInStep = std::function<void(Database &db, const Account &account)>;
void addSignInStep(SignInStep step);
void runSignInSteps(Database &db, const Account &account);

} // namespace telvora::standin
