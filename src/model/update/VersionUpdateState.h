#pragma once

#include "model/update/VersionUpdateModels.h"

#include <QObject>

#include <optional>

namespace telvora {

// The outcome of the run's update check and whether the user has put the
// optional notice off in this run. One for the whole process, made at first
// use; the update gate writes the result, the optional notice reads it.
// UI thread only.
class VersionUpdateState : public QObject
{
    Q_OBJECT

public:
    static VersionUpdateState &instance();

    const std::optional<VersionUpdateResult> &result() const { return m_result; }
    bool optionalNoticeDismissed() const { return m_optionalNoticeDismissed; }
    void setOptionalNoticeDismissed(bool dismissed);

    // Keeps `result`. Anything but an optional result with a manifest clears
    // the dismissal; an optional one leaves it as it is.
    void store(const VersionUpdateResult &result);
    // A result is kept, it is optional with a manifest, and it has not been
    // put off.
    bool shouldShowOptionalNotice() const;

    // Back to the state at start (no result, not dismissed). For tests.
    void reset();

Q_SIGNALS:
    void changed();

private:
    VersionUpdateState() = default;

    std::optional<VersionUpdateResult> m_result;
    bool m_optionalNoticeDismissed = false;
};

} // namespace telvora
