/*
 * Converts the parts of a title's detail into values QML can read: lists become QVariantList,
 * seasons become maps, and absent optionals become an empty text, an invalid QVariant or a
 * default.
 */
#include "controller/catalog/CatalogDetailPayload.h"

#include <QVariantMap>

namespace telvora {

namespace {

template<typename T>
QVariantList variantList(const QList<T> &values)
{
    QVariantList list;
    list.reserve(values.size());
    for (const T &value : values)
        list.append(QVariant::fromValue(value));
    return list;
}

} // namespace

QVariant CatalogDetailPayload::contentValue() const
{
    return detail.detail ? QVariant::fromValue(*detail.detail) : QVariant();
}

QVariantList CatalogDetailPayload::contributorList() const
{
    return variantList(detail.contributors);
}

QVariantList CatalogDetailPayload::sourceList() const
{
    return variantList(detail.sources);
}

QVariantList CatalogDetailPayload::seasonList() const
{
    QVariantList list;
    for (const SeasonDetailModel &season : detail.seasons) {
        // The keys are the names QML reads, so renaming one breaks its bindings without a compile
        // error.
        list.append(QVariantMap{
            {QStringLiteral("seasonNumber"), season.seasonNumber},
            {QStringLiteral("name"), season.name.value_or(QString())},
            {QStringLiteral("posterUrl"), season.posterUrl.value_or(QString())},
            {QStringLiteral("episodes"), variantList(season.episodes)},
        });
    }
    return list;
}

qint64 CatalogDetailPayload::onDemandRetrySeconds() const
{
    // Without enrichment data the number comes from a default-constructed model, so the default is
    // kept in one place.
    return detail.onDemand ? detail.onDemand->retrySeconds : OnDemandEnrichmentModel().retrySeconds;
}

QVariantList CatalogDetailPayload::similarList() const
{
    return variantList(similar);
}

} // namespace telvora
