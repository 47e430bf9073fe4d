#pragma once

#include "core/FrameWait.h"

#include <QPointer>
#include <QQuickWindow>
#include <QtQml/qqmlregistration.h>

namespace telvora {

// The frame wait of a window: completes on the window's next swapped frame.
// A window that is not exposed draws no frame, so the wait is capped.
//
// While `reportsFrames` is on it also reports each swapped frame on the UI
// thread (frameSwapped). Screens use this instead of a QML handler on the
// window: the window emits its frame signals from the render thread, and once
// any QML handler has been attached to it, each of those signals posts a
// proxy object to the UI thread, which is never freed if the window has gone
// when it arrives.
class WindowFrameWait : public FrameWait
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickWindow *window READ window WRITE setWindow NOTIFY windowChanged)
    Q_PROPERTY(bool reportsFrames READ reportsFrames WRITE setReportsFrames NOTIFY reportsFramesChanged)

public:
    static constexpr int capMs = 250;

    using FrameWait::FrameWait;

    QQuickWindow *window() const { return m_window; }
    void setWindow(QQuickWindow *window);
    bool reportsFrames() const { return m_reportsFrames; }
    void setReportsFrames(bool reports);

    QCoro::Task<> frameFinished(QObject *owner) override;

Q_SIGNALS:
    void windowChanged();
    void reportsFramesChanged();
    void frameSwapped();

private:
    void _relayFrames();

    QPointer<QQuickWindow> m_window;
    bool m_reportsFrames = false;
    QMetaObject::Connection m_frameRelay;
};

} // namespace telvora
