#pragma once

#include "core/TaskScope.h"
#include "model/update/VersionUpdateModels.h"
#include "service/update/VersionUpdateService.h"

#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace telvora {

// The root update gate's logic: runs the run's version check once, stores
// its result in VersionUpdateState (also when the gate has gone meanwhile),
// and says what the gate shows: the waiting card while checking, its child
// (the session gate) when the program may go on, the blocking page with the
// update panel when an update is required. VersionUpdateGate.qml builds the
// child only once the status is Ready, so the session gate never exists
// while checking or when the update is required. Owned by its view.
class VersionUpdateGateController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(Status status READ status NOTIFY statusChanged)
    Q_PROPERTY(QVariant manifest READ manifestValue NOTIFY statusChanged)
    Q_PROPERTY(QString cardTitle READ cardTitle NOTIFY statusChanged)
    Q_PROPERTY(QString cardMessage READ cardMessage NOTIFY statusChanged)
    Q_PROPERTY(bool cardBusy READ cardBusy NOTIFY statusChanged)

public:
    // checking, ready, critical (QML reaches only capitalised values).
    enum class Status { Checking, Ready, Critical };
    Q_ENUM(Status)

    explicit VersionUpdateGateController(QObject *parent = nullptr);
    ~VersionUpdateGateController() override;

    Status status() const { return m_status; }
    const std::optional<VersionUpdateResult> &result() const { return m_result; }
    QVariant manifestValue() const;
    QString cardTitle() const;
    QString cardMessage() const;
    bool cardBusy() const { return m_status == Status::Checking; }

    // Starts the check; later calls do nothing.
    Q_INVOKABLE void start();

    // Limits of the checks that gates start from now on. For tests.
    static void setCheckLimits(const ManifestLimits &limits);

Q_SIGNALS:
    void statusChanged();

private:
    QCoro::Task<> _checkUpdate();

    bool m_started = false;
    Status m_status = Status::Checking;
    std::optional<VersionUpdateResult> m_result;
    TaskScope m_tasks;
};

} // namespace telvora
