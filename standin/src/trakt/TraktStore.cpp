/*
 * Keeps the simulated Trakt's state in SQL tables and turns rows into structs and JSON. A link
 * flow runs from startAuth through authorizeCode, which flips a flag on the stored row, to auth,
 * where a caller reads that flag; setLink is a separate step that the caller makes. An import goes
 * from startImport, which queues a job, to finishImport, which fills in fixed counts and on the
 * first success creates the review rows. pendingPage then lists those rows, and markSent or
 * markIgnored takes them out of the pending state. Objects of the class share nothing but the
 * database, so a change made through one is seen through another.
 */
#include "trakt/TraktStore.h"

#include "trakt/ReviewSet.h"

#include "core/Database.h"

#include <QDateTime>
#include <QSqlQuery>
#include <QTimeZone>

#include <sodium.h>

namespace telvora::standin::trakt {

namespace {
// Letters and digits that cannot be read as one another (no 0/O, no 1/I).
constexpr char codeAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ23456789";
// The alphabet has 34 characters, so eight of them give 34^8, about 1.8 million million codes.
// authorizeCode rejects input of another length before it queries, so both follow this constant.
constexpr int codeLength = 8;

// What the simulated history holds for every import.
constexpr int importTotal = 128;
// Matched and not found add up to the total: 96 + 32 = 128. The 31 already known are not a further
// part of that sum, so keep this relation when changing a count.
constexpr int importMatched = 96;
constexpr int importAlreadyKnown = 31;
constexpr int importNotFound = 32;
// Stored as the failed job's error_message and passed on in its JSON.
const QString importRefused = QStringLiteral("Trakt recusou a consulta do historico.");

// Keys of rows in trakt_settings. Renaming one makes an existing database fall back to the default
// for that switch.
const QString configuredFlag = QStringLiteral("configured");
const QString failImportFlag = QStringLiteral("fail_next_import");

// Draws each character independently. The - 1 leaves out the string's closing NUL, which sizeof
// counts, so the index runs from 0 to 33; without it a code could contain a NUL character.
QString newUserCode()
{
    QString code;
    code.reserve(codeLength);
    for (int i = 0; i < codeLength; ++i)
        code.append(QLatin1Char(codeAlphabet[randombytes_uniform(sizeof codeAlphabet - 1)]));
    return code;
}

// Turns an empty optional into a null QVariant that still carries the column's type, which the SQL
// driver binds as NULL. Binding a default value instead would store 0 or an empty text, and
// jsonOrNull could no longer tell that nothing was set.
template<typename T>
QVariant orNull(const std::optional<T> &value)
{
    return value ? QVariant::fromValue(*value) : QVariant(QMetaType::fromType<T>());
}

// The reverse of orNull on the way out: SQL NULL becomes JSON null. Anything that is not text is
// read as an integer, which fits the columns passed here (season, episode, episode title,
// imdb_id); a fractional column would lose its fraction.
QJsonValue jsonOrNull(const QVariant &value)
{
    if (value.isNull())
        return QJsonValue(QJsonValue::Null);
    if (value.typeId() == QMetaType::QString)
        return value.toString();
    return value.toLongLong();
}

// readJob reads these by position, 0 for id up to 12 for updated_at. Add or move a column here and
// its index there must change too.
const QString jobColumns = QStringLiteral(
    "id, account_id, profile_id, status, total_received, matched_count, already_known_count, "
    "not_found_count, error_message, started_at, finished_at, created_at, updated_at");

// Expects a query already placed on a row by next() and selected with jobColumns. NULL in
// error_message or finished_at leaves the optional empty, so an unfinished job does not appear to
// have ended at time 0.
ImportJob readJob(const QSqlQuery &q)
{
    ImportJob j;
    j.id = q.value(0).toLongLong();
    j.accountId = q.value(1).toLongLong();
    j.profileId = q.value(2).toLongLong();
    j.status = q.value(3).toString();
    j.totalReceived = q.value(4).toInt();
    j.matchedCount = q.value(5).toInt();
    j.alreadyKnownCount = q.value(6).toInt();
    j.notFoundCount = q.value(7).toInt();
    if (!q.value(8).isNull())
        j.errorMessage = q.value(8).toString();
    j.startedAt = q.value(9).toLongLong();
    if (!q.value(10).isNull())
        j.finishedAt = q.value(10).toLongLong();
    j.createdAt = q.value(11).toLongLong();
    j.updatedAt = q.value(12).toLongLong();
    return j;
}

// Read by position, like jobColumns: readReviewRow uses 0 to 16, and pendingPage also takes the id
// at 0 and the confidence at 16.
const QString reviewColumns = QStringLiteral(
    "id, history_id, item_id, source_id, title, content_type, release_year, season_number, "
    "episode_number, episode_title, watched_at, origin, candidate_title, candidate_year, tmdb_id, "
    "imdb_id, confidence");

// Splits one flat row into the local title and its Trakt candidate. Both get the same
// content_type, since the table stores it once. The status is written as a constant because
// pendingPage selects pending rows only; a query over other states would have to select the column
// and use it here.
QJsonObject readReviewRow(const QSqlQuery &q)
{
    const QString contentType = q.value(5).toString();
    QJsonObject local{{QStringLiteral("history_id"), q.value(1).toLongLong()},
                      {QStringLiteral("item_id"), q.value(2).toLongLong()},
                      {QStringLiteral("source_id"), q.value(3).toLongLong()},
                      {QStringLiteral("title"), q.value(4).toString()},
                      {QStringLiteral("content_type"), contentType},
                      {QStringLiteral("release_year"), q.value(6).toLongLong()},
                      {QStringLiteral("season_number"), jsonOrNull(q.value(7))},
                      {QStringLiteral("episode_number"), jsonOrNull(q.value(8))},
                      {QStringLiteral("episode_title"), jsonOrNull(q.value(9))},
                      {QStringLiteral("watched_at"), q.value(10).toString()},
                      {QStringLiteral("origin"), q.value(11).toString()}};
    QJsonObject candidate{{QStringLiteral("provider"), QStringLiteral("trakt")},
                          {QStringLiteral("title"), q.value(12).toString()},
                          {QStringLiteral("content_type"), contentType},
                          {QStringLiteral("release_year"), q.value(13).toLongLong()},
                          {QStringLiteral("tmdb_id"), q.value(14).toLongLong()},
                          {QStringLiteral("imdb_id"), jsonOrNull(q.value(15))},
                          {QStringLiteral("match_confidence"), q.value(16).toString()}};
    return {{QStringLiteral("id"), q.value(0).toLongLong()},
            {QStringLiteral("status"), QStringLiteral("pending")},
            {QStringLiteral("local"), local},
            {QStringLiteral("candidate"), candidate}};
}
} // namespace

// The UTC zone is what makes Qt::ISODate end in "Z". For example, 0 gives "1970-01-01T00:00:00Z";
// a local-time value would come out shifted and without a zone mark.
QString isoTime(qint64 secs)
{
    return QDateTime::fromSecsSinceEpoch(secs, QTimeZone::utc()).toString(Qt::ISODate);
}

QJsonObject Link::toJson() const
{
    return {{QStringLiteral("username"), username},
            {QStringLiteral("connected_at"), isoTime(connectedAt)},
            {QStringLiteral("last_checked_at"), isoTime(lastCheckedAt)},
            {QStringLiteral("expires_at"), isoTime(expiresAt)}};
}

// Every key is present in each state of the job. While it is queued, error_message and finished_at
// are null instead of being left out.
QJsonObject ImportJob::toJson() const
{
    return {{QStringLiteral("id"), id},
            {QStringLiteral("account_id"), accountId},
            {QStringLiteral("profile_id"), profileId},
            {QStringLiteral("status"), status},
            {QStringLiteral("total_received"), totalReceived},
            {QStringLiteral("matched_count"), matchedCount},
            {QStringLiteral("already_known_count"), alreadyKnownCount},
            {QStringLiteral("not_found_count"), notFoundCount},
            {QStringLiteral("error_message"),
             errorMessage ? QJsonValue(*errorMessage) : QJsonValue(QJsonValue::Null)},
            {QStringLiteral("started_at"), isoTime(startedAt)},
            {QStringLiteral("finished_at"),
             finishedAt ? QJsonValue(isoTime(*finishedAt)) : QJsonValue(QJsonValue::Null)},
            {QStringLiteral("created_at"), isoTime(createdAt)},
            {QStringLiteral("updated_at"), isoTime(updatedAt)}};
}

// Can run on a database that already has the tables, because each statement says IF NOT EXISTS.
// For the same reason a column added here does not reach a table that already exists. The accounts
// and profiles tables are referenced, and SQLite carries out the cascades only on a connection
// with foreign_keys switched on.
void TraktStore::createSchema(Database &db)
{
    Database::Transaction tx(db);
    db.exec(QStringLiteral(R"(CREATE TABLE IF NOT EXISTS trakt_settings (
        name TEXT PRIMARY KEY,
        value INTEGER NOT NULL))"));
    // The primary key on profile_id allows one link per profile, and setLink's INSERT OR REPLACE
    // depends on it to find the row to replace.
    db.exec(QStringLiteral(R"(CREATE TABLE IF NOT EXISTS trakt_links (
        profile_id INTEGER PRIMARY KEY REFERENCES profiles(id) ON DELETE CASCADE,
        account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
        username TEXT NOT NULL,
        connected_at INTEGER NOT NULL,
        last_checked_at INTEGER NOT NULL,
        expires_at INTEGER NOT NULL))"));
    // At most one per profile: a new start replaces the earlier one.
    db.exec(QStringLiteral(R"(CREATE TABLE IF NOT EXISTS trakt_device_auths (
        id INTEGER PRIMARY KEY AUTOINCREMENT,
        account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
        profile_id INTEGER NOT NULL REFERENCES profiles(id) ON DELETE CASCADE,
        username TEXT NOT NULL,
        user_code TEXT NOT NULL,
        created_at INTEGER NOT NULL,
        expires_at INTEGER NOT NULL,
        authorized INTEGER NOT NULL DEFAULT 0))"));
    // The CHECK lists the states that startImport and finishImport write, so a new state has to be
    // added here as well. AUTOINCREMENT makes later jobs get higher ids, which oneImport uses to
    // find the newest.
    db.exec(QStringLiteral(R"(CREATE TABLE IF NOT EXISTS trakt_import_jobs (
        id INTEGER PRIMARY KEY AUTOINCREMENT,
        account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
        profile_id INTEGER NOT NULL REFERENCES profiles(id) ON DELETE CASCADE,
        status TEXT NOT NULL CHECK (status IN ('queued', 'done', 'failed')),
        total_received INTEGER NOT NULL DEFAULT 0,
        matched_count INTEGER NOT NULL DEFAULT 0,
        already_known_count INTEGER NOT NULL DEFAULT 0,
        not_found_count INTEGER NOT NULL DEFAULT 0,
        error_message TEXT,
        started_at INTEGER NOT NULL,
        finished_at INTEGER,
        created_at INTEGER NOT NULL,
        updated_at INTEGER NOT NULL))"));
    db.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS trakt_import_jobs_profile "
                           "ON trakt_import_jobs(profile_id)"));
    // A row starts as pending and moves once, to sent or ignored; the update statements below have
    // no way back. The nullable columns are those that createReviewRows fills through orNull.
    db.exec(QStringLiteral(R"(CREATE TABLE IF NOT EXISTS trakt_review_rows (
        id INTEGER PRIMARY KEY AUTOINCREMENT,
        account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
        profile_id INTEGER NOT NULL REFERENCES profiles(id) ON DELETE CASCADE,
        status TEXT NOT NULL CHECK (status IN ('pending', 'sent', 'ignored')),
        history_id INTEGER NOT NULL,
        item_id INTEGER NOT NULL,
        source_id INTEGER NOT NULL,
        title TEXT NOT NULL,
        content_type TEXT NOT NULL,
        release_year INTEGER NOT NULL,
        season_number INTEGER,
        episode_number INTEGER,
        episode_title TEXT,
        watched_at TEXT NOT NULL,
        origin TEXT NOT NULL,
        candidate_title TEXT NOT NULL,
        candidate_year INTEGER NOT NULL,
        tmdb_id INTEGER NOT NULL,
        imdb_id TEXT,
        confidence TEXT NOT NULL))"));
    // Serves the count and the page query in pendingPage, which filter on both columns;
    // hasReviewRows can use its leading profile_id alone.
    db.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS trakt_review_rows_profile "
                           "ON trakt_review_rows(profile_id, status)"));
    // Outlives the profile on purpose: tests check every send the account made.
    db.exec(QStringLiteral(R"(CREATE TABLE IF NOT EXISTS trakt_sends (
        id INTEGER PRIMARY KEY AUTOINCREMENT,
        account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
        profile_id INTEGER NOT NULL,
        row_id INTEGER NOT NULL,
        how TEXT NOT NULL CHECK (how IN ('row', 'page')),
        sent_at INTEGER NOT NULL))"));
    tx.commit();
}

