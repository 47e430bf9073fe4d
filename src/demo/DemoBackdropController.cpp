/*
 * Steps through the catalogue's featured items on a timer from Clock and hands the items to QML as
 * variant lists. start() arms the timer, each timeout runs advance(), and stop() deletes it. The
 * position in m_index survives a stop, so a later start() goes on from the same item.
 */
#include "demo/DemoBackdropController.h"

#include "core/Clock.h"

#include <algorithm>

namespace telvora {

DemoBackdropController::DemoBackdropController(QObject *parent)
    : QObject(parent)
    , m_catalog(DemoCatalog::current())
{
}

DemoBackdropController::~DemoBackdropController() = default;

DemoMediaItem DemoBackdropController::currentItem() const
{
    // value() gives a default item when the featured list is empty.
    return m_catalog.featured.value(m_index);
}

QVariantList DemoBackdropController::featured() const
{
    QVariantList list;
    for (const DemoMediaItem &item : m_catalog.featured)
        list.append(QVariant::fromValue(item));
    return list;
}

QVariantList DemoBackdropController::stripItems() const
{
    QVariantList list;
    for (const DemoMediaItem &item : m_catalog.stripItems())
        list.append(QVariant::fromValue(item));
    return list;
}

bool DemoBackdropController::isRunning() const
{
    return m_timer && m_timer->isActive();
}

double DemoBackdropController::posterCardWidth(double availableWidth)
{
    // A width of 1900 gives 1726.88 / 11.82, about 146.1.
    return std::clamp((availableWidth - 173.12) / 11.82, 138.0, 156.0);
}

void DemoBackdropController::start()
{
    // Read before the delete, which clears the QPointer; a restart therefore emits no
    // runningChanged.
    const bool wasRunning = isRunning();
    delete m_timer.data();
    m_timer = Clock::instance().createTimer(this);
    connect(m_timer, &ClockTimer::timeout, this, &DemoBackdropController::advance);
    m_timer->start(rotationIntervalMs);
    if (!wasRunning)
        Q_EMIT runningChanged();
}

void DemoBackdropController::stop()
{
    if (!m_timer)
        return;
    delete m_timer.data();
    Q_EMIT runningChanged();
}

void DemoBackdropController::setShown(bool shown)
{
    if (m_shown == shown)
        return;
    m_shown = shown;
    Q_EMIT shownChanged();
}

void DemoBackdropController::advance()
{
    if (!m_shown || m_catalog.featured.isEmpty())
        return;
    // With five items, index 4 wraps to 0; the check above keeps the divisor from being zero.
    m_index = (m_index + 1) % int(m_catalog.featured.size());
    Q_EMIT currentIndexChanged();
}

} // namespace telvora
