#include "platform/HeapArenas.h"

#include <cstdlib>

#include <malloc.h>

namespace telvora::platform {

void limitHeapArenas()
{
#ifdef __GLIBC__
    // A limit from the environment (MALLOC_ARENA_MAX) is kept.
    if (!std::getenv("MALLOC_ARENA_MAX"))
        mallopt(M_ARENA_MAX, 1);
#endif
}

void returnFreeHeap()
{
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

} // namespace telvora::platform
