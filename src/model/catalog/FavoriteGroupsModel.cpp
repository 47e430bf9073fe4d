/*
 * Parses the favorites answer by turning each of its three lists into catalog items with the same
 * CatalogItemModel parser, so an item has the same form whichever group holds it.
 */
#include "model/catalog/FavoriteGroupsModel.h"

#include "model/JsonReader.h"

namespace telvora {

FavoriteGroupsModel FavoriteGroupsModel::fromJson(const QJsonObject &json)
{
    const JsonReader r(json, QStringLiteral("FavoriteGroupsModel"));
    FavoriteGroupsModel m;
    m.movies = r.objectList<CatalogItemModel>(QStringLiteral("movies"), &CatalogItemModel::fromJson);
    m.series = r.objectList<CatalogItemModel>(QStringLiteral("series"), &CatalogItemModel::fromJson);
    m.tv = r.objectList<CatalogItemModel>(QStringLiteral("tv"), &CatalogItemModel::fromJson);
    return m;
}

} // namespace telvora
