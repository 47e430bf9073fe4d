#pragma once

#include "catalog/SampleCatalog.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

class QSqlQuery;

namespace telvora::standin {

class Database;
class Request;

namespace catalog {

// Times as the gateway writes them: "YYYY-MM-DD HH:MM:SS" (UTC) for catalog
// rows and "YYYY-MM-DDTHH:MM:SS" for import jobs; both forms are accepted by
// the client.
QString spaceTime(qint64 secs);
QString isoTime(qint64 secs);
QJsonValue timeOrNull(const QVariant &secs, bool iso = false);

// "/imagens/<size>/<code>.png" (the server's own copy) and
// "/t/p/<size>/<code>.jpg" (the TMDB-like original) for an image code.
QString copyPath(const QString &size, const QString &code);
QString tmdbPath(const QString &size, const QString &code);

// Tables of the per-account catalog and the per-profile activity.
void createSchema(Database &db);

bool hasCatalog(Database &db, qint64 accountId);
// How much of the sample catalog an account holds: the first `movies` movies
// with every series and channel, the posters with their roles (late, never)
// or every one there from the start.
struct CatalogShape {
    int movies = sample::movieCount;
    bool everyPoster = false;
};
// Materialises the sample catalog for one account (items and playlist
// entries, new ids). Does nothing when the account already has one.
void seedAccountCatalog(Database &db, qint64 accountId, const CatalogShape &shape = {});
// Some progress, history and favorites for every profile of a seeded account
// so that the home's rows are not empty on the first visit.
void seedProfileActivity(Database &db, qint64 accountId);
// The showcase titles' progress (sample::showcaseSeries, showcaseMovie) for
// every profile of a seeded account. The sample accounts get it after every
// one of them has its catalog and activity, so that the rows seeded before it
// keep their ids.
void seedShowcaseActivity(Database &db, qint64 accountId);

// The finished onboarding import (some weeks ago) that a seeded account's
// catalog came from, with its counts.
void recordSeededImport(Database &db, qint64 accountId);
// The interrupted first import of the recovery account ("recuperacao"):
// failed while importing, recoverable, and a resume of it finishes.
void recordInterruptedImport(Database &db, qint64 accountId);

// Number of playlist entries that an import of the sample catalog reads.
int sampleEntryCount();

// One catalog_items row.
struct ItemRow {
    qint64 id = 0;
    QString contentType;
    int sampleIndex = 0;
    QString title;
    QVariant releaseYear;
    QVariant tmdbId;
    QVariant tmdbRating;
    QString categoryName;
    qint64 firstSeenAt = 0;
    bool hasPoster = false;
    int sourceCount = 0;
};
// The columns readItem() reads, for "SELECT <itemColumns> FROM catalog_items i".
extern const QString itemColumns;

// One catalog_sources row joined with the caller's progress.
struct SourceRow {
    qint64 id = 0;
    qint64 itemId = 0;
    int position = 0;
    QString rawTitle;
    QString groupTitle;
    QString streamPath;
    QVariant season;
    QVariant episode;
    bool active = true;
    qint64 firstSeenAt = 0;
    // progress of the calling profile
    QVariant progressId;
    QVariant positionSeconds;
    QVariant durationSeconds;
    QVariant progressPercent;
    QVariant completedAt;
    QVariant completedBy;
    QVariant lastPlayedAt;
};

// A profile's view of the catalog: what one gateway call reads and answers.
// Valid during one handler call.
class CatalogView
{
public:
    CatalogView(Database &db, const Request &req, qint64 accountId, qint64 profileId);

    qint64 accountId() const { return m_account; }
    qint64 profileId() const { return m_profile; }

    // Rows of these ids that belong to the account, in the given order.
    QList<ItemRow> items(const QList<qint64> &ids) const;
    std::optional<ItemRow> item(qint64 id) const;
    // The account's items for sample indices of one type, keyed by index.
    QHash<int, ItemRow> itemsBySample(const QString &contentType, const QList<int> &indices) const;

    // CatalogItemModel objects with the profile's favorite and progress state.
    QJsonArray itemsJson(const QList<ItemRow> &rows) const;
    QJsonObject itemJson(const ItemRow &row) const;

    QList<SourceRow> sources(qint64 itemId) const;
    std::optional<SourceRow> source(qint64 sourceId) const;
    QJsonObject sourceJson(const ItemRow &item, const SourceRow &source, bool enriched) const;

    // The stored progress row as PlaybackProgressModel's answer object.
    QJsonObject progressJson(qint64 progressId) const;

    bool isFavorite(qint64 itemId) const;

private:
    struct ItemState {
        std::optional<double> percent;
        std::optional<qint64> completedAt;
        bool watched = false;
    };
    QHash<qint64, ItemState> states(const QList<ItemRow> &rows) const;
    QSet<qint64> favorites(const QList<qint64> &ids) const;

    Database &m_db;
    const Request &m_req;
    qint64 m_account;
    qint64 m_profile;
};

ItemRow readItem(const QSqlQuery &q, int first = 0);

// "?, ?, ?" for `count` bindings (never any caller text).
QString placeholders(qsizetype count);

// A LIKE pattern (with ESCAPE '\\') that finds `word` anywhere in a text.
QString likePattern(const QString &word);
// The folded words of a search text (at most 8), each to be found in the
// title key for a match.
QStringList searchWords(const QString &query);

} // namespace catalog
} // namespace telvora::standin
