/*
 * Parses the state of one import job and tells whether an origin name belongs to onboarding. The
 * job's own keys are read first, then the nested manual_reimport object through a second
 * JsonReader, and both end up side by side in one ImportJobModel.
 */
#include "model/import/ImportJobModel.h"

#include "model/JsonReader.h"

namespace telvora {

ImportJobModel ImportJobModel::fromJson(const QJsonObject &json)
{
    const JsonReader r(json, QStringLiteral("ImportJobModel"));
    // Must be present although the model does not keep it; the two loops below likewise discard
    // what they read.
    r.requiredInt(QStringLiteral("account_id"));
    for (const char *key :
         {"job_type", "file_path", "error_message", "started_at", "created_at", "failure_kind"})
        r.optionalString(QString::fromLatin1(key));
    for (const char *key : {"limit_rows", "read_count", "total_lines"})
        r.optionalDouble(QString::fromLatin1(key));

    ImportJobModel m;
    m.id = r.requiredInt(QStringLiteral("id"));
    m.originContext = r.stringOr(QStringLiteral("origin_context"), QString(originManualReimport));
    m.status = r.stringOr(QStringLiteral("status"));
    m.sourceUrl = r.optionalString(QStringLiteral("source_url"));
    m.importedCount = r.intOr(QStringLiteral("imported_count"), 0);
    m.movieCount = r.intOr(QStringLiteral("movie_count"), 0);
    m.seriesCount = r.intOr(QStringLiteral("series_count"), 0);
    m.liveCount = r.intOr(QStringLiteral("live_count"), 0);
    m.newMovieCount = r.intOr(QStringLiteral("new_movie_count"), 0);
    m.newSeriesCount = r.intOr(QStringLiteral("new_series_count"), 0);
    m.newLiveCount = r.intOr(QStringLiteral("new_live_count"), 0);
    m.estimatedItems = r.intOr(QStringLiteral("estimated_items"), 0);
    // Stays unset when absent, so a job without a queue place differs from one at position 0,
    // whereas the counts above fall back to 0.
    m.queuePosition = r.optionalInt(QStringLiteral("queue_position"));
    m.progressMessage = r.optionalString(QStringLiteral("progress_message"));
    m.finishedAt = r.optionalString(QStringLiteral("finished_at"));
    m.updatedAt = r.optionalString(QStringLiteral("updated_at"));
    m.recoverable = r.flag(QStringLiteral("recoverable"));

    // Without this object the reader works on an empty one, which yields allowed, 7 days and no
    // next date.
    const JsonReader manual(r.optionalObject(QStringLiteral("manual_reimport")).value_or(QJsonObject()),
                            QStringLiteral("ImportJobModel.manual_reimport"));
    // Allowed unless the server says false in so many words.
    const QJsonValue allowed = manual.object().value(QStringLiteral("allowed"));
    // Only a JSON boolean false forbids it: a missing key, null, 0 or the text "false" leaves it
    // true.
    m.manualReimportAllowed = !(allowed.isBool() && !allowed.toBool());
    m.intervalDays = manual.intOr(QStringLiteral("interval_days"), 7);
    m.nextAllowedAt = manual.optionalString(QStringLiteral("next_allowed_at"));
    manual.optionalDouble(QStringLiteral("remaining_seconds"));
    return m;
}

bool ImportJobModel::isOnboardingOrigin(const QString &origin)
{
    // The match is exact and case-sensitive, so a new onboarding origin has to be added here to
    // count as one.
    return origin == originOnboardingInitial || origin == originOnboardingRecovery
        || origin == originOnboardingAutoRecovery;
}

} // namespace telvora
