#include "platform/window/DwmBackdrop_win.h"

#include <windows.h>

#include <dwmapi.h>

namespace telvora::platform::win {

namespace {

// Attribute numbers of newer SDKs, spelled out for older headers.
constexpr DWORD useImmersiveDarkMode = 20; // DWMWA_USE_IMMERSIVE_DARK_MODE
constexpr DWORD systemBackdropType = 38;   // DWMWA_SYSTEMBACKDROP_TYPE

// DWM_SYSTEMBACKDROP_TYPE values.
constexpr int backdropNone = 1;
constexpr int backdropMainWindow = 2;      // Mica
constexpr int backdropTransientWindow = 3; // Acrylic
constexpr int backdropTabbedWindow = 4;    // Mica Alt

int backdropFor(int effect)
{
    switch (effect) {
    case 0:
    case 1: return backdropNone;
    case 4: return backdropTransientWindow;
    case 6: return backdropTabbedWindow;
    default: return backdropMainWindow;
    }
}

} // namespace

bool dwmAvailable()
{
    BOOL enabled = FALSE;
    return SUCCEEDED(DwmIsCompositionEnabled(&enabled)) && enabled;
}

bool applyDwmBackdrop(std::uintptr_t hwnd, int effect, std::uint8_t, std::uint8_t, std::uint8_t,
                      std::uint8_t alpha, bool dark)
{
    HWND window = reinterpret_cast<HWND>(hwnd);
    // A handle of a window that is gone, or never was one, is refused here:
    // not every system's composition manager rejects it.
    if (!window || !IsWindow(window))
        return false;
    const BOOL darkMode = dark ? TRUE : FALSE;
    // Dark mode is older than backdrops; its failure alone is not fatal.
    DwmSetWindowAttribute(window, useImmersiveDarkMode, &darkMode, sizeof darkMode);
    if (alpha < 255) {
        // The backdrop shows through the window only where the frame covers
        // the client area.
        const MARGINS margins{-1, -1, -1, -1};
        DwmExtendFrameIntoClientArea(window, &margins);
    }
    const int type = backdropFor(effect);
    return SUCCEEDED(DwmSetWindowAttribute(window, systemBackdropType, &type, sizeof type));
}

} // namespace telvora::platform::win
