/*
 * Reads one category leniently: a missing name becomes empty and a missing total becomes 0, but
 * mistyped values throw.
 */
#include "model/catalog/CatalogCategoryModel.h"

#include "model/JsonReader.h"

namespace telvora {

CatalogCategoryModel CatalogCategoryModel::fromJson(const QJsonObject &json)
{
    const JsonReader r(json, QStringLiteral("CatalogCategoryModel"));
    CatalogCategoryModel m;
    m.name = r.stringOr(QStringLiteral("name"));
    m.total = r.intOr(QStringLiteral("total"), 0);
    return m;
}

} // namespace telvora
