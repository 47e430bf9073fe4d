/*
 * Tracks an owner's started tasks and their open awaits, and releases those awaits when the scope
 * ends. Tasks are held by value but awaits only by weak pointers, so a finished await's slot can
 * go before _prune() drops its entry.
 */
#include "core/TaskScope.h"

#include <QLoggingCategory>

#include <algorithm>

namespace telvora {

namespace {
Q_LOGGING_CATEGORY(lcTasks, "telvora.tasks")
}

TaskScope::TaskScope()
    : m_alive(std::make_shared<bool>(true))
{
}

TaskScope::~TaskScope()
{
    // If a coroutine resumed by end() destroys the scope, this nested call returns at once, and
    // clearing the flag tells the outer end() to stop.
    end();
    *m_alive = false;
}

void TaskScope::start(QCoro::Task<> task)
{
    if (task.isReady())
        return;
    m_tasks.remove_if([](const QCoro::Task<> &running) { return running.isReady(); });
    m_tasks.push_back(std::move(task));
}

void TaskScope::_track(std::shared_ptr<Wait> wait)
{
    _prune();
    m_waits.push_back(std::move(wait));
}

void TaskScope::_prune()
{
    std::erase_if(m_waits, [](const std::weak_ptr<Wait> &weak) {
        const auto wait = weak.lock();
        return !wait || wait->settled;
    });
}

void TaskScope::end()
{
    if (m_ended)
        return;
    m_ended = true;
    // Every wait is marked ended before the first coroutine resumes, and these strong references
    // keep the slots alive meanwhile.
    std::vector<std::shared_ptr<Wait>> waiting;
    for (const std::weak_ptr<Wait> &weak : std::exchange(m_waits, {})) {
        if (auto wait = weak.lock(); wait && !wait->settled) {
            wait->ended = true;
            waiting.push_back(std::move(wait));
        }
    }
    const std::shared_ptr<bool> alive = m_alive;
    for (const std::shared_ptr<Wait> &wait : waiting) {
        // No waiter is set when the await has not suspended yet; it then finds the ended mark in
        // await_ready().
        if (auto waiter = std::exchange(wait->waiter, {}))
            waiter.resume();
    }
    if (!*alive)
        return;
    for (const QCoro::Task<> &task : m_tasks) {
        if (!task.isReady())
            qCWarning(lcTasks)
                << "a started task outlives its scope: it awaits something the scope cannot end";
    }
    m_tasks.clear();
}

int TaskScope::runningTasks()
{
    m_tasks.remove_if([](const QCoro::Task<> &running) { return running.isReady(); });
    return int(m_tasks.size());
}

int TaskScope::waitingAwaits()
{
    _prune();
    return int(m_waits.size());
}

} // namespace telvora
