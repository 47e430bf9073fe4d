#include "platform/HeapArenas.h"

namespace telvora::platform {

// The process heap is shared by every thread already, and gives its free
// pages back by itself.
void limitHeapArenas() {}
void returnFreeHeap() {}

} // namespace telvora::platform
