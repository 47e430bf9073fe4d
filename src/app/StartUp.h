#pragma once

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

} // namespace telvora
