/*
 * Turns the backend's JSON answers about the Trakt link, the history import and the review into
 * value structs. Each fromJson wraps its object in a JsonReader that carries the struct's name,
 * then copies the keys that have a field and passes most of the others through a check without
 * keeping them. Larger answers are built by nesting: a page reads its items, an item its local and
 * candidate halves, and a start or process answer its job. No state is shared between the reads,
 * so they may run in any order.
 */
#include "model/trakt/TraktModels.h"

#include "core/AppConfig.h"
#include "core/SaturatingMath.h"
#include "model/JsonReader.h"

#include <QJsonArray>

#include <algorithm>

namespace telvora {

namespace {

// An object that may be missing or null (read as an empty object) but is an
// object when present.
QJsonObject objectOrEmpty(const JsonReader &r, const QString &key)
{
    return r.optionalObject(key).value_or(QJsonObject());
}

} // namespace

TraktConnectionModel TraktConnectionModel::fromJson(const QJsonObject &json)
{
    const JsonReader r(json, QStringLiteral("TraktConnectionModel"));
    TraktConnectionModel m;
    m.username = r.stringOr(QStringLiteral("username"));
    // The three times are checked and dropped; showing one means adding a field and reading it
    // here.
    r.checkTexts({"connected_at", "last_checked_at", "expires_at"});
    return m;
}

TraktStatusModel TraktStatusModel::fromJson(const QJsonObject &json)
{
    const JsonReader r(json, QStringLiteral("TraktStatusModel"));
    TraktStatusModel m;
    m.configured = r.flag(QStringLiteral("configured"));
    m.connected = r.flag(QStringLiteral("connected"));
    // The connection is taken whenever an object is sent, whatever `connected` says. The two can
    // therefore disagree, and a caller must test the optional itself before using it.
    if (const auto connection = r.optionalObject(QStringLiteral("connection")))
        m.connection = TraktConnectionModel::fromJson(*connection);
    r.checkTexts({"verification_url"});
    return m;
}

TraktDeviceAuthModel TraktDeviceAuthModel::fromJson(const QJsonObject &json)
{
    const JsonReader r(json, QStringLiteral("TraktDeviceAuthModel"));
    TraktDeviceAuthModel m;
    m.authId = r.intOr(QStringLiteral("auth_id"), 0);
    r.checkTexts({"username"});
    m.userCode = r.stringOr(QStringLiteral("user_code"));
    // value_or builds its argument first, so the configuration is consulted even when the answer
    // names a page.
    m.verificationUrl = r.optionalString(QStringLiteral("verification_url"))
                            .value_or(AppConfig::current().traktActivationUrl);
    r.checkNumbers({"expires_in", "interval_seconds"});
    return m;
}

TraktImportJobModel TraktImportJobModel::fromJson(const QJsonObject &json)
{
    const JsonReader r(json, QStringLiteral("TraktImportJobModel"));
    TraktImportJobModel m;
    r.checkNumbers({"id", "account_id", "profile_id"});
    // Kept exactly as sent. done() and failed() compare the whole text with case, so "Done" counts
    // as neither.
    m.status = r.stringOr(QStringLiteral("status"));
    m.totalReceived = r.intOr(QStringLiteral("total_received"), 0);
    m.matchedCount = r.intOr(QStringLiteral("matched_count"), 0);
    m.alreadyKnownCount = r.intOr(QStringLiteral("already_known_count"), 0);
    m.notFoundCount = r.intOr(QStringLiteral("not_found_count"), 0);
    m.errorMessage = r.optionalString(QStringLiteral("error_message"));
    r.checkTexts({"started_at", "finished_at", "created_at", "updated_at"});
    return m;
}

TraktImportStartModel TraktImportStartModel::fromJson(const QJsonObject &json)
{
    const JsonReader r(json, QStringLiteral("TraktImportStartModel"));
    TraktImportStartModel m;
    // A start answer without a job fails the read, unlike TraktImportProcessModel, which accepts
    // one.
    m.job = TraktImportJobModel::fromJson(r.requiredObject(QStringLiteral("job")));
    r.flag(QStringLiteral("worker_started"));
    return m;
}

TraktImportProcessModel TraktImportProcessModel::fromJson(const QJsonObject &json)
{
    const JsonReader r(json, QStringLiteral("TraktImportProcessModel"));
    TraktImportProcessModel m;
    // Taken from the raw object, not through the reader, so a job of another type leaves the field
    // none instead of failing the read. Once it is an object, its own fields are still read
    // strictly.
    const QJsonValue job = json.value(QStringLiteral("job"));
    if (job.isObject())
        m.job = TraktImportJobModel::fromJson(job.toObject());
    r.flag(QStringLiteral("processed"));
    return m;
}

TraktReconciliationLocalModel TraktReconciliationLocalModel::fromJson(const QJsonObject &json)
{
    const JsonReader r(json, QStringLiteral("TraktReconciliationLocalModel"));
    TraktReconciliationLocalModel m;
    r.checkNumbers({"history_id", "item_id", "source_id"});
    m.title = r.stringOr(QStringLiteral("title"));
    m.contentType = r.stringOr(QStringLiteral("content_type"));
    // The year, season and episode stay optional so that a number the server did not send can be
    // told from a real 0, such as season 0.
    m.releaseYear = r.optionalInt(QStringLiteral("release_year"));
    m.seasonNumber = r.optionalInt(QStringLiteral("season_number"));
    m.episodeNumber = r.optionalInt(QStringLiteral("episode_number"));
    r.checkTexts({"episode_title"});
    m.watchedAt = r.optionalString(QStringLiteral("watched_at"));
    m.origin = r.stringOr(QStringLiteral("origin"));
    return m;
}

TraktReconciliationCandidateModel TraktReconciliationCandidateModel::fromJson(const QJsonObject &json)
{
    const JsonReader r(json, QStringLiteral("TraktReconciliationCandidateModel"));
    TraktReconciliationCandidateModel m;
    r.checkTexts({"provider"});
    m.title = r.stringOr(QStringLiteral("title"));
    m.contentType = r.stringOr(QStringLiteral("content_type"));
    m.releaseYear = r.optionalInt(QStringLiteral("release_year"));
    m.tmdbId = r.optionalInt(QStringLiteral("tmdb_id"));
    m.imdbId = r.optionalString(QStringLiteral("imdb_id"));
    m.matchConfidence = r.stringOr(QStringLiteral("match_confidence"));
    return m;
}

TraktReconciliationItemModel TraktReconciliationItemModel::fromJson(const QJsonObject &json)
{
    const JsonReader r(json, QStringLiteral("TraktReconciliationItemModel"));
    TraktReconciliationItemModel m;
    m.id = r.intOr(QStringLiteral("id"), 0);
    // A missing half is read from an empty object, so the row is kept with fallback values. A
    // candidate filled this way is not of high confidence.
    m.local = TraktReconciliationLocalModel::fromJson(objectOrEmpty(r, QStringLiteral("local")));
    m.candidate = TraktReconciliationCandidateModel::fromJson(objectOrEmpty(r, QStringLiteral("candidate")));
    r.checkTexts({"status"});
    return m;
}

// Compares the number of places up to the end of this page with the total. Page 2 of 20 covers 40:
// a total of 41 gives true, a total of 40 gives false. The length of `items` plays no part.
bool TraktReconciliationPageModel::hasNext() const
{
    // A page built in code is not held to the read limits.
    return saturatingMul(page, pageSize) < total;
}

// False for an empty page; one matching item is enough.
bool TraktReconciliationPageModel::hasHighConfidence() const
{
    return std::any_of(items.cbegin(), items.cend(),
                       [](const TraktReconciliationItemModel &item) { return item.candidate.isHighConfidence(); });
}

TraktReconciliationPageModel TraktReconciliationPageModel::fromJson(const QJsonObject &json)
{
    const JsonReader r(json, QStringLiteral("TraktReconciliationPageModel"));
    TraktReconciliationPageModel m;
    // The limits apply before anything is stored: page 0 becomes 1 and a page size of 5000 becomes
    // 1000. The largest product hasNext() can then form from a read page is 1000000 * 1000 =
    // 1000000000, equal to maxTotal.
    m.page = std::clamp<qint64>(r.intOr(QStringLiteral("page"), 1), 1, maxPage);
    m.pageSize = std::clamp<qint64>(r.intOr(QStringLiteral("page_size"), 20), 1, maxPageSize);
    m.total = std::clamp<qint64>(r.intOr(QStringLiteral("total"), 0), 0, maxTotal);
    // Elements that are not objects are skipped, not refused.
    for (const QJsonValue &value : r.arrayOr(QStringLiteral("items"))) {
        // Only elements of the wrong kind are passed over; an object whose fields fail the read
        // throws and the whole page is lost with it. `total` is not lowered for skipped elements,
        // so paging still follows the server's count.
        if (value.isObject())
            m.items.append(TraktReconciliationItemModel::fromJson(value.toObject()));
    }
    return m;
}

TraktReconciliationSendPageResultModel TraktReconciliationSendPageResultModel::fromJson(const QJsonObject &json)
{
    const JsonReader r(json, QStringLiteral("TraktReconciliationSendPageResultModel"));
    TraktReconciliationSendPageResultModel m;
    // A missing count reads as 0, so an empty answer looks the same as a page where nothing was
    // sent and nothing failed.
    m.sent = r.intOr(QStringLiteral("sent"), 0);
    m.failed = r.intOr(QStringLiteral("failed"), 0);
    return m;
}

} // namespace telvora