// An invalid QVariant means that the switch has no row yet, which is different from a stored 0.
// The fallback therefore applies only until the first setFlag for that name.
bool TraktStore::flag(const QString &name, bool fallback) const
{
    const QVariant value = m_db.scalar(QStringLiteral("SELECT value FROM trakt_settings WHERE name = ?"),
                                       {name});
    return value.isValid() ? value.toInt() != 0 : fallback;
}

// Inserts the first time and updates afterwards. ON CONFLICT(name) needs name to be the table's
// primary key or otherwise unique.
void TraktStore::setFlag(const QString &name, bool value)
{
    m_db.exec(QStringLiteral("INSERT INTO trakt_settings (name, value) VALUES (?, ?) "
                             "ON CONFLICT(name) DO UPDATE SET value = excluded.value"),
              {name, value ? 1 : 0});
}

// True on a new database, so Trakt counts as set up until a call to setConfigured(false).
bool TraktStore::configured() const
{
    return flag(configuredFlag, true);
}

void TraktStore::setConfigured(bool configured)
{
    setFlag(configuredFlag, configured);
}

void TraktStore::setFailNextImport(bool fail)
{
    setFlag(failImportFlag, fail);
}

// One setFailNextImport(true) gives true here once, then false until it is set again. The switch
// is stored in the database, so it waits there until it is taken.
bool TraktStore::takeFailNextImport()
{
    if (!flag(failImportFlag, false))
        return false;
    setFlag(failImportFlag, false);
    return true;
}

