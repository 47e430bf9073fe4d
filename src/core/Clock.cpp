/*
 * Supplies real time and timers through a replaceable Clock, and builds an awaitable delay on top
 * of it. delay() asks the installed clock for a timer and ties both the timer's timeout and its
 * destruction to one Completion, whose first result wins.
 */
#include "core/Clock.h"

#include <QElapsedTimer>
#include <QTimer>

#include "core/Completion.h"

namespace telvora {

ClockTimer::~ClockTimer() = default;
Clock::~Clock() = default;

namespace {

class RealTimer final : public ClockTimer
{
public:
    explicit RealTimer(QObject *parent)
        : ClockTimer(parent)
        , m_timer(this)
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            // A single-shot timer stops before the signal goes out, so slots see it inactive and
            // can start it again without that restart being cancelled afterwards.
            if (isSingleShot())
                m_timer.stop();
            Q_EMIT timeout();
        });
    }
    void start(int msec) override { m_timer.start(msec); }
    void stop() override { m_timer.stop(); }
    bool isActive() const override { return m_timer.isActive(); }
    int interval() const override { return m_timer.interval(); }

private:
    QTimer m_timer;
};

class RealClock final : public Clock
{
public:
    RealClock() { m_elapsed.start(); }
    QDateTime now() const override { return QDateTime::currentDateTime(); }
    qint64 elapsedMs() const override { return m_elapsed.elapsed(); }
    ClockTimer *createTimer(QObject *parent) override { return new RealTimer(parent); }

private:
    QElapsedTimer m_elapsed;
};

Clock *&installed()
{
    static Clock *clock = nullptr;
    return clock;
}

} // namespace

Clock &Clock::instance()
{
    // Built on the first call, even with another clock installed; elapsedMs() of the real clock
    // counts from then.
    static RealClock real;
    Clock *c = installed();
    return c ? *c : real;
}

void Clock::setInstance(Clock *clock)
{
    installed() = clock;
}

QCoro::Task<bool> delay(QObject *owner, int msec)
{
    if (!owner)
        co_return false;
    Completion done;
    ClockTimer *timer = Clock::instance().createTimer(owner);
    timer->setSingleShot(true);
    // Completing with true comes first, so the false sent later by the timer's own destruction is
    // ignored. The deletion is deferred because the timer is still emitting its signal here.
    QObject::connect(timer, &ClockTimer::timeout, timer, [done, timer]() mutable {
        done.complete(true);
        timer->deleteLater();
    });
    // No context object: this must still run when the owner, and with it the
    // timer, is destroyed before the delay is over.
    QObject::connect(timer, &QObject::destroyed, [done]() mutable { done.complete(false); });
    timer->start(msec);
    const bool fired = co_await done;
    co_return fired;
}

} // namespace telvora
