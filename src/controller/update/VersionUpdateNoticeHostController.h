#pragma once

#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace telvora {

class ClockTimer;

// The optional-update notice over one home: 8 s after start() it shows the
// update panel when an optional update is known and has not been put off in
// this run; "Depois" puts it off for the rest of the run. Its timer ends
// with it, so a home left within 8 s never shows the notice. Created by
// VersionUpdateOptionalNoticeHost.qml, one per home the session gate opens.
class VersionUpdateNoticeHostController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool visible READ visible NOTIFY visibleChanged)
    Q_PROPERTY(QVariant manifest READ manifest NOTIFY visibleChanged)

public:
    static constexpr int noticeDelayMs = 8000;

    explicit VersionUpdateNoticeHostController(QObject *parent = nullptr);

    bool visible() const { return m_visible; }
    QVariant manifest() const { return m_manifest; }

    // Starts the 8 s; later calls do nothing.
    Q_INVOKABLE void start();
    // "Depois": put off for the rest of the run, and hidden.
    Q_INVOKABLE void dismiss();

Q_SIGNALS:
    void visibleChanged();

private:
    void _showIfDue();

    ClockTimer *m_timer = nullptr;
    bool m_visible = false;
    QVariant m_manifest;
};

} // namespace telvora
