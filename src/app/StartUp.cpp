#include "app/StartUp.h"

#include "app/PlayerApp.h"
#include "platform/MediaLibrary.h"
#include "platform/window/BackdropEffectService.h"
#include "platform/window/QtWindowService.h"

#include <QApplication>
#include <QLoggingCategory>
#include <QQuickView>

#include <memory>

Q_DECLARE_LOGGING_CATEGORY(lcApp)

namespace telvora {

void _configureWindowsShell(platform::WindowService &window, platform::BackdropEffectService &backdrop)
{
    platform::WindowService::setInstance(&window);

    if (backdrop.initialize())
        backdrop.setEffect(platform::windowBackdropEffect, QColor(0, 0, 0, 0), true);

    window.readyToShow(platform::WindowOptions{}, [&window] {
        window.show();
        window.focus();
    });
    qCDebug(lcApp) << "window prepared";
}

int runApplication(int argc, char *argv[])
{
    // Widgets only for the tray icon's menu; the window is Qt Quick.
    QApplication app(argc, argv);

    if (!platform::MediaLibrary::initialize())
        return 1;

    auto view = std::make_unique<QQuickView>();
    platform::QtWindowService window(view.get());
    std::unique_ptr<platform::BackdropEffectService> backdrop = platform::createBackdropEffectService(
        view.get());
    _configureWindowsShell(window, *backdrop);

    PlayerApp playerApp(view.get(), &window);
    int code = 1;
    if (playerApp.build())
        code = app.exec();

    // The engine goes first: its QML singletons point at the services here.
    view.reset();
    platform::WindowService::setInstance(nullptr);
    return code;
}

} // namespace telvora
