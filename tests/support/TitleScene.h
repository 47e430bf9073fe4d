#pragma once

#include "support/HomeScene.h"

#include "controller/title/CatalogDetailScreenController.h"
#include "service/catalog/CatalogService.h"
#include "support/TaskRunner.h"

#include <QQuickItem>

#include <optional>

namespace telvora::test {

// Demo catalog ids of the titles the title page is looked at with.
namespace title_seed {
inline constexpr qint64 movieWithThreeGroups = 3; // "O Ultimo Guardiao em Chamas"
inline constexpr qint64 showcaseSeries = 301;     // "Cronicas do Norte": two groups, extras
inline constexpr qint64 channel = 361;
} // namespace title_seed

// The catalog item of a title as the home lists it, read from the stand-in.
inline std::optional<CatalogItemModel> catalogItemOf(const AuthSessionModel &session, qint64 itemId)
{
    CatalogService service;
    std::optional<CatalogItemModel> item;
    try {
        item = runTask(service.detail(session.accessToken, itemId)).item;
    } catch (const std::exception &error) {
        qWarning("no detail of %lld: %s", qlonglong(itemId), error.what());
    }
    return item;
}

// The title page on top of the navigator, and its controller.
inline QQuickItem *topTitlePage(const HomeScene &scene)
{
    Navigator *nav = scene.navigator();
    NavigatorRoute *top = nav ? nav->currentRoute() : nullptr;
    QQuickItem *item = top ? top->item() : nullptr;
    return item && item->objectName() == QLatin1String("catalogDetailView") ? item : nullptr;
}
inline CatalogDetailScreenController *topTitleController(const HomeScene &scene)
{
    QQuickItem *page = topTitlePage(scene);
    return page ? page->findChild<CatalogDetailScreenController *>() : nullptr;
}

} // namespace telvora::test
