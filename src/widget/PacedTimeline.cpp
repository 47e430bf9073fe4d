#include "widget/PacedTimeline.h"

#include "core/Clock.h"

#include <algorithm>
#include <limits>

namespace telvora {

PacedTimeline::PacedTimeline(QObject *parent)
    : QObject(parent)
{
}

PacedTimeline::~PacedTimeline() = default;

void PacedTimeline::setDuration(int ms)
{
    ms = std::max(0, ms);
    if (ms == m_duration)
        return;
    m_duration = ms;
    emit durationChanged();
    emit elapsedChanged(); // the progress is measured against it
}

void PacedTimeline::setInterval(int ms)
{
    ms = std::max(1, ms);
    if (ms == m_interval)
        return;
    m_interval = ms;
    if (m_running)
        m_timer->start(untilNextBeat());
    emit intervalChanged();
}

bool PacedTimeline::isRunning() const
{
    return m_running;
}

void PacedTimeline::setRunning(bool running)
{
    if (running == isRunning())
        return;
    if (running)
        restart();
    else
        stop();
}

double PacedTimeline::progress() const
{
    if (m_duration <= 0)
        return 0.0;
    return std::clamp(double(m_elapsed) / double(m_duration), 0.0, 1.0);
}

void PacedTimeline::restart()
{
    const bool wasRunning = isRunning();
    // The program's clock may have been replaced (tests install their own):
    // each run takes a timer from the clock of its time. The old one may be
    // the sender of the step that restarts, so it goes only later.
    if (m_timer) {
        m_timer->stop();
        m_timer->deleteLater();
    }
    m_timer = Clock::instance().createTimer(this);
    m_timer->setSingleShot(true);
    connect(m_timer, &ClockTimer::timeout, this, &PacedTimeline::step);
    m_startedAt = Clock::instance().elapsedMs();
    m_timer->start(untilNextBeat());
    m_running = true;
    // The first picture is that of time 0, even when it was there already.
    m_elapsed = -1;
    setElapsed(0);
    if (!wasRunning)
        emit runningChanged();
}

void PacedTimeline::stop()
{
    if (!m_running)
        return;
    m_running = false;
    m_timer->stop();
    emit runningChanged();
}

void PacedTimeline::step()
{
    if (!m_running)
        return;
    const qint64 since = Clock::instance().elapsedMs() - m_startedAt;
    if (m_duration > 0 && since >= m_duration) {
        setElapsed(m_duration);
        stop();
        emit finished();
        return;
    }
    m_timer->start(untilNextBeat());
    setElapsed(int(std::min<qint64>(since, std::numeric_limits<int>::max())));
}

int PacedTimeline::untilNextBeat() const
{
    // The beats are the multiples of the interval on the clock's own scale,
    // whenever the timeline started.
    const qint64 into = Clock::instance().elapsedMs() % m_interval;
    return int(m_interval - into);
}

void PacedTimeline::setElapsed(int ms)
{
    if (ms == m_elapsed)
        return;
    m_elapsed = ms;
    emit elapsedChanged();
}

} // namespace telvora
