/*
 * Parses one shelf of popular titles with its entries, and turns an entry into a catalog item.
 * PopularSectionModel::fromJson runs the refresh and entry parsers; toCatalogItem hands an entry
 * to catalogItemOfEntry, the helper TrendingItemModel also uses. Several keys are read only to
 * check them.
 */
#include "model/catalog/PopularSectionModel.h"

#include "model/ImageUrl.h"
#include "model/JsonReader.h"
#include "model/catalog/CatalogItemOfEntry.h"

namespace telvora {

PopularRefreshModel PopularRefreshModel::fromJson(const QJsonObject &json)
{
    const JsonReader r(json, QStringLiteral("PopularRefreshModel"));
    for (const char *key : {"last_checked_at", "last_success_at", "status", "error_message"})
        r.optionalString(QString::fromLatin1(key));
    r.optionalDouble(QStringLiteral("matched_count"));
    // The type has no fields, so there is nothing to fill and its values compare equal.
    return {};
}

PopularItemModel PopularItemModel::fromJson(const QJsonObject &json)
{
    const JsonReader r(json, QStringLiteral("PopularItemModel"));
    // The entry's own id must be present but is not kept; it is a different key from item_id,
    // which is.
    r.requiredInt(QStringLiteral("id"));
    for (const char *key : {"shelf_key", "tmdb_media_type", "fetched_at"})
        r.optionalString(QString::fromLatin1(key));

    PopularItemModel m;
    m.itemId = r.requiredInt(QStringLiteral("item_id"));
    m.contentType = r.stringOr(QStringLiteral("content_type"));
    m.title = r.stringOr(QStringLiteral("title"));
    m.catalogTitle = r.stringOr(QStringLiteral("catalog_title"));
    m.overview = r.optionalString(QStringLiteral("overview"));
    // A missing id becomes 0, while rating and releaseYear stay unset and reach QML as undefined.
    m.tmdbId = r.intOr(QStringLiteral("tmdb_id"), 0);
    m.rating = r.optionalDouble(QStringLiteral("rating"));
    m.releaseYear = r.optionalInt(QStringLiteral("release_year"));
    m.posterUrl = absoluteUrl(r.optionalString(QStringLiteral("poster_url")));
    m.backdropUrl = absoluteUrl(r.optionalString(QStringLiteral("backdrop_url")));
    m.rankOrder = r.intOr(QStringLiteral("rank_order"), 0);
    return m;
}

CatalogItemModel PopularItemModel::toCatalogItem() const
{
    // displayTitle falls back to TMDB's title, so an entry with an empty catalogTitle is still
    // passed on with that name.
    return catalogItemOfEntry(*this, displayTitle());
}

PopularSectionModel PopularSectionModel::fromJson(const QJsonObject &json)
{
    const JsonReader r(json, QStringLiteral("PopularSectionModel"));
    r.optionalString(QStringLiteral("key"));
    // Only an object is a refresh record; any other value carries nothing.
    const QJsonValue refresh = r.object().value(QStringLiteral("refresh"));
    // The returned value is dropped; the call matters only for its type checks.
    if (refresh.isObject())
        PopularRefreshModel::fromJson(refresh.toObject());

    PopularSectionModel m;
    m.title = r.stringOr(QStringLiteral("title"));
    m.subtitle = r.stringOr(QStringLiteral("subtitle"));
    m.icon = r.stringOr(QStringLiteral("icon"));
    // The entries are not sorted by rankOrder here.
    m.items = r.objectList<PopularItemModel>(QStringLiteral("items"), &PopularItemModel::fromJson);
    return m;
}

} // namespace telvora
