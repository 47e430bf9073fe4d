#pragma once

#include "app/AppTheme.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

class QQmlEngine;
class QQuickView;

namespace telvora::platform {
class WindowService;
}

namespace telvora {

// The application object: applies the theme and the application settings,
// places the root screen (the update gate over the session gate) in the
// window, and once per run, after the first frame, shows, maximises and
// focuses the window in three steps 500 ms apart.
//
// Lives on the UI thread for as long as the window; the window sequence
// belongs to the window service and survives a rebuilt application object.
class PlayerApp : public QObject
{
    Q_OBJECT

public:
    static constexpr int windowStepDelayMs = 500;

    // `view` is the program's window (not owned), `window` its service.
    PlayerApp(QQuickView *view, platform::WindowService *window, QObject *parent = nullptr);

    // Registers the window sequence (first time in the run only), applies the
    // theme and loads the root screen. False when the root screen failed to
    // load; the errors are in the log.
    bool build();

    // Where the root screen is; the module's QML lives under qrc:/Telvora/.
    static QUrl rootUrl();
    // Makes the module Telvora importable in `engine` (its qmldir is in the
    // resources; Qt 6.4 does not search them by default). Call it before
    // loading anything.
    static void prepareEngine(QQmlEngine &engine);
    // Style, palette, font, locale and names of the application. Needs the
    // application object; call it before the first QML engine loads controls.
    // Once per process: later calls do nothing.
    static void applyApplicationTheme();

    // True once the window sequence has been registered in this run.
    static bool windowSequenceScheduled();

private:
    void _maximizeAfterFirstFrame();

    QPointer<QQuickView> m_view;
    QPointer<platform::WindowService> m_window;
};

} // namespace telvora
