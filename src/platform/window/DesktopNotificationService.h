#pragma once

#include <QString>

namespace telvora::platform {

// Registration of the program with the desktop's notification service. The
// program shows no notification; it only registers, once per run.
class DesktopNotificationService
{
public:
    // What the registration may do about a start-menu shortcut, which some
    // desktops need before they deliver notifications: `ignore` creates none.
    enum class ShortcutPolicy { ignore, requireCreate };

    virtual ~DesktopNotificationService();

    // Registers under `appName`. False when the desktop refused it.
    virtual bool setup(const QString &appName, ShortcutPolicy policy) = 0;

    // The installed service, else the platform's.
    static DesktopNotificationService &instance();
    // Installs another service (not owned); nullptr restores the platform's.
    static void setInstance(DesktopNotificationService *service);
};

} // namespace telvora::platform