// Returns the row even when expires_at has passed; comparing it with the clock is left to the
// caller.
std::optional<Link> TraktStore::link(qint64 profileId) const
{
    QSqlQuery q = m_db.exec(QStringLiteral("SELECT username, connected_at, last_checked_at, expires_at "
                                           "FROM trakt_links WHERE profile_id = ?"),
                            {profileId});
    if (!q.next())
        return std::nullopt;
    return Link{q.value(0).toString(), q.value(1).toLongLong(), q.value(2).toLongLong(),
                q.value(3).toLongLong()};
}

// Replaces the whole row, so linking again also resets connected_at and the expiry. The lifetime
// is 90 * 24 * 3600 = 7,776,000 seconds from now.
void TraktStore::setLink(qint64 accountId, qint64 profileId, const QString &username)
{
    const qint64 now = nowSecs();
    m_db.exec(QStringLiteral("INSERT OR REPLACE INTO trakt_links (profile_id, account_id, username, "
                             "connected_at, last_checked_at, expires_at) VALUES (?, ?, ?, ?, ?, ?)"),
              {profileId, accountId, username, now, now, now + linkLifetimeSecs});
}

void TraktStore::removeLink(qint64 profileId)
{
    m_db.exec(QStringLiteral("DELETE FROM trakt_links WHERE profile_id = ?"), {profileId});
}

