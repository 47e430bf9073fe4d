#include "view/WindowFrameWait.h"

#include "core/Clock.h"
#include "core/Completion.h"

namespace telvora {

void WindowFrameWait::setWindow(QQuickWindow *window)
{
    if (m_window == window)
        return;
    m_window = window;
    Q_EMIT windowChanged();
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
