#pragma once

#include <QObject>
#include <QPointer>
#include <QQmlEngine>

namespace telvora {

class ClockTimer;

// Time for a decorative animation (a cross-fade, a spinner), stepped at a
// fixed pace instead of on every frame the display could draw: the picture
// is redrawn only when `elapsed` moves, `interval` ms apart. QML works out
// what to draw from `elapsed` or `progress`.
//
// Its steps land on the beats of its interval, the multiples of it on the
// clock's scale, not on times counted from its start: timelines of one pace,
// or of paces that are multiples of one another, step together and share
// their frames, however far apart they started. The first step can come
// sooner than a whole interval.
//
// Runs on the program's Clock, so tests step it by hand. With a `duration` it
// ends by itself once that much time has gone (the last step lands exactly on
// it, `progress` 1) and says `finished`; without one it runs until stopped.
//
//     PacedTimeline { id: fade; duration: 620; onProgressChanged: image.opacity = progress }
//     ...
//     fade.restart()
class PacedTimeline : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int duration READ duration WRITE setDuration NOTIFY durationChanged)
    Q_PROPERTY(int interval READ interval WRITE setInterval NOTIFY intervalChanged)
    Q_PROPERTY(bool running READ isRunning WRITE setRunning NOTIFY runningChanged)
    Q_PROPERTY(int elapsed READ elapsed NOTIFY elapsedChanged)
    Q_PROPERTY(double progress READ progress NOTIFY elapsedChanged)

public:
    // 30 steps a second: smooth for a fade or a turning arc, half the frames
    // of a 60 Hz display.
    static constexpr int defaultIntervalMs = 33;

    explicit PacedTimeline(QObject *parent = nullptr);
    ~PacedTimeline() override;

    int duration() const { return m_duration; }
    void setDuration(int ms);
    int interval() const { return m_interval; }
    void setInterval(int ms);
    bool isRunning() const;
    // true starts from the beginning unless already running; false stops
    // where it is.
    void setRunning(bool running);
    int elapsed() const { return m_elapsed; }
    // elapsed / duration, 0 to 1; 0 without a duration.
    double progress() const;

    // Starts again from the beginning, running or not.
    Q_INVOKABLE void restart();
    Q_INVOKABLE void stop();

Q_SIGNALS:
    void durationChanged();
    void intervalChanged();
    void runningChanged();
    void elapsedChanged();
    void finished();

private:
    void step();
    int untilNextBeat() const;
    void setElapsed(int ms);

    int m_duration = 0;
    int m_interval = defaultIntervalMs;
    int m_elapsed = 0;
    qint64 m_startedAt = 0;
    // Its own flag: the timer is single-shot, re-armed for each beat, and
    // idle for a moment inside every step.
    bool m_running = false;
    QPointer<ClockTimer> m_timer;
};

} // namespace telvora
