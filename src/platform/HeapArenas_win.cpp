#include "platform/HeapArenas.h"

namespace telvora::platform {

// The process heap is shared by every thread already.
void limitHeapArenas() {}

} // namespace telvora::platform
