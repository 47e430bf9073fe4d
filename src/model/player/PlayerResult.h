#pragma once

#include "model/catalog/OptionalVariant.h"
#include "model/catalog/PlaybackProgressModel.h"

#include <QVariant>

#include <optional>

namespace telvora {

// What the player's route completes with: the progress the server recorded
// for the save made when the player was left, or none (left while casting,
// or given way to the next episode's player). A value.
struct PlayerResult {
    Q_GADGET
    // PlaybackProgressModel, or undefined.
    Q_PROPERTY(QVariant progress READ progressValue)

public:
    std::optional<PlaybackProgressModel> progress;

    bool operator==(const PlayerResult &other) const = default;

private:
    QVariant progressValue() const { return optionalVariant(progress); }
};

} // namespace telvora
