#pragma once

#include "model/catalog/CatalogItemModel.h"

#include <QJsonObject>
#include <QList>

namespace telvora {

// The profile's favorites as the server groups them, each group in the
// server's order.
struct FavoriteGroupsModel {
    QList<CatalogItemModel> movies;
    QList<CatalogItemModel> series;
    QList<CatalogItemModel> tv;

    static FavoriteGroupsModel fromJson(const QJsonObject &json);

    bool operator==(const FavoriteGroupsModel &other) const = default;
};

} // namespace telvora
