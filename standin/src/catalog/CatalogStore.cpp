/*
 * Keeps each account's catalog of sample titles in SQLite, together with their playable entries
 * and each profile's progress and favorites, and turns those rows into JSON. The order of calls
 * matters: createSchema makes the tables, seedAccountCatalog fills titles and entries, and the two
 * activity seeders then look up those rows to attach plays and favorites. CatalogView reads the
 * result for one account and one profile: its queries give ItemRow and SourceRow values, which the
 * JSON methods combine with details looked up again in the sample catalog through sample_index.
 * Times are stored as Unix seconds and become UTC text only on output. Failed inserts and lookups
 * that must find a row end in a RequestError 500 with a generic message.
 */
#include "catalog/CatalogStore.h"

#include "catalog/SampleCatalog.h"
#include "core/AccountStore.h"
#include "core/Database.h"
#include "core/Reply.h"
#include "core/Request.h"

#include <QDateTime>
#include <QLoggingCategory>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>
#include <cmath>

// The threshold is info, so the debug line at the end of seedAccountCatalog stays silent unless
// logging rules enable debug for this category.
Q_LOGGING_CATEGORY(lcCatalogStore, "telvora.standin.catalog", QtInfoMsg)

namespace telvora::standin::catalog {

namespace {

// Maps a database value to JSON by its stored type. Whatever is neither a double nor text goes
// through toLongLong, which suits the integer columns passed here; a value of another type would
// be forced into an integer.
QJsonValue orNull(const QVariant &v)
{
    // Tested before the type switch, because a NULL column can still carry a type and would
    // otherwise come out as 0 or an empty string.
    if (v.isNull() || !v.isValid())
        return QJsonValue(QJsonValue::Null);
    switch (v.typeId()) {
    case QMetaType::Double: return v.toDouble();
    case QMetaType::QString: return v.toString();
    default: return v.toLongLong();
    }
}

// Lets callers build a path or name as a plain string and leave it empty for "none"; clients then
// see null instead of an empty string.
QJsonValue textOrNull(const QString &text)
{
    return text.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(text);
}

// A statement prepared once and run for many rows (the seeding).
class Batch
{
public:
    // Preparing in the constructor means a bad statement throws before the first row is written.
    // The SQL error goes to the log only; the exception carries just the generic text.
    Batch(Database &db, const QString &sql)
        : m_query(db.connection())
    {
        if (!m_query.prepare(sql)) {
            qCWarning(lcCatalogStore).noquote() << "prepare failed:" << m_query.lastError().text();
            throw RequestError(500, QStringLiteral("Erro interno do servidor."));
        }
    }
    // Binds the values by place, so their order must match the question marks in the SQL. Pass one
    // value for each placeholder on every run: the statement is reused and a place left out would
    // keep the previous row's value. The returned row id means something only if a row was really
    // inserted, so a caller using INSERT OR IGNORE should not rely on it.
    qint64 run(const QVariantList &values)
    {
        for (int i = 0; i < values.size(); ++i)
            m_query.bindValue(i, values[i]);
        if (!m_query.exec()) {
            qCWarning(lcCatalogStore).noquote() << "insert failed:" << m_query.lastError().text();
            throw RequestError(500, QStringLiteral("Erro interno do servidor."));
        }
        return m_query.lastInsertId().toLongLong();
    }

private:
    QSqlQuery m_query;
};

// A null that still has an integer type; it binds as SQL NULL, where a plain 0 would be stored as
// a real number.
QVariant nullInt()
{
    return QVariant(QMetaType::fromType<qint64>());
}

QString yearSuffix(const sample::Title &t)
{
    return t.year ? QStringLiteral(" (%1)").arg(*t.year) : QString();
}

// One playable entry before it is stored. Season and episode are set together for numbered
// episodes and both left empty for movies, live channels and a series' extras; later code tells
// extras from episodes by that.
struct SampleEntry {
    QString rawTitle;
    QString groupTitle;
    QString streamPath;
    std::optional<int> season;
    std::optional<int> episode;
    bool active = true;
};

// Expands a title into its entries, group by group. The list order matters: seedAccountCatalog
// stores each index as the entry's position, and ActivitySeed::source picks by that order. A
// series with two groups of 3 episodes, one episode missing in the second group and one extra
// gives 3 + 1 + 2 = 6 entries, the extra being fourth.
QList<SampleEntry> entriesOf(const sample::Title &t)
{
    QList<SampleEntry> out;
    for (int g = 0; g < t.groups.size(); ++g) {
        const sample::SourceGroup &group = t.groups[g];
        if (t.contentType == QLatin1String("series")) {
            for (const sample::Season &season : t.seasons) {
                for (int e = 1; e <= season.episodeCount; ++e) {
                    // A group may lack some episodes. They are skipped rather than stored as
                    // inactive, so the same episode can exist in one group and not in another.
                    const bool missing = std::any_of(group.missing.begin(), group.missing.end(),
                                                     [&](const sample::EpisodeNumber &n) {
                                                         return n.season == season.number && n.episode == e;
                                                     });
                    if (missing)
                        continue;
                    // Numbers are padded to two digits: title "Casa", season 2, episode 5 and
                    // suffix " HD" give "Casa S02E05 HD". The stream path does not depend on the
                    // group, so copies of an episode in several groups share one path.
                    out.append({QStringLiteral("%1 S%2E%3%4")
                                    .arg(t.title)
                                    .arg(season.number, 2, 10, QLatin1Char('0'))
                                    .arg(e, 2, 10, QLatin1Char('0'))
                                    .arg(group.rawSuffix),
                                group.groupTitle, sample::vodPath(t.contentType, t.index, season.number, e),
                                season.number, e, group.active});
                }
            }
            // Extras are added once, with the first group, and are active even if that group is
            // not. Their path uses season 0 and numbers from 1, while the stored season and
            // episode stay empty so that they do not count as episodes.
            for (int k = 0; g == 0 && k < t.extras.size(); ++k)
                out.append({t.title + QStringLiteral(" - ") + t.extras[k], group.groupTitle,
                            sample::vodPath(t.contentType, t.index, 0, 1 + k), std::nullopt, std::nullopt,
                            true});
        } else if (t.contentType == QLatin1String("live")) {
            out.append({t.title + group.rawSuffix, group.groupTitle, sample::livePath(t.index), std::nullopt,
                        std::nullopt, group.active});
        } else {
            out.append({t.title + yearSuffix(t) + group.rawSuffix, group.groupTitle,
                        sample::vodPath(t.contentType, t.index), std::nullopt, std::nullopt, group.active});
        }
    }
    return out;
}

// Only a title whose poster is marked late starts with a number of polls; the others start at 0.
int posterPollsFor(const sample::Title &t)
{
    return t.poster == sample::PosterState::late ? sample::latePosterPolls : 0;
}

} // namespace

// Formats in UTC, so the text does not depend on the machine's time zone: 0 gives "1970-01-01
// 00:00:00".
QString spaceTime(qint64 secs)
{
    return QDateTime::fromSecsSinceEpoch(secs, Qt::UTC).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// Same UTC time with a "T" between date and time and no zone suffix: 0 gives
// "1970-01-01T00:00:00".
QString isoTime(qint64 secs)
{
    return QDateTime::fromSecsSinceEpoch(secs, Qt::UTC).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
}

// For columns that may be NULL, such as completed_at. Without the null test a NULL would turn into
// 0 and show as a date in 1970.
QJsonValue timeOrNull(const QVariant &secs, bool iso)
{
    if (secs.isNull() || !secs.isValid())
        return QJsonValue(QJsonValue::Null);
    return iso ? isoTime(secs.toLongLong()) : spaceTime(secs.toLongLong());
}

// Both parts are filled in by one arg call, so a percent sign inside the first is not taken for a
// place marker of the second. The result is a path without a host; wrap it in absoluteUrl where a
// full address is needed.
QString copyPath(const QString &size, const QString &code)
{
    return QStringLiteral("/imagens/%1/%2.png").arg(size, code);
}

QString tmdbPath(const QString &size, const QString &code)
{
    return QStringLiteral("/t/p/%1/%2.jpg").arg(size, code);
}

// Builds the list for an IN clause: 3 gives "?, ?, ?". Only the count reaches the SQL text, the
// values themselves are bound. Zero gives an empty string, which is why the queries below return
// early on an empty list.
QString placeholders(qsizetype count)
{
    QString out;
    for (qsizetype i = 0; i < count; ++i)
        out += i == 0 ? QStringLiteral("?") : QStringLiteral(", ?");
    return out;
}

// Makes a "contains" pattern in which the user's own wildcards are literal: 50%_a becomes
// %50\%\_a%. SQLite has no default escape character, so the LIKE that uses it must add ESCAPE '\'.
// An empty word gives %%, which matches any text.
QString likePattern(const QString &word)
{
    QString escaped;
    for (const QChar c : word) {
        // The backslash is escaped too; otherwise one typed by the user would act on the character
        // after it.
        if (c == QLatin1Char('\\') || c == QLatin1Char('%') || c == QLatin1Char('_'))
            escaped += QLatin1Char('\\');
        escaped += c;
    }
    return QLatin1Char('%') + escaped + QLatin1Char('%');
}

// Folds the query with the same function that fills title_key and raw_key, so the words are
// comparable with those columns and not with the raw titles. Repeated spaces produce no empty
// words, and only the first 8 words are kept, which bounds the size of a query built from them.
QStringList searchWords(const QString &query)
{
    return sample::fold(query.trimmed()).split(QLatin1Char(' '), Qt::SkipEmptyParts).mid(0, 8);
}

// Can run on each start, since existing tables and indexes are left as they are. For the same
// reason a column added here does not reach a table that already exists. The ON DELETE CASCADE
// rules work in SQLite only on a connection with foreign keys switched on. The accounts and
// profiles tables referred to are not created here.
void createSchema(Database &db)
{
    Database::Transaction tx(db);
    // One row per title of an account's catalog. `sample_index` ties the row
    // to the sample catalog, which supplies every TMDB-like detail.
    db.exec(QStringLiteral(R"(CREATE TABLE IF NOT EXISTS catalog_items (
        id INTEGER PRIMARY KEY AUTOINCREMENT,
        account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
        content_type TEXT NOT NULL,
        sample_index INTEGER NOT NULL,
        title TEXT NOT NULL,
        title_key TEXT NOT NULL,
        release_year INTEGER,
        tmdb_id INTEGER,
        tmdb_rating REAL,
        category_name TEXT,
        first_seen_at INTEGER NOT NULL,
        has_poster INTEGER NOT NULL,
        poster_polls_left INTEGER NOT NULL DEFAULT 0,
        enrichment_left INTEGER NOT NULL DEFAULT 0,
        source_count INTEGER NOT NULL DEFAULT 0,
        UNIQUE (account_id, content_type, sample_index)))"));
    // Serves reads of one content type within an account. The UNIQUE rule above is what lets a
    // title be found by type and sample index as a single row.
    db.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS catalog_items_type ON "
                           "catalog_items(account_id, content_type)"));
    // The playlist entries (streams) of each title; every episode of a series.
    db.exec(QStringLiteral(R"(CREATE TABLE IF NOT EXISTS catalog_sources (
        id INTEGER PRIMARY KEY AUTOINCREMENT,
        account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
        item_id INTEGER NOT NULL REFERENCES catalog_items(id) ON DELETE CASCADE,
        position INTEGER NOT NULL,
        raw_title TEXT NOT NULL,
        raw_key TEXT NOT NULL,
        group_title TEXT,
        stream_path TEXT NOT NULL,
        season_number INTEGER,
        episode_number INTEGER,
        is_active INTEGER NOT NULL DEFAULT 1,
        first_seen_at INTEGER NOT NULL))"));
    // Entries are read by title in sources, states and the seeding lookups, hence an index on
    // item_id.
    db.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS catalog_sources_item ON catalog_sources(item_id)"));
    // Per profile: where each source was left, and when it was completed.
    db.exec(QStringLiteral(R"(CREATE TABLE IF NOT EXISTS playback_progress (
        id INTEGER PRIMARY KEY AUTOINCREMENT,
        account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
        profile_id INTEGER NOT NULL REFERENCES profiles(id) ON DELETE CASCADE,
        item_id INTEGER NOT NULL REFERENCES catalog_items(id) ON DELETE CASCADE,
        source_id INTEGER NOT NULL REFERENCES catalog_sources(id) ON DELETE CASCADE,
        position_seconds INTEGER NOT NULL,
        duration_seconds INTEGER NOT NULL,
        progress_percent REAL NOT NULL,
        completed_at INTEGER,
        completed_by TEXT,
        last_played_at INTEGER NOT NULL,
        UNIQUE (profile_id, source_id)))"));
    // The UNIQUE rule above allows one progress row per profile and source. The joins in
    // CatalogView depend on it: with two rows a source would appear twice in its list.
    db.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS playback_progress_item ON "
                           "playback_progress(profile_id, item_id)"));
    db.exec(QStringLiteral(R"(CREATE TABLE IF NOT EXISTS favorites (
        profile_id INTEGER NOT NULL REFERENCES profiles(id) ON DELETE CASCADE,
        item_id INTEGER NOT NULL REFERENCES catalog_items(id) ON DELETE CASCADE,
        created_at INTEGER NOT NULL,
        PRIMARY KEY (profile_id, item_id)))"));
    tx.commit();
}

