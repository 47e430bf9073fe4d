#include "platform/window/DesktopNotificationService.h"

#include "platform/window/WindowLog.h"

namespace telvora::platform {

namespace {

// Freedesktop notifications carry the sender's name with each message, and
// without a shortcut Windows has nothing to register either; with nothing
// ever shown, remembering the name is all the registration there is.
class PlatformNotificationService final : public DesktopNotificationService
{
public:
    bool setup(const QString &appName, ShortcutPolicy) override
    {
        m_appName = appName;
        qCDebug(lcWindow) << "desktop notifications registered as" << appName;
        return true;
    }

private:
    QString m_appName;
};

DesktopNotificationService *&installed()
{
    static DesktopNotificationService *service = nullptr;
    return service;
}

} // namespace

DesktopNotificationService::~DesktopNotificationService() = default;

DesktopNotificationService &DesktopNotificationService::instance()
{
    static PlatformNotificationService platform;
    DesktopNotificationService *s = installed();
    return s ? *s : platform;
}

void DesktopNotificationService::setInstance(DesktopNotificationService *service)
{
    installed() = service;
}

} // namespace telvora::platform
