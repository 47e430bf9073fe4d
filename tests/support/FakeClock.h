#pragma once

#include "core/Clock.h"

#include <QList>
#include <QPointer>

namespace telvora::test {

// A clock that only moves when advance() is called. Install it for the life
// of a test (the constructor installs, the destructor restores the real one).
// Fake timers fire in due order; work they trigger (including coroutines that
// resume) runs inside advance(), which also processes posted events.
class FakeClock final : public Clock
{
public:
    FakeClock();
    ~FakeClock() override;

    QDateTime now() const override;
    qint64 elapsedMs() const override { return m_nowMs; }
    ClockTimer *createTimer(QObject *parent) override;

    void setNow(const QDateTime &wallClock);
    // Moves time forward, firing every due timer at its own moment.
    void advance(qint64 msec);
    // Number of timers currently running.
    int activeTimers() const;
    // Calls of start() on its timers so far: a test that must know a timer
    // was armed (or re-armed) waits for this to grow.
    int timerStarts() const { return m_starts; }

private:
    friend class FakeTimer;
    qint64 m_nowMs = 0;
    int m_starts = 0;
    QDateTime m_wallStart;
    QList<QPointer<ClockTimer>> m_timers;
};

} // namespace telvora::test
