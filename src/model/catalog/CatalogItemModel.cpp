/*
 * Parses a catalog title and makes patched copies of it. Only the identifier is required; other
 * missing fields get a default or stay empty, and image addresses pass through absoluteUrl on the
 * way in.
 */
#include "model/catalog/CatalogItemModel.h"

#include "model/ImageUrl.h"
#include "model/JsonReader.h"

namespace telvora {

CatalogItemModel CatalogItemModel::fromJson(const QJsonObject &json)
{
    const JsonReader r(json, QStringLiteral("CatalogItemModel"));
    CatalogItemModel m;
    m.id = r.requiredInt(QStringLiteral("id"));
    m.contentType = r.stringOr(QStringLiteral("content_type"));
    m.title = r.stringOr(QStringLiteral("title"));
    m.releaseYear = r.optionalInt(QStringLiteral("release_year"));
    m.tmdbId = r.optionalInt(QStringLiteral("tmdb_id"));
    m.tmdbRating = r.optionalDouble(QStringLiteral("tmdb_rating"));
    m.posterUrl = absoluteUrl(r.optionalString(QStringLiteral("poster_url")));
    m.backdropUrl = absoluteUrl(r.optionalString(QStringLiteral("backdrop_url")));
    m.categoryName = r.optionalString(QStringLiteral("category_name"));
    // Same default as the field itself, so a title without the key equals one built in code.
    m.ambiguityStatus = r.stringOr(QStringLiteral("ambiguity_status"), QStringLiteral("normal"));
    m.sourceCount = r.intOr(QStringLiteral("source_count"), 0);
    m.firstSeenAt = r.optionalString(QStringLiteral("first_seen_at"));
    m.progressPercent = r.optionalDouble(QStringLiteral("progress_percent"));
    m.completedAt = r.optionalString(QStringLiteral("completed_at"));
    m.isWatched = r.flag(QStringLiteral("is_watched"));
    m.isFavorite = r.flag(QStringLiteral("is_favorite"));
    return m;
}

// An empty patch member means keep, so a patch can set isFavorite to false but cannot clear
// posterUrl or progressPercent.
CatalogItemModel CatalogItemModel::copyWith(const CatalogItemPatch &patch) const
{
    CatalogItemModel m = *this;
    if (patch.isFavorite)
        m.isFavorite = *patch.isFavorite;
    if (patch.isWatched)
        m.isWatched = *patch.isWatched;
    if (patch.posterUrl)
        m.posterUrl = patch.posterUrl;
    if (patch.progressPercent)
        m.progressPercent = patch.progressPercent;
    return m;
}

} // namespace telvora
