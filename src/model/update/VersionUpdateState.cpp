/*
 * Holds the latest update result and the dismissal of the optional notice, and emits changed()
 * once the new values are in place, so a slot can ask shouldShowOptionalNotice() at once.
 */
#include "model/update/VersionUpdateState.h"

namespace telvora {

VersionUpdateState &VersionUpdateState::instance()
{
    // Never deleted, so the object stays valid for code that runs while the process shuts down.
    static VersionUpdateState *state = new VersionUpdateState();
    return *state;
}

void VersionUpdateState::setOptionalNoticeDismissed(bool dismissed)
{
    if (m_optionalNoticeDismissed == dismissed)
        return;
    m_optionalNoticeDismissed = dismissed;
    Q_EMIT changed();
}

void VersionUpdateState::store(const VersionUpdateResult &result)
{
    m_result = result;
    if (result.decision != VersionUpdateDecision::optional || !result.manifest)
        m_optionalNoticeDismissed = false;
    Q_EMIT changed();
}

bool VersionUpdateState::shouldShowOptionalNotice() const
{
    return m_result && m_result->decision == VersionUpdateDecision::optional && m_result->manifest
        && !m_optionalNoticeDismissed;
}

void VersionUpdateState::reset()
{
    m_result.reset();
    m_optionalNoticeDismissed = false;
    Q_EMIT changed();
}

} // namespace telvora
