/*
 * Reads and writes the rows of accounts, their profiles and their e-mail codes through one shared
 * database handle, and turns rows into structs and structs into JSON. Lookups answer nullopt when
 * no row matches. Changes made of several dependent statements run in a transaction that must be
 * committed at the end. Apart from the database, the one piece of state here is a process-wide
 * list of sign-in steps, which are registered first and later run for an account.
 */
#include "core/AccountStore.h"

#include "core/Database.h"
#include "core/Request.h"

#include <QSqlQuery>

namespace telvora::standin {

namespace {
QJsonValue textOrNull(const std::optional<QString> &text)
{
    return text ? QJsonValue(*text) : QJsonValue(QJsonValue::Null);
}

// Keeps SQL NULL apart from an empty string: NULL becomes nullopt, "" stays a value.
std::optional<QString> optionalText(const QVariant &value)
{
    if (value.isNull())
        return std::nullopt;
    return value.toString();
}

// The null variant carries the string type and is bound as SQL NULL, the counterpart of
// optionalText().
QVariant toVariant(const std::optional<QString> &text)
{
    return text ? QVariant(*text) : QVariant(QMetaType::fromType<QString>());
}

// readAccount() reads these columns by position, so a column added, removed or moved here needs
// the same change there.
const QString accountColumns = QStringLiteral(
    "id, login, password_hash, owner_name, email, email_verified, catalog_setup_status, "
    "is_guest, max_profiles, reject_refresh");

// The query must already stand on a row, that is, next() has returned true.
Account readAccount(const QSqlQuery &q)
{
    Account a;
    a.id = q.value(0).toLongLong();
    a.login = q.value(1).toString();
    a.passwordHash = q.value(2).toString();
    a.ownerName = optionalText(q.value(3));
    a.email = optionalText(q.value(4));
    a.emailVerified = q.value(5).toInt() != 0;
    a.catalogSetupStatus = q.value(6).toString();
    a.isGuest = q.value(7).toInt() != 0;
    a.maxProfiles = q.value(8).toInt();
    a.rejectRefresh = q.value(9).toInt() != 0;
    return a;
}

// The list is built on the first call, so a step may be registered during static initialization,
// whatever order the source files are initialized in.
QList<SignInStep> &signInSteps()
{
    static QList<SignInStep> steps;
    return steps;
}

// Both profile queries must select id, account_id, name and avatar_url in this order.
Profile readProfile(const QSqlQuery &q)
{
    Profile p;
    p.id = q.value(0).toLongLong();
    p.accountId = q.value(1).toLongLong();
    p.name = q.value(2).toString();
    p.avatarUrl = optionalText(q.value(3));
    return p;
}
} // namespace

// The password hash, guest flag, profile limit and refresh flag are left out of the answer.
// Missing texts appear as null, so their keys are present either way.
QJsonObject Account::toJson() const
{
    return QJsonObject{
        {QStringLiteral("id"), id},
        {QStringLiteral("login"), login},
        {QStringLiteral("owner_name"), textOrNull(ownerName)},
        {QStringLiteral("email"), textOrNull(email)},
        {QStringLiteral("email_verified"), emailVerified},
        {QStringLiteral("catalog_setup_status"), catalogSetupStatus},
    };
}

QJsonObject Profile::toJson(const Request &request) const
{
    return QJsonObject{
        {QStringLiteral("id"), id},
        {QStringLiteral("account_id"), accountId},
        {QStringLiteral("name"), name},
        {QStringLiteral("avatar_url"),
         avatarUrl ? QJsonValue(request.absoluteUrl(*avatarUrl)) : QJsonValue(QJsonValue::Null)},
    };
}

std::optional<Account> AccountStore::byId(qint64 id) const
{
    QSqlQuery q = m_db.exec(QStringLiteral("SELECT %1 FROM accounts WHERE id = ?").arg(accountColumns), {id});
    if (!q.next())
        return std::nullopt;
    return readAccount(q);
}

// NOCASE folds ASCII letters only, which is enough for the logins that checkLogin() lets through:
// "Ana" and "ANA" find the same account.
std::optional<Account> AccountStore::byLogin(const QString &login) const
{
    QSqlQuery q = m_db.exec(
        QStringLiteral("SELECT %1 FROM accounts WHERE login = ? COLLATE NOCASE").arg(accountColumns),
        {login});
    if (!q.next())
        return std::nullopt;
    return readAccount(q);
}

// Accounts without an e-mail never count, since NULL equals nothing in SQL.
bool AccountStore::emailTaken(const QString &email, qint64 exceptAccountId) const
{
    return m_db.scalar(
                   QStringLiteral("SELECT COUNT(*) FROM accounts WHERE email = ? COLLATE NOCASE AND id <> ?"),
                   {email, exceptAccountId})
               .toInt()
        > 0;
}

qint64 AccountStore::create(const NewAccount &a)
{
    QSqlQuery q = m_db.exec(
        QStringLiteral("INSERT INTO accounts (login, password_hash, owner_name, email, "
                       "email_verified, catalog_setup_status, is_guest, max_profiles, "
                       "reject_refresh, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
        {a.login, a.passwordHash, toVariant(a.ownerName), toVariant(a.email), a.emailVerified ? 1 : 0,
         a.catalogSetupStatus, a.isGuest ? 1 : 0, a.maxProfiles, a.rejectRefresh ? 1 : 0, nowSecs()});
    return q.lastInsertId().toLongLong();
}

// One statement changes both columns, so an account whose catalog is ready is no longer a guest.
void AccountStore::markCatalogReady(qint64 accountId)
{
    m_db.exec(QStringLiteral("UPDATE accounts SET catalog_setup_status = 'ready', is_guest = 0 WHERE id = ?"),
              {accountId});
}

void AccountStore::updateIdentity(qint64 accountId, const QString &login, const QString &ownerName,
                                  const QString &email)
{
    // An unknown account id ends the call silently, with nothing written.
    const auto current = byId(accountId);
    if (!current)
        return;
    const bool emailChanged = !current->email || current->email->compare(email, Qt::CaseInsensitive) != 0;
    Database::Transaction tx(m_db);
    m_db.exec(QStringLiteral("UPDATE accounts SET login = ?, owner_name = ?, email = ? WHERE id = ?"),
              {login, ownerName, email, accountId});
    // A pending code belongs to the account, not to an address. If it stayed, a code issued for
    // the old e-mail could confirm the new one.
    if (emailChanged) {
        m_db.exec(QStringLiteral("UPDATE accounts SET email_verified = 0 WHERE id = ?"), {accountId});
        dropEmailCode(accountId);
    }
    tx.commit();
}

void AccountStore::setPasswordHash(qint64 accountId, const QString &passwordHash)
{
    m_db.exec(QStringLiteral("UPDATE accounts SET password_hash = ? WHERE id = ?"),
              {passwordHash, accountId});
}

// The row is returned as stored, even when expired or after many wrong tries; judging expiresAt
// and the count is left to the caller.
std::optional<EmailCode> AccountStore::emailCode(qint64 accountId) const
{
    QSqlQuery q = m_db.exec(
        QStringLiteral("SELECT code, expires_at, wrong_tries FROM email_codes WHERE account_id = ?"),
        {accountId});
    if (!q.next())
        return std::nullopt;
    return EmailCode{q.value(0).toString(), q.value(1).toLongLong(), q.value(2).toInt()};
}

void AccountStore::setEmailCode(qint64 accountId, const QString &code, qint64 expiresAt)
{
    // REPLACE relies on account_id being unique in the table: a new code then takes the place of
    // the old one, and its count of wrong tries starts again at 0.
    m_db.exec(QStringLiteral("INSERT OR REPLACE INTO email_codes (account_id, code, expires_at, wrong_tries) "
                             "VALUES (?, ?, ?, 0)"),
              {accountId, code, expiresAt});
}

// The database does the adding, then the new count is read back: the first wrong try after
// setEmailCode() gives 1, the second 2.
int AccountStore::addWrongEmailCodeTry(qint64 accountId)
{
    m_db.exec(QStringLiteral("UPDATE email_codes SET wrong_tries = wrong_tries + 1 WHERE account_id = ?"),
              {accountId});
    return m_db
        .scalar(QStringLiteral("SELECT wrong_tries FROM email_codes WHERE account_id = ?"), {accountId})
        .toInt();
}

void AccountStore::dropEmailCode(qint64 accountId)
{
    m_db.exec(QStringLiteral("DELETE FROM email_codes WHERE account_id = ?"), {accountId});
}

void AccountStore::markEmailVerified(qint64 accountId)
{
    // Setting the flag and deleting the code go together, so a code that has been used does not
    // remain for a second use.
    Database::Transaction tx(m_db);
    m_db.exec(QStringLiteral("UPDATE accounts SET email_verified = 1 WHERE id = ?"), {accountId});
    dropEmailCode(accountId);
    tx.commit();
}

// Profiles come in the order of their positions, with the id settling ties; an account without
// profiles gives an empty list.
QList<Profile> AccountStore::profiles(qint64 accountId) const
{
    QSqlQuery q = m_db.exec(QStringLiteral("SELECT id, account_id, name, avatar_url FROM profiles "
                                           "WHERE account_id = ? ORDER BY position, id"),
                            {accountId});
    QList<Profile> out;
    while (q.next())
        out.append(readProfile(q));
    return out;
}

// Both ids must match, so another account's profile looks the same as one that does not exist.
// updateProfile() and removeProfile() rely on this as their ownership check.
std::optional<Profile> AccountStore::profile(qint64 accountId, qint64 profileId) const
{
    QSqlQuery q = m_db.exec(QStringLiteral("SELECT id, account_id, name, avatar_url FROM profiles "
                                           "WHERE account_id = ? AND id = ?"),
                            {accountId, profileId});
    if (!q.next())
        return std::nullopt;
    return readProfile(q);
}

// addProfile() does not look at maxProfiles, so a caller that enforces the limit has to compare
// this count first.
int AccountStore::profileCount(qint64 accountId) const
{
    return m_db.scalar(QStringLiteral("SELECT COUNT(*) FROM profiles WHERE account_id = ?"), {accountId})
        .toInt();
}

qint64 AccountStore::addProfile(qint64 accountId, const QString &name,
                                const std::optional<QString> &avatarUrl)
{
    // A new profile goes last. MAX over no rows is NULL, which COALESCE turns into 0, so the first
    // profile gets 1. Gaps are not refilled: with positions 1 and 3 left, the next is 4.
    const int position =
        m_db.scalar(
                QStringLiteral("SELECT COALESCE(MAX(position), 0) + 1 FROM profiles WHERE account_id = ?"),
                {accountId})
            .toInt();
    QSqlQuery q = m_db.exec(QStringLiteral("INSERT INTO profiles (account_id, name, avatar_url, "
                                           "position, created_at) VALUES (?, ?, ?, ?, ?)"),
                            {accountId, name, toVariant(avatarUrl), position, nowSecs()});
    return q.lastInsertId().toLongLong();
}

bool AccountStore::updateProfile(qint64 accountId, qint64 profileId, const QString &name,
                                 const std::optional<QString> &avatarUrl)
{
    if (!profile(accountId, profileId))
        return false;
    // No avatar given means the stored one is kept, not cleared; only the name is written then.
    if (avatarUrl)
        m_db.exec(
            QStringLiteral("UPDATE profiles SET name = ?, avatar_url = ? WHERE account_id = ? AND id = ?"),
            {name, *avatarUrl, accountId, profileId});
    else
        m_db.exec(QStringLiteral("UPDATE profiles SET name = ? WHERE account_id = ? AND id = ?"),
                  {name, accountId, profileId});
    return true;
}

bool AccountStore::removeProfile(qint64 accountId, qint64 profileId)
{
    if (!profile(accountId, profileId))
        return false;
    // The tokens must be detached before the profile is deleted, and both steps share the
    // transaction. The tokens then live on with the account but without a profile.
    Database::Transaction tx(m_db);
    // Without this the profile's tokens would go with it (ON DELETE CASCADE).
    m_db.exec(QStringLiteral("UPDATE tokens SET profile_id = NULL WHERE account_id = ? AND profile_id = ?"),
              {accountId, profileId});
    m_db.exec(QStringLiteral("DELETE FROM profiles WHERE account_id = ? AND id = ?"), {accountId, profileId});
    tx.commit();
    return true;
}

QJsonArray AccountStore::profilesJson(qint64 accountId, const Request &request) const
{
    QJsonArray out;
    for (const Profile &p : profiles(accountId))
        out.append(p.toJson(request));
    return out;
}

void addSignInStep(SignInStep step)
{
    // Steps run in the order they were added, and adding the same one twice runs it twice.
    signInSteps().append(std::move(step));
}

// Every step gets the same account snapshot, so a later step does not see in it what an earlier
// one wrote to the database. An exception from a step skips the rest. A step must not call
// addSignInStep(), because growing the list would invalidate this loop.
void runSignInSteps(Database &db, const Account &account)
{
    for (const SignInStep &step : signInSteps())
        step(db, account);
}

} // namespace telvora::standin
