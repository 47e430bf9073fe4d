/*
 * Keeps started tasks in one process-wide record and can run a nested event loop until they are
 * done. Each task is wrapped by runKept(), which lowers the pending count at its end and quits the
 * loop when the count reaches zero.
 */
#include "core/ExitWork.h"

#include "core/Clock.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QLoggingCategory>

#include <list>
#include <memory>

namespace telvora {

namespace {

Q_LOGGING_CATEGORY(lcExitWork, "telvora.tasks")

struct Kept {
    std::list<QCoro::Task<>> tasks;
    // Counted apart from the list, which can still hold finished tasks until the next prune().
    int pending = 0;
    QEventLoop *waiting = nullptr;
};

Kept &kept()
{
    // Never destroyed: a task may still complete during static destruction.
    static auto *k = new Kept();
    return *k;
}

QCoro::Task<> runKept(QCoro::Task<> task)
{
    try {
        co_await std::move(task);
    } catch (...) {
        // The work's own failures are its business; nobody reads them here.
    }
    Kept &k = kept();
    --k.pending;
    if (k.pending == 0 && k.waiting)
        k.waiting->quit();
}

void prune()
{
    kept().tasks.remove_if([](const QCoro::Task<> &t) { return t.isReady(); });
}

} // namespace

void ExitWork::start(QCoro::Task<> task)
{
    prune();
    Kept &k = kept();
    // Counted before the task runs: one that completes without suspending lowers the count inside
    // runKept(), so it goes 0, 1, 0 and never below zero.
    ++k.pending;
    k.tasks.push_back(runKept(std::move(task)));
}

int ExitWork::pending()
{
    return kept().pending;
}

bool ExitWork::waitForPending(std::chrono::milliseconds limit)
{
    Kept &k = kept();
    if (k.pending == 0 || !QCoreApplication::instance()) {
        prune();
        return k.pending == 0;
    }
    QEventLoop loop;
    ClockTimer *timer = Clock::instance().createTimer(&loop);
    timer->setSingleShot(true);
    QObject::connect(timer, &ClockTimer::timeout, &loop, &QEventLoop::quit);
    timer->start(int(limit.count()));
    k.waiting = &loop;
    loop.exec();
    // The loop is a local, so a task completing after the limit must not find a pointer to it.
    k.waiting = nullptr;
    prune();
    if (k.pending > 0)
        qCInfo(lcExitWork) << k.pending << "task(s) still running as the program ends";
    return k.pending == 0;
}

} // namespace telvora