// A single title is enough to count as having a catalog, which makes this the guard against
// seeding an account twice.
bool hasCatalog(Database &db, qint64 accountId)
{
    return db.scalar(QStringLiteral("SELECT COUNT(*) FROM catalog_items WHERE account_id = ?"), {accountId})
               .toLongLong()
        > 0;
}

// Counts the entries of the sample catalog, inactive ones included, by expanding each title. The
// static is computed on the first call and reused. Movies are counted up to countOf, so an account
// seeded with a different number of movies has a different total.
int sampleEntryCount()
{
    static const int count = [] {
        int n = 0;
        for (const QString &type :
             {QStringLiteral("movie"), QStringLiteral("series"), QStringLiteral("live")}) {
            for (int i = 0; i < sample::countOf(type); ++i)
                n += int(entriesOf(*sample::title(type, i)).size());
        }
        return n;
    }();
    return count;
}

// Writes the titles and entries of one account in one transaction, so that a failure part way does
// not leave a partial catalog that hasCatalog would take for complete. For an account that already
// has titles it does nothing, even if the shape differs.
void seedAccountCatalog(Database &db, qint64 accountId, const CatalogShape &shape)
{
    if (hasCatalog(db, accountId))
        return;
    const qint64 now = nowSecs();
    Database::Transaction tx(db);
    // The values passed to run further down follow the column order of these two statements;
    // change both together.
    Batch items(db,
                QStringLiteral("INSERT INTO catalog_items (account_id, content_type, sample_index, title, "
                               "title_key, release_year, tmdb_id, tmdb_rating, category_name, "
                               "first_seen_at, has_poster, poster_polls_left, enrichment_left, "
                               "source_count) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    Batch sources(db,
                  QStringLiteral("INSERT INTO catalog_sources (account_id, item_id, position, "
                                 "raw_title, raw_key, group_title, stream_path, season_number, "
                                 "episode_number, is_active, first_seen_at) VALUES (?, ?, ?, ?, "
                                 "?, ?, ?, ?, ?, ?, ?)"));
    for (const QString &type : {QStringLiteral("movie"), QStringLiteral("series"), QStringLiteral("live")}) {
        // Only the number of movies follows the shape, capped at the largest count the sample
        // catalog offers. Series and live channels are always taken in full.
        const int count = type == QLatin1String("movie") ? std::min(shape.movies, sample::largeMovieCount)
                                                         : sample::countOf(type);
        for (int i = 0; i < count; ++i) {
            const sample::Title t = *sample::title(type, i);
            const QList<SampleEntry> entries = entriesOf(t);
            // With everyPoster set, a title has its poster at once and its poll count is stored as
            // 0; otherwise a late title starts without a poster and with polls left.
            const bool poster = shape.everyPoster || t.poster == sample::PosterState::present;
            // Only active entries count towards source_count, while the inactive ones are still
            // stored. With 4 entries of which 1 is inactive, source_count is 3 and positions run
            // from 0 to 3.
            int active = 0;
            for (const SampleEntry &e : entries)
                active += e.active ? 1 : 0;
            // Goes back whole days plus less than an hour: 2 days ago and second 7265 give 172800
            // + 65 seconds before now. The cast keeps the multiplication in 64 bits.
            const qint64 firstSeen = now - qint64(t.firstSeenDaysAgo) * 86400 - t.firstSeenSecondOfDay % 3600;
            // The title goes in first because its new id links the entries below. An id of 0 from
            // the sample catalog, like an absent year or rating, is stored as NULL so that the
            // JSON shows null.
            const qint64 itemId = items.run(
                {accountId, type, i, t.title, sample::fold(t.title), t.year ? QVariant(*t.year) : nullInt(),
                 t.tmdbId ? QVariant(t.tmdbId) : nullInt(),
                 t.rating ? QVariant(*t.rating) : QVariant(QMetaType::fromType<double>()), t.category,
                 firstSeen, poster ? 1 : 0, poster ? 0 : posterPollsFor(t), t.enrichmentRetries, active});
            // The index is stored as position for inactive entries as well, so the order of
            // entriesOf can be restored by sorting.
            for (int p = 0; p < entries.size(); ++p) {
                const SampleEntry &e = entries[p];
                sources.run({accountId, itemId, p, e.rawTitle, sample::fold(e.rawTitle), e.groupTitle,
                             e.streamPath, e.season ? QVariant(*e.season) : nullInt(),
                             e.episode ? QVariant(*e.episode) : nullInt(), e.active ? 1 : 0, firstSeen});
            }
        }
    }
    tx.commit();
    qCDebug(lcCatalogStore) << "catalog ready for account" << accountId;
}

namespace {

// Finds an account's seeded rows and writes profiles' progress on them,
// inside one transaction.
class ActivitySeed
{
public:
    struct Source {
        qint64 id = 0;
        QString streamPath;
    };

    // The progress statement replaces on conflict: playing the same source twice for one profile
    // leaves only the later row, with a new id and without the former completion.
    ActivitySeed(Database &db, qint64 accountId)
        : m_db(db)
        , m_account(accountId)
        , m_progress(db,
                     QStringLiteral("INSERT OR REPLACE INTO playback_progress (account_id, profile_id, "
                                    "item_id, source_id, position_seconds, duration_seconds, "
                                    "progress_percent, completed_at, completed_by, last_played_at) VALUES "
                                    "(?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"))
    {
    }

    // Translates a place in the sample catalog into the id this account's row received, since ids
    // differ between accounts.
    qint64 item(const QString &type, int index)
    {
        return m_db
            .scalar(QStringLiteral("SELECT id FROM catalog_items WHERE account_id = ? AND "
                                   "content_type = ? AND sample_index = ?"),
                    {m_account, type, index})
            .toLongLong();
    }

    // The item's source at this place of its playlist entries (0: the first).
    Source source(qint64 item, int place = 0)
    {
        return one(m_db.exec(QStringLiteral("SELECT id, stream_path FROM catalog_sources WHERE item_id = ? "
                                            "ORDER BY position LIMIT 1 OFFSET ?"),
                             {item, place}));
    }

    // An episode in one group, or in the first group that has it.
    Source episode(qint64 item, int season, int episode, const QString &group = {})
    {
        return one(group.isEmpty()
                       ? m_db.exec(QStringLiteral("SELECT id, stream_path FROM catalog_sources WHERE "
                                                  "item_id = ? AND season_number = ? AND episode_number = "
                                                  "? ORDER BY position LIMIT 1"),
                                   {item, season, episode})
                       : m_db.exec(QStringLiteral("SELECT id, stream_path FROM catalog_sources WHERE "
                                                  "item_id = ? AND season_number = ? AND episode_number = "
                                                  "? AND group_title = ? ORDER BY position LIMIT 1"),
                                   {item, season, episode, group}));
    }

    // The profile played `fraction` of the source's clip at `playedAt`, or
    // played it to the end.
    void play(qint64 profile, qint64 item, const Source &src, double fraction, qint64 playedAt,
              bool completed)
    {
        const int duration = sample::vodSeconds(src.streamPath);
        const int position = completed ? duration : int(duration * fraction);
        const double percent = completed ? 100.0 : std::round(position * 1000.0 / duration) / 10.0;
        // A completed play uses the same time for completed_at and last_played_at and names
        // "player" as its origin. An unfinished one leaves both completion columns NULL, which is
        // how readers tell the two apart.
        m_progress.run(
            {m_account, profile, item, src.id, position, duration, percent,
             completed ? QVariant(playedAt) : nullInt(),
             completed ? QVariant(QStringLiteral("player")) : QVariant(QMetaType::fromType<QString>()),
             playedAt});
    }

private:
    // Reads the id and path of a lookup that has to succeed. The throw leaves the seeding function
    // before its commit.
    static Source one(QSqlQuery q)
    {
        if (!q.next())
            throw RequestError(500, QStringLiteral("Erro interno do servidor."));
        return {q.value(0).toLongLong(), q.value(1).toString()};
    }

    Database &m_db;
    qint64 m_account;
    Batch m_progress;
};

} // namespace

// Gives each profile its own plays and favorites by shifting the sample indices with the profile's
// place k. The account's catalog must be seeded before, and with enough movies: the first profile
// alone reaches movie index 31, so at least 32 are needed. On a second run plays are replaced with
// new times, while existing favorites keep their old ones.
void seedProfileActivity(Database &db, qint64 accountId)
{
    const QList<Profile> profiles = AccountStore(db).profiles(accountId);
    if (profiles.isEmpty())
        return;
    const qint64 now = nowSecs();

    Database::Transaction tx(db);
    ActivitySeed seed(db, accountId);
    // A favorite that already exists is skipped because profile and title form the primary key; a
    // plain INSERT would fail and throw.
    Batch favorite(db,
                   QStringLiteral("INSERT OR IGNORE INTO favorites (profile_id, item_id, "
                                  "created_at) VALUES (?, ?, ?)"));
    // The first profile starts movies 10 and 11, the second 15 and 16. The times shift too, with
    // the first profile's plays 1 and 2 hours old and the second's 4 and 5.
    for (int k = 0; k < profiles.size(); ++k) {
        const qint64 profile = profiles[k].id;
        // Started movies (the continue-watching row).
        const qint64 m1 = seed.item(QStringLiteral("movie"), 10 + 5 * k);
        seed.play(profile, m1, seed.source(m1), 0.4, now - 3600 * (1 + 3 * k), false);
        const qint64 m2 = seed.item(QStringLiteral("movie"), 11 + 5 * k);
        seed.play(profile, m2, seed.source(m2), 0.15, now - 3600 * (2 + 3 * k), false);
        // A series: first episode seen, the second started.
        const qint64 s = seed.item(QStringLiteral("series"), 3 + 2 * k);
        seed.play(profile, s, seed.episode(s, 1, 1), 1.0, now - 86400 - 3600 * k, true);
        // Half an hour old for the first profile, which makes this episode the most recent play of
        // each profile, ahead of the movies above.
        seed.play(profile, s, seed.episode(s, 1, 2), 0.5, now - 1800 - 3600 * k, false);
        // Watched movies (the history).
        for (int j = 0; j < 2; ++j) {
            // Movies 30 and 31 for the first profile, 32 and 33 for the second, completed 2 and 3
            // days ago.
            const qint64 done = seed.item(QStringLiteral("movie"), 30 + 2 * k + j);
            seed.play(profile, done, seed.source(done), 1.0, now - 86400 * (2 + j) - 3600 * k, true);
        }
        // Favorites of every type.
        const int favoriteMovies[] = {1 + 3 * k, 7 + 3 * k, 20 + k};
        // The three movies were added 5, 4 and 3 days ago; with the series at 2 hours and the
        // channel at 1 hour, each favorite of a profile has its own time and sorting by it gives a
        // fixed order.
        for (int j = 0; j < 3; ++j)
            favorite.run(
                {profile, seed.item(QStringLiteral("movie"), favoriteMovies[j]), now - 86400 * (5 - j)});
        favorite.run({profile, seed.item(QStringLiteral("series"), 2 + k), now - 7200});
        favorite.run({profile, seed.item(QStringLiteral("live"), k), now - 3600});
    }
    tx.commit();
}

// Needs a seeded catalog in which the showcase series has at least two groups, S01E01 is in the
// first and S01E02 in the second, and the showcase movie has a second entry. If an entry is not
// found, the lookup throws before the commit.
void seedShowcaseActivity(Database &db, qint64 accountId)
{
    const QList<Profile> profiles = AccountStore(db).profiles(accountId);
    if (profiles.isEmpty())
        return;
    const qint64 now = nowSecs();
    // Taken from the sample catalog for its group titles, the same values that were stored as
    // group_title and that pick the group below.
    const sample::Title series = sample::series(sample::showcaseSeries);

    Database::Transaction tx(db);
    ActivitySeed seed(db, accountId);
    const qint64 s = seed.item(QStringLiteral("series"), sample::showcaseSeries);
    const qint64 m = seed.item(QStringLiteral("movie"), sample::showcaseMovie);
    for (int k = 0; k < profiles.size(); ++k) {
        const qint64 profile = profiles[k].id;
        // S01E01 seen in the first group only, S01E02 started in the second
        // only: the title page merges both into every group's row and offers
        // S01E02 to continue, the profile's latest play.
        seed.play(profile, s, seed.episode(s, 1, 1, series.groups[0].groupTitle), 1.0,
                  now - 2 * 86400 - 3600 * k, true);
        seed.play(profile, s, seed.episode(s, 1, 2, series.groups[1].groupTitle), 0.4, now - 900 - 3600 * k,
                  false);
        // The movie's second source (its 4K entry) started.
        seed.play(profile, m, seed.source(m, 1), 0.25, now - 5400 - 3600 * k, false);
    }
    tx.commit();
}

// The order is a contract with readItem, which reads these 11 columns by number. Queries using the
// list must name the table "i".
const QString itemColumns = QStringLiteral(
    "i.id, i.content_type, i.sample_index, i.title, i.release_year, i.tmdb_id, i.tmdb_rating, "
    "i.category_name, i.first_seen_at, i.has_poster, i.source_count");

// Reads the columns of itemColumns starting at place first, so a query may select other columns
// before them. Year, TMDB id and rating stay variants so that a NULL is not lost as 0 before the
// JSON is built.
ItemRow readItem(const QSqlQuery &q, int first)
{
    ItemRow r;
    r.id = q.value(first + 0).toLongLong();
    r.contentType = q.value(first + 1).toString();
    r.sampleIndex = q.value(first + 2).toInt();
    r.title = q.value(first + 3).toString();
    r.releaseYear = q.value(first + 4);
    r.tmdbId = q.value(first + 5);
    r.tmdbRating = q.value(first + 6);
    r.categoryName = q.value(first + 7).toString();
    r.firstSeenAt = q.value(first + 8).toLongLong();
    r.hasPoster = q.value(first + 9).toInt() != 0;
    r.sourceCount = q.value(first + 10).toInt();
    return r;
}

// The account limits which titles and sources can be read; the profile decides whose progress and
// favorites are attached to them.
CatalogView::CatalogView(Database &db, const Request &req, qint64 accountId, qint64 profileId)
    : m_db(db)
    , m_req(req)
    , m_account(accountId)
    , m_profile(profileId)
{
}

// Returns the rows in the order of the given ids, which the SQL alone does not promise. Ids that
// are unknown or belong to another account are dropped, so the result may be shorter than the
// input. An id given twice comes back twice: {7, 3, 7} with 3 unknown gives row 7 two times.
QList<ItemRow> CatalogView::items(const QList<qint64> &ids) const
{
    if (ids.isEmpty())
        return {};
    QVariantList bindings{m_account};
    for (qint64 id : ids)
        bindings.append(id);
    QSqlQuery q = m_db.exec(QStringLiteral("SELECT %1 FROM catalog_items i WHERE i.account_id = ? "
                                           "AND i.id IN (%2)")
                                .arg(itemColumns, placeholders(ids.size())),
                            bindings);
    QHash<qint64, ItemRow> byId;
    while (q.next()) {
        const ItemRow row = readItem(q);
        byId.insert(row.id, row);
    }
    QList<ItemRow> out;
    for (qint64 id : ids) {
        const auto it = byId.constFind(id);
        if (it != byId.constEnd())
            out.append(*it);
    }
    return out;
}

// Goes through items, so another account's title gives nullopt exactly like one that does not
// exist.
std::optional<ItemRow> CatalogView::item(qint64 id) const
{
    const QList<ItemRow> rows = items({id});
    if (rows.isEmpty())
        return std::nullopt;
    return rows.first();
}

// Keyed by sample index for callers that start from the sample catalog. An index without a row in
// this account has no key in the result, so test for it before use.
QHash<int, ItemRow> CatalogView::itemsBySample(const QString &contentType, const QList<int> &indices) const
{
    QHash<int, ItemRow> out;
    if (indices.isEmpty())
        return out;
    QVariantList bindings{m_account, contentType};
    for (int i : indices)
        bindings.append(i);
    QSqlQuery q = m_db.exec(QStringLiteral("SELECT %1 FROM catalog_items i WHERE i.account_id = ? "
                                           "AND i.content_type = ? AND i.sample_index IN (%2)")
                                .arg(itemColumns, placeholders(indices.size())),
                            bindings);
    while (q.next()) {
        const ItemRow row = readItem(q);
        out.insert(row.sampleIndex, row);
    }
    return out;
}

// Reduces the given ids to those the profile has marked. It filters by profile and not by account,
// so pass ids that were read for this account.
QSet<qint64> CatalogView::favorites(const QList<qint64> &ids) const
{
    QSet<qint64> out;
    if (ids.isEmpty())
        return out;
    QVariantList bindings{m_profile};
    for (qint64 id : ids)
        bindings.append(id);
    QSqlQuery q = m_db.exec(
        QStringLiteral("SELECT item_id FROM favorites WHERE profile_id = ? AND item_id IN (%1)")
            .arg(placeholders(ids.size())),
        bindings);
    while (q.next())
        out.insert(q.value(0).toLongLong());
    return out;
}

bool CatalogView::isFavorite(qint64 itemId) const
{
    return favorites({itemId}).contains(itemId);
}

// Works out watched state, latest percentage and completion time for a whole list with one query,
// then tallies per title in memory. Progress on an inactive source is ignored. Each given row gets
// an entry in the result, even with nothing played.
QHash<qint64, CatalogView::ItemState> CatalogView::states(const QList<ItemRow> &rows) const
{
    QHash<qint64, ItemState> out;
    if (rows.isEmpty())
        return out;
    QVariantList bindings{m_profile};
    for (const ItemRow &r : rows)
        bindings.append(r.id);
    // Every active entry with the profile's progress on it: a series counts
    // as watched once each of its episodes (in any group) is completed; its
    // extras (no season and episode numbers) do not count.
    QSqlQuery q = m_db.exec(
        QStringLiteral("SELECT s.item_id, s.id, s.season_number, s.episode_number, "
                       "p.progress_percent, p.completed_at, p.last_played_at FROM catalog_sources "
                       "s LEFT JOIN playback_progress p ON p.source_id = s.id AND p.profile_id = ? "
                       "WHERE s.is_active = 1 AND s.item_id IN (%1)")
            .arg(placeholders(rows.size())),
        bindings);
    // Running totals for one title. The start value of -1 lets any real play time win the first
    // comparison.
    struct Tally {
        QSet<QString> episodes;
        QSet<QString> completed;
        qint64 latestPlayed = -1;
        std::optional<double> latestPercent;
        std::optional<qint64> lastCompletion;
    };
    QHash<qint64, Tally> tallies;
    while (q.next()) {
        Tally &t = tallies[q.value(0).toLongLong()];
        const bool numbered = !q.value(2).isNull() && !q.value(3).isNull();
        // The same episode in two groups shares a key such as "1x2", so completing either copy is
        // enough. Other entries use their source id, for example "entry-57", and stay apart.
        const QString key = numbered ? q.value(2).toString() + QLatin1Char('x') + q.value(3).toString()
                                     : QStringLiteral("entry-") + q.value(1).toString();
        // Recorded before the progress test below, so that unplayed episodes are part of the set
        // to complete.
        if (numbered)
            t.episodes.insert(key);
        // progress_percent cannot be NULL in a stored row, so a NULL here means the join found no
        // progress for this profile.
        if (q.value(4).isNull())
            continue;
        if (!q.value(5).isNull()) {
            t.completed.insert(key);
            const qint64 at = q.value(5).toLongLong();
            if (!t.lastCompletion || at > *t.lastCompletion)
                t.lastCompletion = at;
        }
        const qint64 played = q.value(6).toLongLong();
        // The percentage comes from the entry played last, not from the one furthest on: 80
        // percent yesterday and 10 percent today give 10.
        if (played > t.latestPlayed) {
            t.latestPlayed = played;
            t.latestPercent = q.value(4).toDouble();
        }
    }
    for (const ItemRow &r : rows) {
        const Tally t = tallies.value(r.id);
        ItemState s;
        s.percent = t.latestPercent;
        if (r.contentType == QLatin1String("series")) {
            // Removing the completed keys leaves the unseen episodes: {1x1, 1x2} minus {1x1}
            // leaves 1x2, so not watched. Completed extras change nothing here. The copy is needed
            // because subtract alters its set. A series with no active numbered episode is not
            // watched.
            QSet<QString> unseen = t.episodes;
            s.watched = !t.episodes.isEmpty() && unseen.subtract(t.completed).isEmpty();
        } else if (r.contentType == QLatin1String("movie")) {
            // One completed entry is enough for a movie, whichever version was played.
            s.watched = !t.completed.isEmpty();
        }
        // A partly seen series has completed episodes but no completion time of its own, so the
        // time is passed on only once the title counts as watched.
        if (s.watched)
            s.completedAt = t.lastCompletion;
        out.insert(r.id, s);
    }
    return out;
}

// Builds one object per row, in the same order. Favorites and progress are fetched once for the
// whole list, which avoids two queries for each title.
QJsonArray CatalogView::itemsJson(const QList<ItemRow> &rows) const
{
    QList<qint64> ids;
    for (const ItemRow &r : rows)
        ids.append(r.id);
    const QSet<qint64> favs = favorites(ids);
    const QHash<qint64, ItemState> progress = states(rows);
    QJsonArray out;
    for (const ItemRow &r : rows) {
        const ItemState s = progress.value(r.id);
        QString poster;
        QString backdrop;
        // A live channel shows its logo as the poster, whatever has_poster says, and has no
        // backdrop.
        if (r.contentType == QLatin1String("live")) {
            poster = copyPath(QStringLiteral("w185"), sample::imageCode(QStringLiteral("lg"), r.sampleIndex));
        } else {
            const bool movie = r.contentType == QLatin1String("movie");
            const sample::Title t = movie ? sample::movie(r.sampleIndex) : sample::series(r.sampleIndex);
            // The stored flag decides, not the sample title, because seeding can give a poster to
            // a title whose sample has none yet.
            if (r.hasPoster)
                poster = copyPath(
                    QStringLiteral("w342"),
                    sample::imageCode(movie ? QStringLiteral("mp") : QStringLiteral("sp"), r.sampleIndex));
            // Lists carry backdrops as full addresses and posters as paths on
            // this server, as the backend does.
            if (t.hasBackdrop)
                backdrop = m_req.absoluteUrl(copyPath(
                    QStringLiteral("w780"),
                    sample::imageCode(movie ? QStringLiteral("mb") : QStringLiteral("sb"), r.sampleIndex)));
            else if (!movie)
                backdrop = m_req.absoluteUrl(
                    copyPath(QStringLiteral("w780"), sample::imageCode(QStringLiteral("bn"), r.sampleIndex)));
        }
        out.append(QJsonObject{
            {QStringLiteral("id"), r.id},
            {QStringLiteral("content_type"), r.contentType},
            {QStringLiteral("title"), r.title},
            {QStringLiteral("release_year"), orNull(r.releaseYear)},
            {QStringLiteral("tmdb_id"), orNull(r.tmdbId)},
            {QStringLiteral("tmdb_rating"),
             r.tmdbRating.isNull() ? QJsonValue(QJsonValue::Null) : QJsonValue(r.tmdbRating.toDouble())},
            {QStringLiteral("poster_url"), textOrNull(poster)},
            {QStringLiteral("backdrop_url"), textOrNull(backdrop)},
            {QStringLiteral("category_name"), textOrNull(r.categoryName)},
            {QStringLiteral("ambiguity_status"), QStringLiteral("normal")},
            {QStringLiteral("source_count"), r.sourceCount},
            {QStringLiteral("first_seen_at"), spaceTime(r.firstSeenAt)},
            {QStringLiteral("progress_percent"),
             s.percent ? QJsonValue(*s.percent) : QJsonValue(QJsonValue::Null)},
            {QStringLiteral("completed_at"),
             s.completedAt ? QJsonValue(spaceTime(*s.completedAt)) : QJsonValue(QJsonValue::Null)},
            {QStringLiteral("is_watched"), s.watched},
            {QStringLiteral("is_favorite"), favs.contains(r.id)},
        });
    }
    return out;
}

// Taking the first element relies on itemsJson returning exactly one object for one row. It still
// runs the list's queries, so use itemsJson for several titles.
QJsonObject CatalogView::itemJson(const ItemRow &row) const
{
    return itemsJson({row}).first().toObject();
}

namespace {
// readSource reads these by number, so keep both in step. Places 0 to 9 come from the source "s",
// 10 to 16 from the joined progress "p", and the latter are all NULL for a source the profile has
// not played.
const QString sourceColumns = QStringLiteral(
    "s.id, s.item_id, s.position, s.raw_title, s.group_title, s.stream_path, s.season_number, "
    "s.episode_number, s.is_active, s.first_seen_at, p.id, p.position_seconds, "
    "p.duration_seconds, p.progress_percent, p.completed_at, p.completed_by, p.last_played_at");

// The progress fields remain variants: NULL means not played, which differs from a position of 0.
SourceRow readSource(const QSqlQuery &q)
{
    SourceRow r;
    r.id = q.value(0).toLongLong();
    r.itemId = q.value(1).toLongLong();
    r.position = q.value(2).toInt();
    r.rawTitle = q.value(3).toString();
    r.groupTitle = q.value(4).toString();
    r.streamPath = q.value(5).toString();
    r.season = q.value(6);
    r.episode = q.value(7);
    r.active = q.value(8).toInt() != 0;
    r.firstSeenAt = q.value(9).toLongLong();
    r.progressId = q.value(10);
    r.positionSeconds = q.value(11);
    r.durationSeconds = q.value(12);
    r.progressPercent = q.value(13);
    r.completedAt = q.value(14);
    r.completedBy = q.value(15);
    r.lastPlayedAt = q.value(16);
    return r;
}
} // namespace

// Lists a title's entries by position, inactive ones included, unlike states. The bindings follow
// the order of the placeholders: profile for the join, then account and title. Another account's
// title gives an empty list.
QList<SourceRow> CatalogView::sources(qint64 itemId) const
{
    QSqlQuery q = m_db.exec(
        QStringLiteral("SELECT %1 FROM catalog_sources s LEFT JOIN playback_progress p ON "
                       "p.source_id = s.id AND p.profile_id = ? WHERE s.account_id = ? AND "
                       "s.item_id = ? ORDER BY s.position")
            .arg(sourceColumns),
        {m_profile, m_account, itemId});
    QList<SourceRow> out;
    while (q.next())
        out.append(readSource(q));
    return out;
}

// The account condition makes another account's source id look like an unknown one, giving
// nullopt.
std::optional<SourceRow> CatalogView::source(qint64 sourceId) const
{
    QSqlQuery q = m_db.exec(
        QStringLiteral("SELECT %1 FROM catalog_sources s LEFT JOIN playback_progress p ON "
                       "p.source_id = s.id AND p.profile_id = ? WHERE s.account_id = ? AND "
                       "s.id = ?")
            .arg(sourceColumns),
        {m_profile, m_account, sourceId});
    if (!q.next())
        return std::nullopt;
    return readSource(q);
}

// Starts from an object with the full set of keys, the details set to null, and then overwrites
// what applies, so clients find the same keys for each content type. The item must be the title
// that owns the source, since its type and sample index select the details. Here is_watched speaks
// of this one source, not of the whole title as in itemsJson.
QJsonObject CatalogView::sourceJson(const ItemRow &item, const SourceRow &s, bool enriched) const
{
    QJsonObject o{
        {QStringLiteral("id"), s.id},
        {QStringLiteral("item_id"), s.itemId},
        {QStringLiteral("raw_title"), s.rawTitle},
        {QStringLiteral("group_title"), textOrNull(s.groupTitle)},
        {QStringLiteral("logo_url"), QJsonValue(QJsonValue::Null)},
        // The player opens this address as it stands, so it is always full.
        {QStringLiteral("stream_url"), m_req.absoluteUrl(s.streamPath)},
        {QStringLiteral("season_number"), orNull(s.season)},
        {QStringLiteral("episode_number"), orNull(s.episode)},
        {QStringLiteral("episode_title"), QJsonValue(QJsonValue::Null)},
        {QStringLiteral("thumbnail_url"), QJsonValue(QJsonValue::Null)},
        {QStringLiteral("thumbnail_source"), QJsonValue(QJsonValue::Null)},
        {QStringLiteral("overview"), QJsonValue(QJsonValue::Null)},
        {QStringLiteral("air_date"), QJsonValue(QJsonValue::Null)},
        {QStringLiteral("runtime"), QJsonValue(QJsonValue::Null)},
        {QStringLiteral("tmdb_episode_id"), QJsonValue(QJsonValue::Null)},
        {QStringLiteral("tmdb_rating"), QJsonValue(QJsonValue::Null)},
        {QStringLiteral("position_seconds"), orNull(s.positionSeconds)},
        {QStringLiteral("duration_seconds"), orNull(s.durationSeconds)},
        {QStringLiteral("progress_percent"),
         s.progressPercent.isNull() ? QJsonValue(QJsonValue::Null)
                                    : QJsonValue(s.progressPercent.toDouble())},
        {QStringLiteral("completed_at"), timeOrNull(s.completedAt)},
        {QStringLiteral("last_played_at"), timeOrNull(s.lastPlayedAt)},
        {QStringLiteral("is_watched"), !s.completedAt.isNull()},
        {QStringLiteral("is_active"), s.active},
        {QStringLiteral("first_seen_at"), spaceTime(s.firstSeenAt)},
    };
    if (item.contentType == QLatin1String("live")) {
        o.insert(QStringLiteral("logo_url"),
                 copyPath(QStringLiteral("w185"), sample::imageCode(QStringLiteral("lg"), item.sampleIndex)));
    } else if (item.contentType == QLatin1String("movie")) {
        // Without enrichment the runtime stays null; title-level details of a movie are not
        // repeated on its sources.
        if (enriched)
            o.insert(QStringLiteral("runtime"), sample::movie(item.sampleIndex).runtime);
    } else if (enriched && !s.season.isNull() && !s.episode.isNull()) {
        const int season = s.season.toInt();
        const int number = s.episode.toInt();
        const sample::Episode e = sample::episode(item.sampleIndex, season, number);
        o.insert(QStringLiteral("episode_title"), e.title);
        o.insert(QStringLiteral("overview"), e.overview);
        o.insert(QStringLiteral("air_date"), e.airDate);
        o.insert(QStringLiteral("runtime"), e.runtime);
        o.insert(QStringLiteral("tmdb_episode_id"), e.tmdbEpisodeId);
        o.insert(QStringLiteral("tmdb_rating"), e.rating);
        // Address and origin are set together, so an episode without a thumbnail has null in both.
        if (e.hasThumbnail) {
            o.insert(QStringLiteral("thumbnail_url"),
                     copyPath(QStringLiteral("w300"),
                              sample::imageCode(QStringLiteral("ep"), item.sampleIndex, season, number)));
            o.insert(QStringLiteral("thumbnail_source"), QStringLiteral("tmdb"));
        }
    }
    return o;
}

// Reads one progress row by id, limited to the profile. The caller is expected to hold an id that
// exists, so no match is treated as a server error and not as "not found".
QJsonObject CatalogView::progressJson(qint64 progressId) const
{
    QSqlQuery q = m_db.exec(
        QStringLiteral("SELECT id, account_id, profile_id, item_id, source_id, position_seconds, "
                       "duration_seconds, progress_percent, completed_at, completed_by, "
                       "last_played_at FROM playback_progress WHERE id = ? AND profile_id = ?"),
        {progressId, m_profile});
    if (!q.next())
        throw RequestError(500, QStringLiteral("Erro interno do servidor."));
    QJsonObject o{
        {QStringLiteral("id"), q.value(0).toLongLong()},
        {QStringLiteral("account_id"), q.value(1).toLongLong()},
        {QStringLiteral("profile_id"), q.value(2).toLongLong()},
        {QStringLiteral("item_id"), q.value(3).toLongLong()},
        {QStringLiteral("source_id"), q.value(4).toLongLong()},
        {QStringLiteral("position_seconds"), q.value(5).toLongLong()},
        {QStringLiteral("duration_seconds"), q.value(6).toLongLong()},
        {QStringLiteral("progress_percent"), q.value(7).toDouble()},
        {QStringLiteral("completed_at"), timeOrNull(q.value(8))},
        {QStringLiteral("last_played_at"), spaceTime(q.value(10).toLongLong())},
    };
    // Unlike completed_at, this key is left out altogether when there is no value.
    if (!q.value(9).isNull())
        o.insert(QStringLiteral("completed_by"), q.value(9).toString());
    return o;
}

} // namespace telvora::standin::catalog
