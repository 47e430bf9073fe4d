// The window backdrop asked for a window handle it cannot use: the call
// fails and nothing else happens.
#include "Check.h"

#include "platform/window/DwmBackdrop_win.h"

#include <windows.h>

#include <cstdint>
#include <string>

using telvora::platform::win::applyDwmBackdrop;

namespace {

// Every effect number, with and without transparency (which also extends the
// frame) and in both modes.
void refusedForEveryRequest(std::uintptr_t handle, const std::string &what)
{
    for (int effect = 0; effect <= 7; ++effect) {
        for (std::uint8_t alpha : {std::uint8_t(0), std::uint8_t(255)}) {
            for (bool dark : {true, false}) {
                const std::string label = what + ", effect " + std::to_string(effect) + ", alpha "
                    + std::to_string(alpha) + (dark ? ", dark" : ", light");
                CHECK_AT(!applyDwmBackdrop(handle, effect, 0, 0, 0, alpha, dark), label);
            }
        }
    }
}

} // namespace

int main()
{
    refusedForEveryRequest(0, "no handle");

    // A message-only window needs no display; once destroyed, its handle is
    // what a backdrop request for a closed window would carry.
    HWND window = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    if (CHECK(window != nullptr)) {
        CHECK(DestroyWindow(window));
        refusedForEveryRequest(reinterpret_cast<std::uintptr_t>(window), "destroyed window");
    }
    return wintest::finish("tst_dwm_backdrop");
}
