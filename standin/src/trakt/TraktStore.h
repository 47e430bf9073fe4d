#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace telvora::standin {

class Database;

// The simulated Trakt behind the backend's Trakt endpoints, kept in the
// stand-in's database: each profile's link, its device authorisations, its
// watched-history imports, its review rows and the record of every row sent
// to Trakt. Stateless besides the database; create one wherever it is needed.
// Everything of a profile goes when the profile is deleted, except the record
// of sends, which tests read over the account's whole life.
namespace trakt {

// A device authorisation lives this long on the stand-in's clock.
inline constexpr int authLifetimeSecs = 600;
// How often the client may ask whether the code was confirmed.
inline constexpr int pollIntervalSecs = 5;
// A link's Trakt token, as the real service grants it, lasts about three months.
inline constexpr qint64 linkLifetimeSecs = 90 * 24 * 3600;

// "YYYY-MM-DDTHH:MM:SSZ" of a nowSecs() time.
QString isoTime(qint64 secs);

struct Link {
    QString username;
    qint64 connectedAt = 0;
    qint64 lastCheckedAt = 0;
    qint64 expiresAt = 0;

    // {username, connected_at, last_checked_at, expires_at}
    QJsonObject toJson() const;
};

struct DeviceAuth {
    qint64 id = 0;
    qint64 profileId = 0;
    QString username;
    QString userCode;
    qint64 expiresAt = 0;
    bool authorized = false;
};

struct ImportJob {
    qint64 id = 0;
    qint64 accountId = 0;
    qint64 profileId = 0;
    QString status; // "queued", "done" or "failed"
    int totalReceived = 0;
    int matchedCount = 0;
    int alreadyKnownCount = 0;
    int notFoundCount = 0;
    std::optional<QString> errorMessage;
    qint64 startedAt = 0;
    std::optional<qint64> finishedAt;
    qint64 createdAt = 0;
    qint64 updatedAt = 0;

    QJsonObject toJson() const;
};

// One page of a profile's pending review rows.
struct ReviewPage {
    int total = 0; // pending rows over all pages
    QJsonArray items;
    QList<qint64> highIds; // ids of the page's rows with a "high" candidate, in order
};

class TraktStore
{
public:
    explicit TraktStore(Database &db)
        : m_db(db)
    {
    }

    // Creates the module's tables.
    static void createSchema(Database &db);

    // The stand-in's own switches (control calls): whether Trakt is set up
    // at all, and whether the next import step fails.
    bool configured() const;
    void setConfigured(bool configured);
    void setFailNextImport(bool fail);
    // Reads the switch and turns it off.
    bool takeFailNextImport();

    std::optional<Link> link(qint64 profileId) const;
    void setLink(qint64 accountId, qint64 profileId, const QString &username);
    void removeLink(qint64 profileId);

    // A new authorisation for the profile; the profile's earlier ones go.
    DeviceAuth startAuth(qint64 accountId, qint64 profileId, const QString &username);
    std::optional<DeviceAuth> auth(qint64 authId) const;
    void dropAuth(qint64 authId);
    // Confirms the unexpired authorisation with this user code (letter case
    // ignored); false when there is none.
    bool authorizeCode(const QString &userCode);

    ImportJob startImport(qint64 accountId, qint64 profileId);
    std::optional<ImportJob> latestImport(qint64 profileId) const;
    std::optional<ImportJob> latestUnfinishedImport(qint64 profileId) const;
    // Finishes the job as done (with the simulated history's counts) or
    // failed; a profile's first done job creates its review rows.
    ImportJob finishImport(const ImportJob &job, bool fail);

    bool hasReviewRows(qint64 profileId) const;
    void createReviewRows(qint64 accountId, qint64 profileId);
    ReviewPage pendingPage(qint64 profileId, int page, int pageSize) const;
    // Moves a pending row of the profile to "sent" (recording the send with
    // `how`) or "ignored"; false when the profile has no such pending row.
    bool markSent(qint64 profileId, qint64 rowId, const QString &how);
    bool markIgnored(qint64 profileId, qint64 rowId);
    // Every send of the account's profiles, in the order they happened:
    // [{id, how, profile_id}].
    QJsonArray sends(qint64 accountId) const;

private:
    std::optional<ImportJob> oneImport(const QString &where, qint64 profileId) const;
    bool flag(const QString &name, bool fallback) const;
    void setFlag(const QString &name, bool value);

    Database &m_db;
};

} // namespace trakt
} // namespace telvora::standin
