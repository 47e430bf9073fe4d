#pragma once

#include "platform/HeapArenas.h"
#include "platform/media/MpvApi.h"

#include <atomic>
#include <memory>

namespace telvora::platform {

// One libmpv core, shared by the player that made it and the renderer that
// draws its video: the renderer keeps its share while its render context
// lives, so the context is always freed before the core is destroyed,
// whichever of the two goes last.
// When the last core has ended, what the players freed goes back to the
// system. (While another core lives, as when the next episode's player has
// replaced this one, its allocations would only take the pages back.)
struct MpvCore {
    const MpvApi *api = nullptr;
    MpvHandle handle;

    MpvCore(const MpvApi *api, MpvHandle handle)
        : api(api)
        , handle(std::move(handle))
    {
        ++alive();
    }
    MpvCore(const MpvCore &) = delete;
    MpvCore &operator=(const MpvCore &) = delete;
    ~MpvCore()
    {
        handle.reset();
        if (--alive() == 0)
            returnFreeHeap();
    }

private:
    // A last share normally ends on the UI thread, but a renderer that
    // outlives the application lets it go on the render thread.
    static std::atomic<int> &alive()
    {
        static std::atomic<int> count{0};
        return count;
    }
};

using SharedMpvCore = std::shared_ptr<MpvCore>;

} // namespace telvora::platform
