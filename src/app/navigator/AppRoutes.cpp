#include "app/navigator/AppRoutes.h"

#include "model/catalog/CatalogDetailResult.h"

namespace telvora {

QUrl AppRoutes::screen(const char *path)
{
    return QUrl(QStringLiteral("qrc:/Telvora/") + QLatin1String(path));
}

QVariant AppRoutes::catalogDetailResult(bool isFavorite)
{
    return QVariant::fromValue(CatalogDetailResult{isFavorite});
}

} // namespace telvora
