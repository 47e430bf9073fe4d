#pragma once

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace telvora::platform {
class WindowService;
}

namespace telvora {

// Puts the program's window into the state playback needs and toggles
// maximise and full screen for the player screen. Holds no state; one shared
// instance (QML singleton `WindowsPlayerShellService`). Each operation runs
// its window-service calls in order, on the UI thread.
class WindowsPlayerShellService : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    // `window` null: the process's window service, looked up at each call.
    explicit WindowsPlayerShellService(platform::WindowService *window = nullptr, QObject *parent = nullptr);

    // When a player screen opens: a window that does not block closing, is
    // not on top, shows in the taskbar, can be resized and is not full screen.
    Q_INVOKABLE void resetPlaybackWindow();
    // When a player screen goes: the same flags, but full screen stays as is.
    Q_INVOKABLE void clearTransientWindowState();
    // Restores a maximised window, else maximises it. True when maximised now.
    Q_INVOKABLE bool toggleMaximize();
    // Leaves full screen, only when the window is in it.
    Q_INVOKABLE void exitFullscreen();
    // Sets full screen to the opposite of `currentFullscreen` (the screen's
    // own flag; the window is not asked).
    Q_INVOKABLE void toggleFullscreen(bool currentFullscreen);

    static WindowsPlayerShellService *shared();
    static WindowsPlayerShellService *create(QQmlEngine *qmlEngine, QJSEngine *jsEngine);

private:
    platform::WindowService &window() const;

    QPointer<platform::WindowService> m_window;
    bool m_fixedWindow = false;
};

} // namespace telvora
