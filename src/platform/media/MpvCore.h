#pragma once

#include "platform/MpvApi.h"

#include <memory>

namespace telvora::platform {

// One libmpv core, shared by the player that made it and the renderer that
// draws its video: the renderer keeps its share while its render context
// lives, so the context is always freed before the core is destroyed,
// whichever of the two goes last.
struct MpvCore {
    const MpvApi *api = nullptr;
    MpvHandle handle;
};

using SharedMpvCore = std::shared_ptr<MpvCore>;

} // namespace telvora::platform
