/*
 * Waits on a one-shot timer, then decides once from the shared VersionUpdateState whether the
 * notice appears.
 */
#include "controller/update/VersionUpdateNoticeHostController.h"

#include "core/Clock.h"
#include "model/update/VersionUpdateState.h"

namespace telvora {

VersionUpdateNoticeHostController::VersionUpdateNoticeHostController(QObject *parent)
    : QObject(parent)
{
}

void VersionUpdateNoticeHostController::start()
{
    // The timer pointer doubles as the started flag: it is never cleared, so the delay cannot be
    // restarted, even after the notice was dismissed.
    if (m_timer)
        return;
    m_timer = Clock::instance().createTimer(this);
    m_timer->setSingleShot(true);
    connect(m_timer, &ClockTimer::timeout, this, &VersionUpdateNoticeHostController::_showIfDue);
    m_timer->start(noticeDelayMs);
}

void VersionUpdateNoticeHostController::_showIfDue()
{
    const VersionUpdateState &state = VersionUpdateState::instance();
    if (!state.shouldShowOptionalNotice())
        return;
    // Set before the signal because manifest and visible share visibleChanged.
    m_manifest = QVariant::fromValue(*state.result()->manifest);
    m_visible = true;
    Q_EMIT visibleChanged();
}

void VersionUpdateNoticeHostController::dismiss()
{
    // Recorded even when nothing is showing, since the state is shared beyond this object.
    VersionUpdateState::instance().setOptionalNoticeDismissed(true);
    if (!m_visible)
        return;
    m_visible = false;
    Q_EMIT visibleChanged();
}

} // namespace telvora
