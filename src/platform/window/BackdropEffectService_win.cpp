/*
 * Passes backdrop requests for one window to the DWM helpers, once initialize() has found desktop
 * composition available.
 */
#include "platform/window/BackdropEffectService.h"

#include "platform/window/DwmBackdrop_win.h"

#include <QPointer>
#include <QWindow>

namespace telvora::platform {

namespace {

class DwmBackdropEffectService final : public BackdropEffectService
{
public:
    explicit DwmBackdropEffectService(QWindow *window)
        : m_window(window)
    {
    }
    bool initialize() override
    {
        m_ready = m_window && win::dwmAvailable();
        return m_ready;
    }
    bool setEffect(int effect, const QColor &tint, bool dark) override
    {
        // The window may have been destroyed since initialize() succeeded, so the pointer is
        // tested again.
        if (!m_ready || !m_window)
            return false;
        // winId() creates the native window when it does not exist yet.
        return win::applyDwmBackdrop(static_cast<std::uintptr_t>(m_window->winId()), effect, tint.red(),
                                     tint.green(), tint.blue(), tint.alpha(), dark);
    }

private:
    QPointer<QWindow> m_window;
    // Result of the last initialize(); while false, setEffect() returns before winId() could
    // create a native window.
    bool m_ready = false;
};

} // namespace

std::unique_ptr<BackdropEffectService> createBackdropEffectService(QWindow *window)
{
    return std::make_unique<DwmBackdropEffectService>(window);
}

} // namespace telvora::platform
