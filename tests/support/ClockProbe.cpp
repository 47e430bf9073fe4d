/*
 * Puts a counting layer between the code under test and a fake clock. A timer made here wraps one
 * of the fake clock's: starts pass inward and are counted by interval, timeouts pass outward, and
 * the waiting helpers compare those counts with a target. Time itself still moves through the fake
 * clock.
 */
#include "support/ClockProbe.h"

#include <QTest>

namespace telvora::test {

// Forwards to a timer of the fake clock, which fires it, and counts its starts.
class ProbedTimer final : public ClockTimer
{
public:
    ProbedTimer(ClockTimer *inner, std::shared_ptr<QHash<int, int>> starts, QObject *parent)
        : ClockTimer(parent)
        , m_inner(inner)
        , m_starts(std::move(starts))
    {
        m_inner->setParent(this);
        connect(m_inner, &ClockTimer::timeout, this, &ClockTimer::timeout);
    }
    void start(int msec) override
    {
        // The flag is set on the wrapper but read on the inner timer when it fires, so it is
        // carried over at each start; without this a single-shot timer could repeat.
        m_inner->setSingleShot(isSingleShot());
        m_inner->start(msec);
        ++(*m_starts)[msec];
    }
    void stop() override { m_inner->stop(); }
    bool isActive() const override { return m_inner->isActive(); }
    int interval() const override { return m_inner->interval(); }

private:
    ClockTimer *m_inner;
    std::shared_ptr<QHash<int, int>> m_starts;
};

ClockProbe::ClockProbe(FakeClock &clock)
    : m_clock(clock)
{
    Clock::setInstance(this);
}

ClockProbe::~ClockProbe()
{
    Clock::setInstance(&m_clock);
}

ClockTimer *ClockProbe::createTimer(QObject *parent)
{
    auto *timer = new ProbedTimer(m_clock.createTimer(nullptr), m_starts, parent);
    m_timers.append(timer);
    return timer;
}

bool ClockProbe::running(int intervalMs) const
{
    for (const auto &timer : m_timers) {
        if (timer && timer->isActive() && timer->interval() == intervalMs)
            return true;
    }
    return false;
}

bool ClockProbe::waitForStarts(int intervalMs, int count, int timeoutMs)
{
    return QTest::qWaitFor([&] { return starts(intervalMs) >= count; }, timeoutMs);
}

bool advanceThroughDrip(FakeClock &clock, ClockProbe &probe, qint64 totalMs, int stepMs, int idleMs)
{
    qint64 moved = 0;
    int taken = probe.starts(idleMs);
    // With 2500 ms in steps of 1000, this waits after 1000 and 2000; the last 500 pass without a
    // wait.
    while (moved + stepMs <= totalMs) {
        clock.advance(stepMs);
        moved += stepMs;
        if (!probe.waitForStarts(idleMs, ++taken))
            return false;
    }
    clock.advance(totalMs - moved);
    return true;
}

} // namespace telvora::test
