/*
 * Builds a catalog source from a JSON object and derives changed copies of it. fromJson reads the
 * fields through a JsonReader and leaves absent optional values unset instead of turning them into
 * zero. copyWith applies a CatalogSourcePatch to a copy, so the source it is called on does not
 * change.
 */
#include "model/catalog/CatalogSourceModel.h"

#include "model/ImageUrl.h"
#include "model/JsonReader.h"

namespace telvora {

CatalogSourceModel CatalogSourceModel::fromJson(const QJsonObject &json)
{
    const JsonReader r(json, QStringLiteral("CatalogSourceModel"));
    CatalogSourceModel m;
    // Both ids are required reads; the remaining fields fall back or stay unset.
    m.id = r.requiredInt(QStringLiteral("id"));
    m.itemId = r.requiredInt(QStringLiteral("item_id"));
    m.rawTitle = r.stringOr(QStringLiteral("raw_title"));
    m.groupTitle = r.optionalString(QStringLiteral("group_title"));
    m.logoUrl = absoluteUrl(r.optionalString(QStringLiteral("logo_url")));
    m.streamUrl = r.stringOr(QStringLiteral("stream_url"));
    m.seasonNumber = r.optionalInt(QStringLiteral("season_number"));
    m.episodeNumber = r.optionalInt(QStringLiteral("episode_number"));
    m.episodeTitle = r.optionalString(QStringLiteral("episode_title"));
    m.thumbnailUrl = absoluteUrl(r.optionalString(QStringLiteral("thumbnail_url")));
    m.thumbnailSource = r.optionalString(QStringLiteral("thumbnail_source"));
    m.overview = r.optionalString(QStringLiteral("overview"));
    m.airDate = r.optionalString(QStringLiteral("air_date"));
    m.runtime = r.optionalInt(QStringLiteral("runtime"));
    m.tmdbEpisodeId = r.optionalInt(QStringLiteral("tmdb_episode_id"));
    m.tmdbRating = r.optionalDouble(QStringLiteral("tmdb_rating"));
    m.positionSeconds = r.optionalInt(QStringLiteral("position_seconds"));
    m.durationSeconds = r.optionalInt(QStringLiteral("duration_seconds"));
    m.progressPercent = r.optionalDouble(QStringLiteral("progress_percent"));
    m.completedAt = r.optionalString(QStringLiteral("completed_at"));
    m.lastPlayedAt = r.optionalString(QStringLiteral("last_played_at"));
    m.isWatched = r.flag(QStringLiteral("is_watched"));
    m.isActive = r.flag(QStringLiteral("is_active"));
    m.firstSeenAt = r.optionalString(QStringLiteral("first_seen_at"));
    return m;
}

CatalogSourceModel CatalogSourceModel::copyWith(const CatalogSourcePatch &patch) const
{
    CatalogSourceModel m = *this;
    // Taken without a presence test, so a patch meant only to move the position must also carry
    // the current watched state, or its default false overwrites a true one.
    m.isWatched = patch.isWatched;
    // The test is for presence, not value: a patch holding 0 sets the progress to 0, while an
    // unset one leaves, say, 42.5 in place.
    if (patch.progressPercent)
        m.progressPercent = patch.progressPercent;
    if (patch.positionSeconds)
        m.positionSeconds = patch.positionSeconds;
    if (patch.durationSeconds)
        m.durationSeconds = patch.durationSeconds;
    if (patch.lastPlayedAt)
        m.lastPlayedAt = patch.lastPlayedAt;
    // Clearing needs its own flag because an unset completedAt already means no change.
    if (patch.clearCompletedAt)
        m.completedAt.reset();
    else if (patch.completedAt)
        m.completedAt = patch.completedAt;
    return m;
}

} // namespace telvora
