#pragma once

namespace telvora::platform {

// Keeps the C heap to one arena. Every libmpv core runs a dozen threads of
// its own, and glibc gives threads arenas of their own (up to eight per
// processor): what a closed player's threads had allocated stays spread over
// those arenas, in pieces the next player's threads, on other arenas, cannot
// reuse, so each player opened and closed left the process some megabytes
// larger. With one arena the next player reuses what the last one freed.
// Elsewhere (Windows' process heap) nothing changes. Call once, before the
// process's first thread starts (a thread takes its arena when it first
// allocates).
void limitHeapArenas();

// Hands the heap's free pages back to the system. A player's end frees tens
// of megabytes at once (the demuxer's cache, decoded frames, its threads'
// buffers), most of it in the middle of the heap, where the C library keeps
// it. Elsewhere nothing happens.
void returnFreeHeap();

} // namespace telvora::platform