// Deletes the profile's earlier authorisations and inserts the new one in a single transaction.
// The expiry is reckoned from one reading of the clock, so the returned value equals the stored
// one: started at 1000, it expires at 1600.
DeviceAuth TraktStore::startAuth(qint64 accountId, qint64 profileId, const QString &username)
{
    Database::Transaction tx(m_db);
    m_db.exec(QStringLiteral("DELETE FROM trakt_device_auths WHERE profile_id = ?"), {profileId});
    const qint64 now = nowSecs();
    // A code must name one authorisation on the site; a clash among the live
    // ones is all but impossible, but cheap to rule out.
    QString code;
    // Only unexpired codes count as a clash. An expired row may hold the same code without harm,
    // because authorizeCode applies the same expires_at test and passes over it.
    do {
        code = newUserCode();
    } while (
        m_db.scalar(QStringLiteral("SELECT 1 FROM trakt_device_auths WHERE user_code = ? AND expires_at > ?"),
                    {code, now})
            .isValid());
    QSqlQuery q = m_db.exec(
        QStringLiteral("INSERT INTO trakt_device_auths (account_id, profile_id, username, "
                       "user_code, created_at, expires_at) VALUES (?, ?, ?, ?, ?, ?)"),
        {accountId, profileId, username, code, now, now + authLifetimeSecs});
    const qint64 id = q.lastInsertId().toLongLong();
    tx.commit();
    return DeviceAuth{id, profileId, username, code, now + authLifetimeSecs, false};
}

