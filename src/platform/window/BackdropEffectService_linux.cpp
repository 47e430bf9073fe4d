/*
 * Supplies a backdrop service whose two calls both report failure, so callers draw the window
 * without an effect; the factory ignores its window.
 */
#include "platform/window/BackdropEffectService.h"

#include "platform/window/WindowLog.h"

namespace telvora::platform {

namespace {

// Desktop compositors here offer no backdrop material to applications.
class NoBackdropEffectService final : public BackdropEffectService
{
public:
    bool initialize() override
    {
        // Static, so the line is logged once per process, however many services are created.
        static bool said = false;
        if (!said) {
            said = true;
            qCInfo(lcWindow) << "no window backdrop effect on this platform";
        }
        return false;
    }
    bool setEffect(int, const QColor &, bool) override { return false; }
};

} // namespace

std::unique_ptr<BackdropEffectService> createBackdropEffectService(QWindow *)
{
    return std::make_unique<NoBackdropEffectService>();
}

} // namespace telvora::platform
