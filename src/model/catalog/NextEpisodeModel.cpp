/*
 * Parses the next-episode answer: the item and source objects are both required and go to their
 * own parsers, while the label and title are read as plain text with a fallback.
 */
#include "model/catalog/NextEpisodeModel.h"

#include "model/JsonReader.h"

namespace telvora {

NextEpisodeModel NextEpisodeModel::fromJson(const QJsonObject &json)
{
    const JsonReader r(json, QStringLiteral("NextEpisodeModel"));
    NextEpisodeModel m;
    m.item = CatalogItemModel::fromJson(r.requiredObject(QStringLiteral("item")));
    m.source = CatalogSourceModel::fromJson(r.requiredObject(QStringLiteral("source")));
    m.label = r.stringOr(QStringLiteral("label"));
    m.title = r.stringOr(QStringLiteral("title"));
    return m;
}

} // namespace telvora
