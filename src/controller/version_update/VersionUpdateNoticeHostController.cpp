/*
 * Decides when the optional-update notice is visible from three inputs: the elapsed delay, the
 * hold and the shared VersionUpdateState. The timeout and each change of the hold both lead to
 * _showIfDue(), which weighs all three afresh.
 */
#include "controller/version_update/VersionUpdateNoticeHostController.h"

#include "core/Clock.h"
#include "model/update/VersionUpdateState.h"

namespace telvora {

VersionUpdateNoticeHostController::VersionUpdateNoticeHostController(QObject *parent)
    : QObject(parent)
{
}

void VersionUpdateNoticeHostController::start()
{
    if (m_timer)
        return;
    m_timer = Clock::instance().createTimer(this);
    m_timer->setSingleShot(true);
    connect(m_timer, &ClockTimer::timeout, this, [this] {
        // Stays true from here on, so a timeout during a hold is not lost: due at 8 s and released
        // at 12 s, the notice shows at 12 s.
        m_due = true;
        _showIfDue();
    });
    m_timer->start(noticeDelayMs);
}

void VersionUpdateNoticeHostController::setHeld(bool held)
{
    if (m_held == held)
        return;
    m_held = held;
    Q_EMIT heldChanged();
    _showIfDue();
}

void VersionUpdateNoticeHostController::_showIfDue()
{
    // "Depois" may have been pressed on another home while this one was held.
    const VersionUpdateState &state = VersionUpdateState::instance();
    if (!m_due || m_held || !state.shouldShowOptionalNotice()) {
        _setVisible(false);
        return;
    }
    // Stored before _setVisible(), whose signal also announces the manifest.
    m_manifest = QVariant::fromValue(*state.result()->manifest);
    _setVisible(true);
}

void VersionUpdateNoticeHostController::dismiss()
{
    VersionUpdateState::instance().setOptionalNoticeDismissed(true);
    _setVisible(false);
}

void VersionUpdateNoticeHostController::_setVisible(bool visible)
{
    if (m_visible == visible)
        return;
    m_visible = visible;
    Q_EMIT visibleChanged();
}

} // namespace telvora
