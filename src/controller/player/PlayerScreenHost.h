#pragma once

#include "controller/player/PlayerSessionController.h"
#include "model/catalog/CatalogItemModel.h"
#include "model/catalog/CatalogSourceModel.h"
#include "model/catalog/PlaybackProgressModel.h"

#include <QString>

#include <QCoroTask>

#include <functional>
#include <optional>

namespace telvora {

class Navigator;
class NavigatorRoute;

// What the parts of the player screen (the cast and the next episode) reach
// of the screen that owns them: whether it is still alive, its display state
// and the one way to change it, its message, its title and source, and its
// progress save. Implemented by PlayerScreenController, which outlives its
// parts. UI thread only.
class PlayerScreenHost
{
public:
    // Neither disposed nor its route completed.
    virtual bool screenAlive() const = 0;
    virtual const PlayerDisplayState &displayState() const = 0;
    // Runs `change` on the display state, only while the screen is alive.
    virtual void changeState(const std::function<void(PlayerDisplayState &)> &change) = 0;
    // The on-screen message, which shows the controls for its time.
    virtual void showMessage(const QString &text, const QString &icon) = 0;
    // The controls hide after their time, unless a panel or a preview holds them.
    virtual void scheduleControlsHide() = 0;

    virtual const CatalogItemModel &playingItem() const = 0;
    virtual const CatalogSourceModel &playingSource() const = 0;
    virtual bool playingLive() const = 0;
    // The second title line (player_rules::_displayTitle).
    virtual QString playingTitle() const = 0;
    // Empty while signed out.
    virtual QString accessToken() const = 0;
    // The local player waits, paused, while a receiver plays.
    virtual void pauseLocalPlayback() = 0;
    // Saves the position now; none when nothing was saved.
    virtual QCoro::Task<std::optional<PlaybackProgressModel>> saveProgress() = 0;
    virtual Navigator *screenNavigator() const = 0;
    virtual NavigatorRoute *screenRoute() const = 0;

protected:
    ~PlayerScreenHost() = default;
};

} // namespace telvora
