#include "app/StartUp.h"

#include "app/AppTheme.h"
#include "app/PlayerApp.h"
#include "core/Clock.h"
#include "core/ExitWork.h"
#include "platform/HeapArenas.h"
#include "platform/media/MediaLibrary.h"
#include "platform/window/BackdropEffectService.h"
#include "platform/window/QtWindowService.h"

#include <QApplication>
#include <QLoggingCategory>
#include <QPointer>
#include <QQuickView>
#include <QQuickWindow>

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

void _buildAfterStartUpFrame(QQuickWindow &window, std::function<void()> build,
                             std::chrono::milliseconds limit)
{
    const QColor windowColor = window.color();
    window.setColor(AppTheme().pageBackground);
    // The frame signal comes from the render thread: relayed to the UI thread
    // through `once`, which also ends the wait for whichever comes second.
    QPointer<QObject> once = new QObject(&window);
    QPointer<QQuickWindow> target(&window);
    auto done = std::make_shared<bool>(false);
    const auto run = [once, target, done, windowColor, build = std::move(build)] {
        if (*done || !once)
            return;
        *done = true;
        once->deleteLater();
        build();
        if (target)
            target->setColor(windowColor);
    };
    QObject::connect(&window, &QQuickWindow::frameSwapped, once, run, Qt::QueuedConnection);
    ClockTimer *timer = Clock::instance().createTimer(once);
    timer->setSingleShot(true);
    QObject::connect(timer, &ClockTimer::timeout, once, run);
    timer->start(int(limit.count()));
    window.update();
}

namespace {

// How long the program's end waits for work still running (a player's last
// progress save).
constexpr std::chrono::milliseconds exitWorkLimit{2000};

} // namespace

int runApplication(int argc, char *argv[])
{
    // Before any thread starts, the toolkit's own included: a thread takes
    // its heap arena when it first allocates.
    platform::limitHeapArenas();
    // Widgets only for the tray icon's menu; the window is Qt Quick.
    QApplication app(argc, argv);

    // Straight after the toolkit, which sets the process's locale: this also
    // sets the numeric locale libmpv needs, once, before any player exists.
    if (!platform::MediaLibrary::initialize())
        return 1;
    // libmpv draws the video through OpenGL, so Qt Quick renders with it too
    // (on Windows Qt would pick Direct3D).
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);

    auto view = std::make_unique<QQuickView>();
    platform::QtWindowService window(view.get());
    std::unique_ptr<platform::BackdropEffectService> backdrop = platform::createBackdropEffectService(
        view.get());
    _configureWindowsShell(window, *backdrop);

    PlayerApp playerApp(view.get(), &window);
    _buildAfterStartUpFrame(*view, [&playerApp] {
        if (!playerApp.build())
            QCoreApplication::exit(1);
    });
    const int code = app.exec();

    // The engine goes first: its QML singletons point at the services here.
    // A player still open goes with it and starts its last progress save,
    // which the exit waits for, a little.
    view.reset();
    ExitWork::waitForPending(exitWorkLimit);
    platform::WindowService::setInstance(nullptr);
    return code;
}

} // namespace telvora
