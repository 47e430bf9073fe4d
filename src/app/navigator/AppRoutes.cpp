/*
 * Turns paths under the program's QML resources into screen URLs and packs what a route completes
 * with into a QVariant, so that QML code can pass typed results to a route's opener.
 */
#include "app/navigator/AppRoutes.h"

#include "core/Clock.h"
#include "model/catalog/CatalogDetailResult.h"
#include "model/player/PlayerResult.h"

namespace telvora {

QUrl AppRoutes::screen(const char *path)
{
    return QUrl(QStringLiteral("qrc:/Telvora/") + QLatin1String(path));
}

QVariant AppRoutes::catalogDetailResult(bool isFavorite)
{
    return QVariant::fromValue(CatalogDetailResult{isFavorite});
}

QVariant AppRoutes::playerResult()
{
    return QVariant::fromValue(PlayerResult{});
}

QVariant AppRoutes::playerResult(qint64 positionSeconds, qint64 durationSeconds, bool completed)
{
    const QString now = Clock::instance().now().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss"));
    PlaybackProgressModel progress;
    progress.positionSeconds = positionSeconds;
    progress.durationSeconds = durationSeconds;
    // 30 of 120 seconds gives 25.0; a completed title counts as 100 whatever its position, and a
    // duration of zero or less gives 0 instead of a division by it.
    progress.progressPercent = completed ? 100.0
        : durationSeconds > 0            ? 100.0 * double(positionSeconds) / double(durationSeconds)
                                         : 0.0;
    if (completed)
        progress.completedAt = now;
    progress.lastPlayedAt = now;
    return QVariant::fromValue(PlayerResult{progress});
}

} // namespace telvora
