/*
 * Keeps time as a millisecond count that advance() moves from one due timer to the next. Timers
 * store their due moment against that count when started; the clock holds them by weak pointers,
 * so a timer destroyed by its owner drops out of the search.
 */
#include "support/FakeClock.h"

#include <QCoreApplication>

namespace telvora::test {

class FakeTimer final : public ClockTimer
{
public:
    FakeTimer(FakeClock *clock, QObject *parent)
        : ClockTimer(parent)
        , m_clock(clock)
    {
    }
    void start(int msec) override
    {
        m_interval = msec;
        m_due = m_clock->m_nowMs + msec;
        m_active = true;
        ++m_clock->m_starts;
    }
    void stop() override { m_active = false; }
    bool isActive() const override { return m_active; }
    int interval() const override { return m_interval; }

    qint64 due() const { return m_due; }
    void fire()
    {
        // State is settled before the signal, so a slot may start the timer again. A repeating
        // timer steps from its due moment, by at least 1 ms: a zero interval would otherwise keep
        // advance() looping for ever.
        if (isSingleShot())
            m_active = false;
        else
            m_due += qMax(1, m_interval);
        Q_EMIT timeout();
    }

private:
    FakeClock *m_clock;
    int m_interval = 0;
    qint64 m_due = 0;
    bool m_active = false;
};

FakeClock::FakeClock()
    : m_wallStart(QDateTime::fromString(QStringLiteral("2026-01-15T12:00:00"), Qt::ISODate))
{
    Clock::setInstance(this);
}

FakeClock::~FakeClock()
{
    Clock::setInstance(nullptr);
}

QDateTime FakeClock::now() const
{
    return m_wallStart.addMSecs(m_nowMs);
}

void FakeClock::setNow(const QDateTime &wallClock)
{
    m_wallStart = wallClock.addMSecs(-m_nowMs);
}

ClockTimer *FakeClock::createTimer(QObject *parent)
{
    auto *t = new FakeTimer(this, parent);
    m_timers.append(t);
    return t;
}

int FakeClock::activeTimers() const
{
    int n = 0;
    for (const auto &t : m_timers)
        n += (t && t->isActive()) ? 1 : 0;
    return n;
}

void FakeClock::advance(qint64 msec)
{
    const qint64 target = m_nowMs + msec;
    for (;;) {
        QCoreApplication::processEvents();
        FakeTimer *next = nullptr;
        for (const auto &p : m_timers) {
            auto *t = static_cast<FakeTimer *>(p.data());
            // On equal due moments the timer created first wins. The search runs again after each
            // firing, so advance(100) with a 40 ms repeating timer just started fires at 40 and 80
            // and ends at 100.
            if (t && t->isActive() && t->due() <= target && (!next || t->due() < next->due()))
                next = t;
        }
        if (!next)
            break;
        m_nowMs = qMax(m_nowMs, next->due());
        next->fire();
    }
    m_timers.removeIf([](const QPointer<ClockTimer> &p) { return p.isNull(); });
    m_nowMs = target;
    QCoreApplication::processEvents();
}

} // namespace telvora::test
