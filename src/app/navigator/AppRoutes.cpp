#include "app/navigator/AppRoutes.h"

namespace telvora {

QUrl AppRoutes::screen(const char *path)
{
    return QUrl(QStringLiteral("qrc:/Telvora/") + QLatin1String(path));
}

} // namespace telvora
