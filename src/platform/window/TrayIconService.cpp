#include "platform/window/TrayIconService.h"

#include "platform/window/QtTrayIconService.h"

#include <QCoreApplication>

namespace telvora::platform {

namespace {

QPointer<TrayIconService> &installed()
{
    static QPointer<TrayIconService> service;
    return service;
}

} // namespace

TrayIconService::~TrayIconService() = default;

TrayIconService *TrayIconService::instance()
{
    if (TrayIconService *s = installed())
        return s;
    // Owned by the application object so it goes before the toolkit does.
    static QPointer<TrayIconService> qtService;
    if (!qtService)
        qtService = new QtTrayIconService(QCoreApplication::instance());
    return qtService;
}

void TrayIconService::setInstance(TrayIconService *service)
{
    installed() = service;
}

} // namespace telvora::platform
