/*
 * Unpacks a page result from a QVariant, demanding the exact type because value() would otherwise
 * yield a default result that reads as not a favorite.
 */
#include "model/catalog/CatalogDetailResult.h"

namespace telvora {

std::optional<CatalogDetailResult> CatalogDetailResult::fromVariant(const QVariant &value)
{
    if (value.metaType() != QMetaType::fromType<CatalogDetailResult>())
        return std::nullopt;
    return value.value<CatalogDetailResult>();
}

} // namespace telvora
