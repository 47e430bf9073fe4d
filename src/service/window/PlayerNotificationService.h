#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace telvora::platform {
class DesktopNotificationService;
}

namespace telvora {

// Registers the program with the desktop's notification service once per run
// (no notification is ever shown). Each player screen creates an instance and
// calls initialize(); only the first call of a run registers, and after one
// failure no later call tries again.
class PlayerNotificationService : public QObject
{
    Q_OBJECT
    QML_ELEMENT

public:
    // The outcome of the registration, shared by every instance of a run.
    struct Registration {
        bool ready = false;       // the set-up succeeded
        bool unavailable = false; // the set-up failed
    };

    explicit PlayerNotificationService(QObject *parent = nullptr);
    // Tests give their own platform service and outcome record (not owned).
    PlayerNotificationService(platform::DesktopNotificationService *platform, Registration *registration,
                              QObject *parent = nullptr);

    Q_INVOKABLE void initialize();

    // The process's record.
    static const Registration &processRegistration();

private:
    platform::DesktopNotificationService *m_platform;
    Registration *m_registration;
};

} // namespace telvora
