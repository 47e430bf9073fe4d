#pragma once

#include "support/FakeClock.h"

#include <QHash>
#include <QList>
#include <QPointer>

#include <memory>

namespace telvora::test {

// Stands in front of a FakeClock and counts, by interval, the timers that the
// code under test starts. A limit that is (re)armed is the sign that the event
// it follows (a request sent, an answer's head, a piece of a body) has reached
// that code, so a test waits for it instead of sleeping before it moves time.
// Installs itself for its life and then gives the clock back to `clock`;
// make it after the FakeClock and before anything that creates timers.
class ClockProbe final : public Clock
{
public:
    explicit ClockProbe(FakeClock &clock);
    ~ClockProbe() override;

    QDateTime now() const override { return m_clock.now(); }
    qint64 elapsedMs() const override { return m_clock.elapsedMs(); }
    ClockTimer *createTimer(QObject *parent) override;

    // How often a timer was started with this interval since the probe began.
    int starts(int intervalMs) const { return m_starts->value(intervalMs); }
    // Whether a timer with this interval runs now.
    bool running(int intervalMs) const;
    // Processes events until starts(intervalMs) reaches `count`.
    bool waitForStarts(int intervalMs, int count, int timeoutMs = 5000);

private:
    FakeClock &m_clock;
    // Shared with the timers, which may outlive the probe.
    std::shared_ptr<QHash<int, int>> m_starts = std::make_shared<QHash<int, int>>();
    QList<QPointer<ClockTimer>> m_timers;
};

// Moves `clock` on by `totalMs` while a peer drips a piece every `stepMs`
// (ScriptedAnswer::drip, started with the clock where it stands now): after
// each whole step it waits until the code under test has taken the piece in,
// which it shows by starting its idle limit of `idleMs` once more. So no
// piece reaches it late and trips that limit by accident. False when a piece
// was not taken in.
bool advanceThroughDrip(FakeClock &clock, ClockProbe &probe, qint64 totalMs, int stepMs, int idleMs);

} // namespace telvora::test
