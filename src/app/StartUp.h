#pragma once

#include <chrono>
#include <functional>

class QQuickWindow;

namespace telvora {

namespace platform {
class BackdropEffectService;
class WindowService;
} // namespace platform

// Whole start-up of the program: toolkit, media library, window, application.
// Returns the process exit code: non-zero when libmpv cannot be loaded (the
// reason is on the diagnostic output, and no window has been created) or the
// root screen does not load.
int runApplication(int argc, char *argv[]);

// Prepares the window before its first frame: installs `window` as the
// process's window service, asks for the backdrop effect (a failure is
// ignored), applies the start-up window options and shows and focuses the
// window. Both services must outlive the window's use.
void _configureWindowsShell(platform::WindowService &window, platform::BackdropEffectService &backdrop);

// Runs `build` (the application object's) once the shown window has drawn a
// first frame of its own in the page colour, before anything is loaded, or
// after `limit` when no frame comes (a window that is never exposed). Loading
// and first drawing the root screen takes a second or more, which the window
// would otherwise spend black. The window's own colour (the start-up
// options' transparent one, which the root screen covers) is given back once
// `build` has run. Everything it starts ends with `window`.
void _buildAfterStartUpFrame(QQuickWindow &window, std::function<void()> build,
                             std::chrono::milliseconds limit = std::chrono::milliseconds(1000));

} // namespace telvora
