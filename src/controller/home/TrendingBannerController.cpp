/*
 * Keeps the banner's slide position and asks the view to move, without moving anything itself.
 * Timer ticks and manual steps meet in goTo(), which only emits moveRequested(); the current index
 * changes when the view reports back through pageBecameCurrent(), or when setCount() shortens the
 * list. Once started, the timer runs until dispose() whatever the other inputs say, and _tick()
 * decides at each timeout whether a move is wanted.
 */
#include "controller/home/TrendingBannerController.h"

#include "core/Clock.h"

#include <algorithm>

namespace telvora {

TrendingBannerController::TrendingBannerController(QObject *parent)
    : QObject(parent)
{
}

TrendingBannerController::~TrendingBannerController() = default;

void TrendingBannerController::setCount(int count)
{
    count = std::max(0, count);
    if (count == m_count)
        return;
    m_count = count;
    Q_EMIT countChanged();
    // A shorter list keeps the current slide within it.
    if (m_count > 0 && m_currentIndex >= m_count) {
        // With 5 slides and index 4, setCount(3) puts the index at 2. A count of 0 leaves the
        // index as it was.
        m_currentIndex = m_count - 1;
        Q_EMIT currentIndexChanged();
    }
}

void TrendingBannerController::setAttached(bool attached)
{
    if (attached == m_attached)
        return;
    m_attached = attached;
    Q_EMIT attachedChanged();
}

void TrendingBannerController::setShown(bool shown)
{
    if (shown == m_shown)
        return;
    m_shown = shown;
    Q_EMIT shownChanged();
}

void TrendingBannerController::setHovered(bool hovered)
{
    if (hovered == m_hovered)
        return;
    m_hovered = hovered;
    Q_EMIT hoveredChanged();
}

bool TrendingBannerController::isRotating() const
{
    return m_rotation && m_rotation->isActive();
}

void TrendingBannerController::startRotation()
{
    if (m_disposed)
        return;
    // Read before the stop below, so restarting a running timer announces nothing: `rotating` was
    // true and stays true.
    const bool was = isRotating();
    if (!m_rotation) {
        m_rotation = Clock::instance().createTimer(this);
        connect(m_rotation, &ClockTimer::timeout, this, &TrendingBannerController::_tick);
    }
    m_rotation->stop();
    m_rotation->start(rotationPeriodMs);
    if (!was)
        Q_EMIT rotatingChanged();
}

void TrendingBannerController::_tick()
{
    if (m_disposed || !m_shown || !m_attached || m_count <= 1)
        return;
    goTo((m_currentIndex + 1) % m_count);
}

void TrendingBannerController::goTo(int index)
{
    if (m_disposed || !m_attached || m_count == 0)
        return;
    Q_EMIT moveRequested(std::clamp(index, 0, m_count - 1), slideMoveMs);
}

void TrendingBannerController::goNext()
{
    if (m_count > 1)
        goTo((m_currentIndex + 1) % m_count);
}

void TrendingBannerController::goPrevious()
{
    // Adding m_count keeps the dividend from going negative: from index 0 of 4, 3 % 4 gives slide
    // 3. The guard also rules out a modulo by zero.
    if (m_count > 1)
        goTo((m_currentIndex + m_count - 1) % m_count);
}

void TrendingBannerController::pageBecameCurrent(int index)
{
    if (m_disposed || m_count == 0)
        return;
    index = std::clamp(index, 0, m_count - 1);
    if (index == m_currentIndex)
        return;
    m_currentIndex = index;
    Q_EMIT currentIndexChanged();
}

void TrendingBannerController::dispose()
{
    if (m_disposed)
        return;
    m_disposed = true;
    const bool was = isRotating();
    if (m_rotation)
        m_rotation->stop();
    if (was)
        Q_EMIT rotatingChanged();
}

} // namespace telvora