// Finds expired and unconfirmed authorisations too. The caller has to look at expiresAt and
// authorized itself.
std::optional<DeviceAuth> TraktStore::auth(qint64 authId) const
{
    QSqlQuery q = m_db.exec(
        QStringLiteral("SELECT id, profile_id, username, user_code, expires_at, authorized "
                       "FROM trakt_device_auths WHERE id = ?"),
        {authId});
    if (!q.next())
        return std::nullopt;
    return DeviceAuth{q.value(0).toLongLong(), q.value(1).toLongLong(), q.value(2).toString(),
                      q.value(3).toString(),   q.value(4).toLongLong(), q.value(5).toInt() != 0};
}

// Once the row is gone its code can no longer be confirmed. An id without a row changes nothing.
void TraktStore::dropAuth(qint64 authId)
{
    m_db.exec(QStringLiteral("DELETE FROM trakt_device_auths WHERE id = ?"), {authId});
}

// Tidies typed input first, so " abcd2345 " is looked up as "ABCD2345", the upper-case form in
// which codes are stored. The comparison is strict: a code that expires at 1600 can be confirmed
// at 1599 but not at 1600. Confirming a live code a second time also returns true, as the row
// still matches.
bool TraktStore::authorizeCode(const QString &userCode)
{
    const QString code = userCode.trimmed().toUpper();
    if (code.size() != codeLength)
        return false;
    QSqlQuery q = m_db.exec(QStringLiteral("UPDATE trakt_device_auths SET authorized = 1 "
                                           "WHERE user_code = ? AND expires_at > ?"),
                            {code, nowSecs()});
    return q.numRowsAffected() > 0;
}

// Adds a new queued row on each call and leaves earlier jobs as they are. The returned struct is
// built from the inserted values without reading the row back; its zero counts agree with the
// table's defaults.
ImportJob TraktStore::startImport(qint64 accountId, qint64 profileId)
{
    const qint64 now = nowSecs();
    QSqlQuery q = m_db.exec(
        QStringLiteral("INSERT INTO trakt_import_jobs (account_id, profile_id, status, "
                       "started_at, created_at, updated_at) VALUES (?, ?, 'queued', ?, ?, ?)"),
        {accountId, profileId, now, now, now});
    ImportJob job;
    job.id = q.lastInsertId().toLongLong();
    job.accountId = accountId;
    job.profileId = profileId;
    job.status = QStringLiteral("queued");
    job.startedAt = job.createdAt = job.updatedAt = now;
    return job;
}

