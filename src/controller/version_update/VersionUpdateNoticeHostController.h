#pragma once

#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace telvora {

class ClockTimer;

// The optional-update notice over one home: 8 s after start() it shows the
// update panel when an optional update is known and has not been put off in
// this run; "Depois" puts it off for the rest of the run. Its timer ends
// with it, so a home left within 8 s never shows the notice. While `held`
// (the home shows a panel of its own, the import overlay) the notice is not
// shown: one that falls due meanwhile, or was showing, appears once the hold
// ends. Created by VersionUpdateOptionalNoticeHost.qml, one per home the
// session gate opens.
class VersionUpdateNoticeHostController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool visible READ visible NOTIFY visibleChanged)
    Q_PROPERTY(QVariant manifest READ manifest NOTIFY visibleChanged)
    Q_PROPERTY(bool held READ held WRITE setHeld NOTIFY heldChanged)

public:
    static constexpr int noticeDelayMs = 8000;

    explicit VersionUpdateNoticeHostController(QObject *parent = nullptr);

    bool visible() const { return m_visible; }
    QVariant manifest() const { return m_manifest; }
    bool held() const { return m_held; }
    void setHeld(bool held);

    // Starts the 8 s; later calls do nothing.
    Q_INVOKABLE void start();
    // "Depois": put off for the rest of the run, and hidden.
    Q_INVOKABLE void dismiss();

Q_SIGNALS:
    void visibleChanged();
    void heldChanged();

private:
    void _showIfDue();
    void _setVisible(bool visible);

    ClockTimer *m_timer = nullptr;
    bool m_due = false;
    bool m_held = false;
    bool m_visible = false;
    QVariant m_manifest;
};

} // namespace telvora
