/*
 * Parses one entry of the trending banner, converts it to a catalog item and supplies the label
 * for its period. As in PopularItemModel, the entry's own id is required but not kept.
 */
#include "model/catalog/TrendingItemModel.h"

#include "model/ImageUrl.h"
#include "model/JsonReader.h"
#include "model/catalog/CatalogItemOfEntry.h"

namespace telvora {

TrendingItemModel TrendingItemModel::fromJson(const QJsonObject &json)
{
    const JsonReader r(json, QStringLiteral("TrendingItemModel"));
    r.requiredInt(QStringLiteral("id"));
    for (const char *key : {"overview", "tmdb_media_type", "fetched_at"})
        r.optionalString(QString::fromLatin1(key));
    r.optionalDouble(QStringLiteral("rank_order"));

    TrendingItemModel m;
    // An answer without a period counts as weekly, matching the field's own default.
    m.period = r.stringOr(QStringLiteral("period"), QStringLiteral("week"));
    m.itemId = r.requiredInt(QStringLiteral("item_id"));
    m.contentType = r.stringOr(QStringLiteral("content_type"));
    m.title = r.stringOr(QStringLiteral("title"));
    m.catalogTitle = r.stringOr(QStringLiteral("catalog_title"));
    m.tmdbId = r.intOr(QStringLiteral("tmdb_id"), 0);
    m.rating = r.optionalDouble(QStringLiteral("rating"));
    m.releaseYear = r.optionalInt(QStringLiteral("release_year"));
    m.posterUrl = absoluteUrl(r.optionalString(QStringLiteral("poster_url")));
    m.backdropUrl = absoluteUrl(r.optionalString(QStringLiteral("backdrop_url")));
    return m;
}

CatalogItemModel TrendingItemModel::toCatalogItem() const
{
    // Unlike PopularItemModel::toCatalogItem, this does not fall back to the TMDB title: an empty
    // catalogTitle is passed on empty.
    return catalogItemOfEntry(*this, catalogTitle);
}

QString TrendingItemModel::periodLabel() const
{
    // Only the exact text "day" selects the daily label; "Day", an empty text or an unknown value
    // gets the weekly one.
    return period == QLatin1String("day") ? QStringLiteral("TMDb tendencia do dia")
                                          : QStringLiteral("TMDb tendencia da semana");
}

} // namespace telvora