// Takes the highest id, which is the newest job. The where text is pasted into the statement, not
// bound, so it must be a fixed fragment that starts with AND, or empty; never build it from
// request data.
std::optional<ImportJob> TraktStore::oneImport(const QString &where, qint64 profileId) const
{
    QSqlQuery q = m_db.exec(QStringLiteral("SELECT %1 FROM trakt_import_jobs WHERE profile_id = ? %2 "
                                           "ORDER BY id DESC LIMIT 1")
                                .arg(jobColumns, where),
                            {profileId});
    if (!q.next())
        return std::nullopt;
    return readJob(q);
}

std::optional<ImportJob> TraktStore::latestImport(qint64 profileId) const
{
    return oneImport({}, profileId);
}

// Skips done and failed jobs, so it can return an older job than latestImport does: with job 5
// queued and job 6 done, this gives 5 and latestImport gives 6.
std::optional<ImportJob> TraktStore::latestUnfinishedImport(qint64 profileId) const
{
    return oneImport(QStringLiteral("AND status = 'queued'"), profileId);
}

// Works on a copy of the given job and writes it back by id, without checking that the row is
// still queued. Updating the job and creating the review rows share a transaction, so a job stored
// as done has its rows as well. A failed import creates none, which leaves that to the next
// successful one.
ImportJob TraktStore::finishImport(const ImportJob &job, bool fail)
{
    Database::Transaction tx(m_db);
    const qint64 now = nowSecs();
    ImportJob out = job;
    out.finishedAt = now;
    out.updatedAt = now;
    // On failure the counts stay as the caller passed them, which is zero for a job fresh from
    // startImport.
    if (fail) {
        out.status = QStringLiteral("failed");
        out.errorMessage = importRefused;
    } else {
        out.status = QStringLiteral("done");
        out.totalReceived = importTotal;
        out.matchedCount = importMatched;
        out.alreadyKnownCount = importAlreadyKnown;
        out.notFoundCount = importNotFound;
    }
    m_db.exec(
        QStringLiteral("UPDATE trakt_import_jobs SET status = ?, total_received = ?, matched_count = ?, "
                       "already_known_count = ?, not_found_count = ?, error_message = ?, finished_at = ?, "
                       "updated_at = ? WHERE id = ?"),
        {out.status, out.totalReceived, out.matchedCount, out.alreadyKnownCount, out.notFoundCount,
         orNull(out.errorMessage), now, now, out.id});
    // Rows are never deleted while the profile lives, so rows present mean
    // an earlier import already made them.
    if (!fail && !hasReviewRows(job.profileId))
        createReviewRows(job.accountId, job.profileId);
    tx.commit();
    return out;
}

// Looks at rows of any status. A profile whose rows have all been sent or ignored still counts as
// having them, so a later import does not bring them back.
bool TraktStore::hasReviewRows(qint64 profileId) const
{
    return m_db
        .scalar(QStringLiteral("SELECT 1 FROM trakt_review_rows WHERE profile_id = ? LIMIT 1"), {profileId})
        .isValid();
}

// Does not check for existing rows itself; a second call would add the whole set again, so ask
// hasReviewRows first. finishImport calls it with its own transaction open, so
// Database::Transaction must allow nesting.
void TraktStore::createReviewRows(qint64 accountId, qint64 profileId)
{
    Database::Transaction tx(m_db);
    const QList<ReviewEntry> &entries = reviewEntries();
    // The history_id is made from the profile and the position: profile 7 gets 7001, 7002 and so
    // on. The ranges of two profiles stay apart as long as the set has at most 1000 entries.
    // Insertion order also fixes the row ids, and with them the order of the pages.
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const ReviewEntry &e = entries[i];
        m_db.exec(QStringLiteral("INSERT INTO trakt_review_rows (account_id, profile_id, status, history_id, "
                                 "item_id, source_id, title, content_type, release_year, season_number, "
                                 "episode_number, episode_title, watched_at, origin, candidate_title, "
                                 "candidate_year, tmdb_id, imdb_id, confidence) "
                                 "VALUES (?, ?, 'pending', ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                  {accountId, profileId, profileId * 1000 + i + 1, e.itemId, e.sourceId, e.title,
                   e.contentType, e.releaseYear, orNull(e.seasonNumber), orNull(e.episodeNumber),
                   orNull(e.episodeTitle), e.watchedAt, e.origin, e.candidateTitle, e.candidateYear, e.tmdbId,
                   orNull(e.imdbId), e.confidence});
    }
    tx.commit();
}

