/*
 * Parses a progress record, checking that its five ids are present before reading the position,
 * duration and completion data.
 */
#include "model/catalog/PlaybackProgressModel.h"

#include "model/JsonReader.h"

namespace telvora {

PlaybackProgressModel PlaybackProgressModel::fromJson(const QJsonObject &json)
{
    const JsonReader r(json, QStringLiteral("PlaybackProgressModel"));
    for (const char *key : {"id", "account_id", "profile_id", "item_id", "source_id"})
        r.requiredInt(QString::fromLatin1(key));
    r.optionalString(QStringLiteral("completed_by"));

    PlaybackProgressModel m;
    // Missing numbers become 0, unlike in CatalogSourceModel, where they stay unset, so an absent
    // position looks the same as the start.
    m.positionSeconds = r.intOr(QStringLiteral("position_seconds"), 0);
    m.durationSeconds = r.intOr(QStringLiteral("duration_seconds"), 0);
    m.progressPercent = r.doubleOr(QStringLiteral("progress_percent"), 0);
    m.completedAt = r.optionalString(QStringLiteral("completed_at"));
    m.lastPlayedAt = r.stringOr(QStringLiteral("last_played_at"));
    return m;
}

} // namespace telvora
