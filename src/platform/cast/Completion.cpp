#include "platform/cast/Completion.h"

#include "app/Clock.h"

#include <QCoreApplication>
#include <QPointer>

#include <utility>

namespace telvora::cast {

Completion::Completion()
    : m_state(std::make_shared<State>())
{
}

void Completion::complete()
{
    if (m_state->done)
        return;
    m_state->done = true;
    if (!m_state->waiter)
        return; // nobody waits yet: await_ready() will see `done`
    // Posted to the application object, which outlives every waiter, so the
    // resumption is neither lost with a dying sender nor run inside it.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [state = m_state] {
            if (auto waiter = std::exchange(state->waiter, {}))
                waiter.resume();
        },
        Qt::QueuedConnection);
}

QCoro::Task<bool> sleepFor(QObject *owner, std::chrono::milliseconds duration)
{
    if (!owner)
        co_return false;
    QPointer<QObject> guard(owner);
    Completion done;
    bool fired = false;
    // A holder under the owner: the owner's destruction takes the timer with it
    // and ends the wait through `destroyed`.
    QPointer<QObject> holder = new QObject(owner);
    ClockTimer *timer = Clock::instance().createTimer(holder);
    timer->setSingleShot(true);
    QObject::connect(timer, &ClockTimer::timeout, holder, [&fired, done]() mutable {
        fired = true;
        done.complete();
    });
    QObject::connect(holder, &QObject::destroyed, [done]() mutable { done.complete(); });
    timer->start(int(duration.count()));
    co_await done;
    delete holder.data();
    co_return fired && guard;
}

} // namespace telvora::cast
