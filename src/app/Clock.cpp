/*
 * Supplies the program's time: wall clock, monotonic elapsed count and timers, reached through
 * Clock::instance() so that another Clock can be put in place of the real one. The coroutine
 * delay() builds on such a timer and ends when the time has passed or its owner is gone.
 */
#include "app/Clock.h"

#include <QElapsedTimer>
#include <QTimer>

#include <QCoroSignal>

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
            // m_timer itself repeats, so a single shot is stopped here, before the signal goes
            // out: a handler then sees the timer inactive and may start it again.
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
    static RealClock real;
    Clock *c = installed();
    // While nothing is installed, at first or after setInstance(nullptr), the real clock answers.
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
    QPointer<QObject> guard(owner);
    // The waiter object lives under the owner, so the owner's destruction ends
    // the wait through `destroyed` instead of leaving the coroutine suspended.
    auto *waiter = new QObject(owner);
    ClockTimer *timer = Clock::instance().createTimer(waiter);
    timer->setSingleShot(true);
    bool fired = false;
    QObject::connect(timer, &ClockTimer::timeout, waiter, [&fired, waiter] {
        fired = true;
        waiter->deleteLater();
    });
    timer->start(msec);
    co_await qCoro(waiter, &QObject::destroyed);
    // If the owner dies after the timeout but before the deferred delete, fired is true and guard
    // is null, so the result is still false.
    co_return fired && guard;
}

} // namespace telvora
