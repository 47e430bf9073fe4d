#include "view/WindowFrameWait.h"

#include "core/Clock.h"
#include "core/Completion.h"

namespace telvora {

void WindowFrameWait::setWindow(QQuickWindow *window)
{
    if (m_window == window)
        return;
    m_window = window;
    _relayFrames();
    Q_EMIT windowChanged();
}

void WindowFrameWait::setReportsFrames(bool reports)
{
    if (m_reportsFrames == reports)
        return;
    m_reportsFrames = reports;
    _relayFrames();
    Q_EMIT reportsFramesChanged();
}

void WindowFrameWait::_relayFrames()
{
    QObject::disconnect(m_frameRelay);
    // Queued to this object: a report still on its way when this object goes
    // is dropped with it, and one that arrives after reporting was turned off
    // is not passed on.
    if (m_window && m_reportsFrames)
        m_frameRelay = connect(
            m_window, &QQuickWindow::frameSwapped, this,
            [this] {
                if (m_reportsFrames)
                    Q_EMIT frameSwapped();
            },
            Qt::QueuedConnection);
}

QCoro::Task<> WindowFrameWait::frameFinished(QObject *owner)
{
    // Ends on the window's next finished frame, on the cap, or when the owner
    // or this wait goes. Everything it connects lives in `scope`.
    Completion done;
    auto *scope = new QObject(owner);
    QPointer<QObject> scopeAlive(scope);
    QObject::connect(this, &QObject::destroyed, scope, [done]() mutable { done.complete(); });
    const bool drawing = m_window && m_window->isExposed();
    if (drawing) {
        QObject::connect(m_window, &QQuickWindow::frameSwapped, scope, [done]() mutable { done.complete(); });
        m_window->update();
    }
    ClockTimer *cap = Clock::instance().createTimer(scope);
    cap->setSingleShot(true);
    QObject::connect(cap, &ClockTimer::timeout, scope, [done]() mutable { done.complete(); });
    QObject::connect(scope, &QObject::destroyed, [done]() mutable { done.complete(); });
    cap->start(drawing ? capMs : 0);
    co_await done;
    if (scopeAlive)
        scopeAlive->deleteLater();
}

} // namespace telvora
