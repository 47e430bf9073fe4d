/*
 * Defines the abstract player's destructor, which every derived player's destructor runs last.
 */
#include "platform/media/MediaPlayer.h"

namespace telvora::platform {

MediaPlayer::~MediaPlayer() = default;

} // namespace telvora::platform
