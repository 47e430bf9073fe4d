/*
 * Issues opaque tokens and later turns them back into the account, profile and sign-in they stand
 * for. A token's plain text leaves through issue() alone; each lookup hashes what the client
 * presents and matches it against the stored digest. Every row carries its own absolute expiry and
 * a family, which ties together the tokens of one sign-in. A refresh goes through
 * consumeRefresh(), whose grant supplies the account, profile and family for the next issue().
 */
#include "core/TokenStore.h"

#include "core/Crypto.h"
#include "core/Database.h"

#include <QSqlQuery>

namespace telvora::standin {

namespace {
// Read when a token is issued: a later change leaves the expiry of existing rows alone.
int g_accessLifetime = 3600;
int g_refreshLifetime = 30 * 24 * 3600;
} // namespace

void TokenStore::setLifetimes(int accessSeconds, int refreshSeconds)
{
    g_accessLifetime = accessSeconds;
    g_refreshLifetime = refreshSeconds;
}

int TokenStore::accessLifetime()
{
    return g_accessLifetime;
}

int TokenStore::refreshLifetime()
{
    return g_refreshLifetime;
}

QString TokenStore::newFamily()
{
    return crypto::randomToken();
}

IssuedTokens TokenStore::issue(qint64 accountId, std::optional<qint64> profileId, const QString &family,
                               const QString &deviceId, bool withRefresh)
{
    // One clock reading serves the purge and both expiries. Issued at 1000 with a lifetime of
    // 3600, an access token gets expires_at 4600 and resolves up to second 4599.
    const qint64 now = nowSecs();
    // Expired rows serve nothing; dropping them here keeps the table small.
    m_db.exec(QStringLiteral("DELETE FROM tokens WHERE expires_at <= ?"), {now});

    // Without a profile this binds a typed NULL, which the lookups read back as no profile rather
    // than profile 0.
    const QVariant profile = profileId ? QVariant(*profileId) : QVariant(QMetaType::fromType<qint64>());
    const QString sql = QStringLiteral("INSERT INTO tokens (token_hash, kind, account_id, "
                                       "profile_id, family, device_id, expires_at) "
                                       "VALUES (?, ?, ?, ?, ?, ?, ?)");
    IssuedTokens out;
    out.accessToken = crypto::randomToken();
    out.expiresIn = g_accessLifetime;
    m_db.exec(sql,
              {crypto::tokenDigest(out.accessToken), QStringLiteral("access"), accountId, profile, family,
               deviceId, now + g_accessLifetime});
    if (withRefresh) {
        out.refreshToken = crypto::randomToken();
        m_db.exec(sql,
                  {crypto::tokenDigest(out.refreshToken), QStringLiteral("refresh"), accountId, profile,
                   family, deviceId, now + g_refreshLifetime});
    }
    return out;
}

std::optional<Caller> TokenStore::resolveAccess(const QString &token) const
{
    if (token.isEmpty())
        return std::nullopt;
    QSqlQuery q = m_db.exec(QStringLiteral("SELECT account_id, profile_id, family, device_id "
                                           "FROM tokens WHERE token_hash = ? AND kind = 'access' "
                                           "AND expires_at > ?"),
                            {crypto::tokenDigest(token), nowSecs()});
    if (!q.next())
        return std::nullopt;
    Caller c;
    c.accountId = q.value(0).toLongLong();
    if (!q.value(1).isNull())
        c.profileId = q.value(1).toLongLong();
    c.family = q.value(2).toString();
    c.deviceId = q.value(3).toString();
    return c;
}

std::optional<RefreshGrant> TokenStore::consumeRefresh(const QString &token)
{
    if (token.isEmpty())
        return std::nullopt;
    const QString digest = crypto::tokenDigest(token);
    QSqlQuery q = m_db.exec(QStringLiteral("SELECT account_id, profile_id, family, expires_at "
                                           "FROM tokens WHERE token_hash = ? AND kind = 'refresh'"),
                            {digest});
    if (!q.next())
        return std::nullopt;
    RefreshGrant g;
    g.accountId = q.value(0).toLongLong();
    if (!q.value(1).isNull())
        g.profileId = q.value(1).toLongLong();
    g.family = q.value(2).toString();
    // Judged before the row goes, since an expired token is deleted too and then refused.
    const bool expired = q.value(3).toLongLong() <= nowSecs();
    // Ends the read before the same row is deleted.
    q.finish();
    m_db.exec(QStringLiteral("DELETE FROM tokens WHERE token_hash = ?"), {digest});
    if (expired)
        return std::nullopt;
    return g;
}

// Access tokens of the family keep working until their own expiry.
void TokenStore::revokeRefreshFamily(const QString &family)
{
    m_db.exec(QStringLiteral("DELETE FROM tokens WHERE family = ? AND kind = 'refresh'"), {family});
}

int TokenStore::expireAll(qint64 accountId, const QString &kind)
{
    QString sql = QStringLiteral("UPDATE tokens SET expires_at = ? WHERE account_id = ?");
    // One second in the past already fails the strict "expires_at > now" test. The rows stay until
    // a purge in issue() or a consumeRefresh() removes them, and the count returned includes rows
    // that had expired before.
    QVariantList bindings{nowSecs() - 1, accountId};
    if (kind != QLatin1String("all")) {
        sql += QStringLiteral(" AND kind = ?");
        bindings.append(kind);
    }
    return m_db.exec(sql, bindings).numRowsAffected();
}

} // namespace telvora::standin
