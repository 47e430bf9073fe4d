#pragma once

#include "core/Request.h"

#include <QString>

#include <optional>

namespace telvora::standin {

class Database;

// Tokens handed out by the authentication endpoints.
struct IssuedTokens {
    QString accessToken;
    QString refreshToken; // empty for guest accounts
    int expiresIn = 0;    // seconds the access token is valid
};

// What a refresh token grants: a new pair for the same sign-in and scope.
struct RefreshGrant {
    qint64 accountId = 0;
    std::optional<qint64> profileId;
    QString family;
};

// Random opaque tokens, kept only as SHA-256 digests. Access tokens expire
// after accessLifetime(); refresh tokens after refreshLifetime() and are
// single-use: consumeRefresh() retires the one it accepts. Stateless besides
// the database.
class TokenStore
{
public:
    explicit TokenStore(Database &db)
        : m_db(db)
    {
    }

    // Lifetimes in seconds for the whole run (command-line options).
    static void setLifetimes(int accessSeconds, int refreshSeconds);
    static int accessLifetime();
    static int refreshLifetime();

    // A new identifier for one sign-in.
    static QString newFamily();

    IssuedTokens issue(qint64 accountId, std::optional<qint64> profileId, const QString &family,
                       const QString &deviceId, bool withRefresh);

    // The caller of a live access token; none for an unknown or expired one.
    std::optional<Caller> resolveAccess(const QString &token) const;

    // Looks a refresh token up and retires it (rotation: it never works
    // twice). None for an unknown or expired token.
    std::optional<RefreshGrant> consumeRefresh(const QString &token);

    // Retires every refresh token of one sign-in.
    void revokeRefreshFamily(const QString &family);

    // Puts every token of the account of the given kind ("access",
    // "refresh" or "all") past its time; returns how many.
    int expireAll(qint64 accountId, const QString &kind);

private:
    Database &m_db;
};

} // namespace telvora::standin
