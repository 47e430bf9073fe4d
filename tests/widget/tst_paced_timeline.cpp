// The paced time of decorative animations, stepped on a fake clock.

#include "support/FakeClock.h"
#include "widget/PacedTimeline.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace telvora;

class TestPacedTimeline : public QObject
{
    Q_OBJECT

private slots:
    void stepsAtItsPaceAndEndsOnTheDuration_data();
    void stepsAtItsPaceAndEndsOnTheDuration();
    void runsUntilStoppedWithoutADuration();
    void restartBeginsAgainFromTimeZero();
    void destroyedWhileRunningLeavesNoTimer();
    void restartedFromItsOwnEnd();
    void timelinesOfRelatedPacesStepTogether();
};

void TestPacedTimeline::stepsAtItsPaceAndEndsOnTheDuration_data()
{
    QTest::addColumn<int>("duration");
    QTest::addColumn<int>("interval");
    QTest::addColumn<int>("steps"); // changes of `elapsed` after the start

    // The last step lands exactly on the duration, whether or not the pace
    // divides it.
    QTest::newRow("hero cross-fade") << 620 << 33 << 19;
    QTest::newRow("texts cross-fade") << 420 << 33 << 13;
    QTest::newRow("pace divides it") << 300 << 50 << 6;
    QTest::newRow("shorter than a step") << 10 << 33 << 1;
}

void TestPacedTimeline::stepsAtItsPaceAndEndsOnTheDuration()
{
    QFETCH(int, duration);
    QFETCH(int, interval);
    QFETCH(int, steps);

    test::FakeClock clock;
    PacedTimeline timeline;
    timeline.setDuration(duration);
    timeline.setInterval(interval);
    QSignalSpy elapsed(&timeline, &PacedTimeline::elapsedChanged);
    QSignalSpy finished(&timeline, &PacedTimeline::finished);
    QSignalSpy running(&timeline, &PacedTimeline::runningChanged);

    timeline.restart();
    QVERIFY(timeline.isRunning());
    QCOMPARE(timeline.elapsed(), 0);
    elapsed.clear();

    QList<int> seen;
    connect(&timeline, &PacedTimeline::elapsedChanged, &timeline, [&] { seen << timeline.elapsed(); });
    clock.advance(duration + 5 * interval);

    QCOMPARE(elapsed.count(), steps);
    for (qsizetype i = 0; i + 1 < seen.size(); ++i)
        QCOMPARE(seen.at(i), int(i + 1) * interval);
    QCOMPARE(seen.last(), duration);
    QCOMPARE(timeline.progress(), 1.0);
    QCOMPARE(finished.count(), 1);
    QVERIFY(!timeline.isRunning());
    QCOMPARE(running.count(), 2); // on at the start, off at the end
    QCOMPARE(clock.activeTimers(), 0);
}

void TestPacedTimeline::runsUntilStoppedWithoutADuration()
{
    test::FakeClock clock;
    PacedTimeline timeline;
    timeline.setRunning(true);
    clock.advance(10 * PacedTimeline::defaultIntervalMs);
    QCOMPARE(timeline.elapsed(), 10 * PacedTimeline::defaultIntervalMs);
    QCOMPARE(timeline.progress(), 0.0);

    // Stopped, it keeps where it was and moves no more.
    QSignalSpy running(&timeline, &PacedTimeline::runningChanged);
    timeline.setRunning(false);
    QCOMPARE(running.count(), 1);
    clock.advance(1000);
    QCOMPARE(timeline.elapsed(), 10 * PacedTimeline::defaultIntervalMs);
    QCOMPARE(clock.activeTimers(), 0);
}

void TestPacedTimeline::restartBeginsAgainFromTimeZero()
{
    test::FakeClock clock;
    PacedTimeline timeline;
    timeline.setDuration(620);
    timeline.restart();
    clock.advance(300);
    QCOMPARE(timeline.elapsed(), 297);

    // A new cross-fade over a running one: time 0 again (and said, so the
    // picture of time 0 is set), the old steps gone.
    QSignalSpy elapsed(&timeline, &PacedTimeline::elapsedChanged);
    QSignalSpy running(&timeline, &PacedTimeline::runningChanged);
    timeline.restart();
    QCOMPARE(timeline.elapsed(), 0);
    QCOMPARE(elapsed.count(), 1);
    QCOMPARE(running.count(), 0);
    QCOMPARE(clock.activeTimers(), 1);
    clock.advance(650);
    QCOMPARE(timeline.elapsed(), 620);
    QVERIFY(!timeline.isRunning());
}

void TestPacedTimeline::destroyedWhileRunningLeavesNoTimer()
{
    test::FakeClock clock;
    auto timeline = std::make_unique<PacedTimeline>();
    timeline->setDuration(620);
    timeline->restart();
    clock.advance(100);
    timeline.reset();
    QCOMPARE(clock.activeTimers(), 0);
    clock.advance(1000);
}

// A spinner-like loop: each end starts the next run, from inside the step
// that ended the last.
void TestPacedTimeline::restartedFromItsOwnEnd()
{
    test::FakeClock clock;
    PacedTimeline timeline;
    timeline.setDuration(100);
    int runs = 0;
    connect(&timeline, &PacedTimeline::finished, &timeline, [&] {
        ++runs;
        timeline.restart();
    });
    timeline.restart();
    for (int i = 0; i < 10; ++i)
        clock.advance(100);
    QVERIFY2(runs >= 7, qPrintable(QString::number(runs)));
    QVERIFY(timeline.isRunning());
    QCOMPARE(clock.activeTimers(), 1);
}

// Started at different moments, timelines of one pace step at the same
// moments, and one of twice the pace at every other one of them: together
// they cost the frames of the fastest alone.
void TestPacedTimeline::timelinesOfRelatedPacesStepTogether()
{
    test::FakeClock clock;
    clock.advance(1010);
    struct Run {
        int interval;
        int startAfter;
        PacedTimeline timeline;
        QList<qint64> steps;
    };
    Run runs[] = {{66, 0, {}, {}}, {66, 29, {}, {}}, {132, 45, {}, {}}};
    for (Run &run : runs) {
        run.timeline.setInterval(run.interval);
        connect(&run.timeline, &PacedTimeline::elapsedChanged, &run.timeline,
                [&run, &clock] { run.steps << clock.elapsedMs(); });
    }
    qint64 at = 0;
    for (Run &run : runs) {
        clock.advance(run.startAfter - at);
        at = run.startAfter;
        run.timeline.restart();
        run.steps.clear();
    }
    clock.advance(1000);

    for (Run &run : runs) {
        QVERIFY(run.steps.size() >= 6);
        for (const qint64 step : run.steps)
            QCOMPARE(step % run.interval, 0);
        // Its time goes on from its own start, whatever the beat.
        QCOMPARE(run.timeline.elapsed(), int(run.steps.last() - (1010 + run.startAfter)));
    }
    QCOMPARE(runs[0].steps, runs[1].steps);
    for (const qint64 step : runs[2].steps)
        QVERIFY(runs[0].steps.contains(step));
}

QTEST_GUILESS_MAIN(TestPacedTimeline)
#include "tst_paced_timeline.moc"
