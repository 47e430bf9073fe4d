#pragma once

#include <QCoroTask>

#include <chrono>

namespace telvora {

// Work that should still finish when the program ends: a player's last
// progress save, started as its screen goes. Each task is kept here until it
// completes. When the window closes, start-up waits for what is still kept,
// for a bounded time, before the program exits; the tasks bound their own
// work too (the gateway's time limits), so nothing is held forever.
// UI thread only.
class ExitWork
{
public:
    // Keeps `task` until it has completed.
    static void start(QCoro::Task<> task);
    // Tasks started and not completed.
    static int pending();
    // Runs the event loop until nothing is pending or `limit` has passed on
    // the program's clock. Returns whether everything completed.
    static bool waitForPending(std::chrono::milliseconds limit);
};

} // namespace telvora
