#pragma once

#include <cstdint>

// Qt-free so the cross compiler can check it.
namespace telvora::platform::win {

// Sets the window's system backdrop (`effect` as BackdropEffectService numbers
// it), its dark mode and, where the system supports it, extends the frame
// over the client area so the backdrop shows through transparent pixels.
// `hwnd` is the native window handle. False when the system refused it
// (backdrops need Windows 11).
bool applyDwmBackdrop(std::uintptr_t hwnd, int effect, std::uint8_t red, std::uint8_t green,
                      std::uint8_t blue, std::uint8_t alpha, bool dark);

// True when the system's desktop composition is available.
bool dwmAvailable();

} // namespace telvora::platform::win
