/*
 * Turns requests from the player screen into calls on a window service. Each operation first gets
 * its target from window(), which prefers a window given at construction and otherwise asks for
 * the process's instance. QML reaches the one shared object through create(), and C++ code through
 * shared().
 */
#include "service/window/WindowsPlayerShellService.h"

#include "platform/window/WindowService.h"

#include <QJSEngine>

namespace telvora {

WindowsPlayerShellService::WindowsPlayerShellService(platform::WindowService *window, QObject *parent)
    : QObject(parent)
    , m_window(window)
    , m_fixedWindow(window != nullptr)
{
}

platform::WindowService &WindowsPlayerShellService::window() const
{
    // A given window that has gone leaves the harmless fallback, never a
    // dangling reference.
    if (m_fixedWindow)
        return m_window ? *m_window : *platform::WindowService::instance();
    return *platform::WindowService::instance();
}

void WindowsPlayerShellService::resetPlaybackWindow()
{
    platform::WindowService &w = window();
    w.setPreventClose(false);
    w.setFullScreen(false);
    w.setAlwaysOnTop(false);
    w.setSkipTaskbar(false);
    w.setResizable(true);
}

void WindowsPlayerShellService::clearTransientWindowState()
{
    platform::WindowService &w = window();
    w.setPreventClose(false);
    w.setAlwaysOnTop(false);
    w.setSkipTaskbar(false);
    w.setResizable(true);
}

bool WindowsPlayerShellService::toggleMaximize()
{
    return window().toggleMaximize();
}

void WindowsPlayerShellService::exitFullscreen()
{
    platform::WindowService &w = window();
    if (w.isFullScreen())
        w.setFullScreen(false);
}

void WindowsPlayerShellService::toggleFullscreen(bool currentFullscreen)
{
    // The caller's flag decides: true asks for a normal window, false for full screen. A flag that
    // is out of step asks for the state the window already has.
    window().setFullScreen(!currentFullscreen);
}

WindowsPlayerShellService *WindowsPlayerShellService::shared()
{
    // Stateless and never destroyed: it only forwards to the window service.
    static auto *service = new WindowsPlayerShellService;
    return service;
}

WindowsPlayerShellService *WindowsPlayerShellService::create(QQmlEngine *, QJSEngine *)
{
    WindowsPlayerShellService *s = shared();
    // Without this the QML engine would own the object and delete it on its own destruction,
    // leaving the static pointer in shared() dangling.
    QJSEngine::setObjectOwnership(s, QJSEngine::CppOwnership);
    return s;
}

} // namespace telvora
