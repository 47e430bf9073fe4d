#pragma once

#include "model/settings/AccountSettingsModel.h"

#include <QString>

#include <optional>

namespace telvora {

class HomeScreenController;
class Navigator;

// What a tab of the settings overlay asks of the overlay that holds it: its
// state, its one message line and the settings it shows. The overlay creates
// its tabs, and ends them before it goes; an ended tab asks nothing more.
// UI thread only.
class SettingsTabHost
{
public:
    // Started and not ended: actions are taken.
    virtual bool isLive() const = 0;
    // Not closed nor ended: what a late answer may still change on screen.
    virtual bool isShown() const = 0;
    // The shown settings (empty before the first answer).
    virtual const std::optional<AccountSettingsModel> &shown() const = 0;
    // Who hears of the session after a profile switch: the home that opened
    // the overlay (or none) and the navigator whose routes it replaces.
    virtual HomeScreenController *sessionTarget() const = 0;
    virtual Navigator *navigator() const = 0;

    // The one message line; none clears it.
    virtual void setMessage(std::optional<QString> message) = 0;
    // The shared session holds a stored change: the overlay's current
    // session changed.
    virtual void tellSessionChanged() = 0;
    // Shows the current session's account, profiles and quota (after a
    // change), no new read.
    virtual void showCurrentSession() = 0;
    // Every change of a tab's state ends here, so that what the overlay
    // derives from all its tabs follows it.
    virtual void changed() = 0;

protected:
    ~SettingsTabHost() = default;
};

} // namespace telvora