// Pages count from 1: page 3 with 20 rows each skips 40. Casting before the multiplication keeps a
// large page number from overflowing int. Paging runs over what is still pending, so rows move
// forward as others are handled: of 45 rows, sending the 20 on page 1 leaves 25, and the former
// page 2 is now page 1.
ReviewPage TraktStore::pendingPage(qint64 profileId, int page, int pageSize) const
{
    ReviewPage out;
    out.total = m_db.scalar(QStringLiteral("SELECT COUNT(*) FROM trakt_review_rows "
                                           "WHERE profile_id = ? AND status = 'pending'"),
                            {profileId})
                    .toInt();
    QSqlQuery q = m_db.exec(QStringLiteral("SELECT %1 FROM trakt_review_rows WHERE profile_id = ? AND "
                                           "status = 'pending' ORDER BY id LIMIT ? OFFSET ?")
                                .arg(reviewColumns),
                            {profileId, pageSize, qint64(page - 1) * pageSize});
    while (q.next()) {
        out.items.append(readReviewRow(q));
        if (q.value(16).toString() == QLatin1String("high"))
            out.highIds.append(q.value(0).toLongLong());
    }
    return out;
}

// The status test in the UPDATE lets a row be sent only once; a repeat finds nothing pending,
// returns false and records no second send. The profile test keeps one profile from moving
// another's row.
bool TraktStore::markSent(qint64 profileId, qint64 rowId, const QString &how)
{
    Database::Transaction tx(m_db);
    QSqlQuery q = m_db.exec(QStringLiteral("UPDATE trakt_review_rows SET status = 'sent' "
                                           "WHERE id = ? AND profile_id = ? AND status = 'pending'"),
                            {rowId, profileId});
    // The id is the primary key, so the update touches one row or none. On none there is no change
    // to commit.
    if (q.numRowsAffected() != 1)
        return false;
    // Copies the account and profile from the review row itself, so the record cannot disagree
    // with it. The table's CHECK accepts only "row" or "page" for how.
    m_db.exec(QStringLiteral("INSERT INTO trakt_sends (account_id, profile_id, row_id, how, sent_at) "
                             "SELECT account_id, profile_id, id, ?, ? FROM trakt_review_rows WHERE id = ?"),
              {how, nowSecs(), rowId});
    tx.commit();
    return true;
}

// Same guard as markSent, but a single statement, as ignoring leaves no record in trakt_sends.
bool TraktStore::markIgnored(qint64 profileId, qint64 rowId)
{
    QSqlQuery q = m_db.exec(QStringLiteral("UPDATE trakt_review_rows SET status = 'ignored' "
                                           "WHERE id = ? AND profile_id = ? AND status = 'pending'"),
                            {rowId, profileId});
    return q.numRowsAffected() == 1;
}

// The "id" in the result is the review row's id, not the key of the send record. Sends of deleted
// profiles are included, since they are selected by account.
QJsonArray TraktStore::sends(qint64 accountId) const
{
    QSqlQuery q = m_db.exec(QStringLiteral("SELECT row_id, how, profile_id FROM trakt_sends "
                                           "WHERE account_id = ? ORDER BY id"),
                            {accountId});
    QJsonArray out;
    while (q.next()) {
        out.append(QJsonObject{{QStringLiteral("id"), q.value(0).toLongLong()},
                               {QStringLiteral("how"), q.value(1).toString()},
                               {QStringLiteral("profile_id"), q.value(2).toLongLong()}});
    }
    return out;
}

} // namespace telvora::standin::trakt
