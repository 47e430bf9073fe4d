#pragma once

namespace telvora::platform {

// Keeps the C heap to a couple of arenas. Every libmpv core runs a dozen
// threads of its own, and glibc gives threads arenas of their own (up to
// eight per processor): what a closed player's threads had allocated stays
// spread over those arenas, so each player opened and closed left the
// process some megabytes larger. With two arenas the next player reuses what
// the last one freed. Elsewhere (Windows' process heap) nothing changes.
// Call once, before libmpv's first thread starts.
void limitHeapArenas();

} // namespace telvora::platform
