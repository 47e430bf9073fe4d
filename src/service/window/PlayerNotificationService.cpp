/*
 * Asks the platform's notification service for set-up and notes the result as one of two flags.
 * Instances built without a record of their own share one static record, so the outcome outlasts
 * the screens that create them. An instance given a record reads and writes only that one.
 */
#include "service/window/PlayerNotificationService.h"

#include "platform/window/DesktopNotificationService.h"

namespace telvora {

namespace {

PlayerNotificationService::Registration &processRecord()
{
    static PlayerNotificationService::Registration record;
    return record;
}

} // namespace

PlayerNotificationService::PlayerNotificationService(QObject *parent)
    : PlayerNotificationService(nullptr, nullptr, parent)
{
}

PlayerNotificationService::PlayerNotificationService(platform::DesktopNotificationService *platform,
                                                     Registration *registration, QObject *parent)
    : QObject(parent)
    , m_platform(platform)
    , m_registration(registration ? registration : &processRecord())
{
}

void PlayerNotificationService::initialize()
{
    // Either flag ends the call before the platform service is looked up: after a failed set-up,
    // unavailable is true and a second initialize() returns here.
    if (m_registration->ready || m_registration->unavailable)
        return;
    platform::DesktopNotificationService &service = m_platform
        ? *m_platform
        : platform::DesktopNotificationService::instance();
    const bool ok = service.setup(QStringLiteral("Telvora 2.0"),
                                  platform::DesktopNotificationService::ShortcutPolicy::ignore);
    if (ok)
        m_registration->ready = true;
    else
        m_registration->unavailable = true;
}

const PlayerNotificationService::Registration &PlayerNotificationService::processRegistration()
{
    return processRecord();
}

} // namespace telvora
