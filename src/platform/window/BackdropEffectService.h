#pragma once

#include <QColor>

#include <memory>

class QWindow;

namespace telvora::platform {

// A visual effect behind the window's transparent areas (a system backdrop
// material on Windows). Best effort: where the platform has none, both calls
// fail harmlessly and the window is drawn without it.
class BackdropEffectService
{
public:
    virtual ~BackdropEffectService();

    // Prepares the effect for the window. False when unavailable.
    virtual bool initialize() = 0;
    // Applies effect number `effect` with a tint and the dark flag. Only after
    // initialize() succeeded; false when it could not be applied. The system
    // materials of Windows take no tint: a tint with alpha below 255 only lets
    // the material show through the window's transparent background.
    virtual bool setEffect(int effect, const QColor &tint, bool dark) = 0;
};

// The effect the window asks for at start-up: the system's main-window
// backdrop material.
constexpr int windowBackdropEffect = 5;

// The platform's service for `window` (not owned; must outlive the service).
std::unique_ptr<BackdropEffectService> createBackdropEffectService(QWindow *window);

} // namespace telvora::platform
