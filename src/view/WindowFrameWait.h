#pragma once

#include "core/FrameWait.h"

#include <QPointer>
#include <QQuickWindow>
#include <QtQml/qqmlregistration.h>

namespace telvora {

// The frame wait of a window: completes on the window's next swapped frame.
// A window that is not exposed draws no frame, so the wait is capped.
class WindowFrameWait : public FrameWait
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickWindow *window READ window WRITE setWindow NOTIFY windowChanged)

public:
    static constexpr int capMs = 250;

    using FrameWait::FrameWait;

    QQuickWindow *window() const { return m_window; }
    void setWindow(QQuickWindow *window);

    QCoro::Task<> frameFinished(QObject *owner) override;

Q_SIGNALS:
    void windowChanged();

private:
    QPointer<QQuickWindow> m_window;
};

} // namespace telvora
