#pragma once

#include "core/Outcome.h"

#include <QCoroTask>

#include <coroutine>
#include <list>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

namespace telvora {

// What an await through a TaskScope ended with: the operation's value or
// failure, or nothing at all when the scope ended first.
template<typename T>
class ScopedOutcome
{
public:
    // The scope ended before the operation did.
    ScopedOutcome() = default;
    explicit ScopedOutcome(Outcome<T> outcome)
        : m_outcome(std::move(outcome))
    {
    }
    explicit ScopedOutcome(Failure failure)
        : m_outcome(Outcome<T>(std::move(failure)))
    {
    }

    // The owner is gone or disposed: the awaiting coroutine returns at once
    // and touches nothing of it.
    bool ended() const { return !m_outcome.has_value(); }
    bool ok() const { return m_outcome && m_outcome->ok(); }
    explicit operator bool() const { return ok(); }

    // Only when ok().
    auto &value() requires(!std::is_void_v<T>) { return m_outcome->value(); }
    const auto &value() const requires(!std::is_void_v<T>) { return m_outcome->value(); }
    auto &operator*() requires(!std::is_void_v<T>) { return m_outcome->value(); }
    const auto &operator*() const requires(!std::is_void_v<T>) { return m_outcome->value(); }
    auto *operator->() requires(!std::is_void_v<T>) { return &m_outcome->value(); }
    const auto *operator->() const requires(!std::is_void_v<T>) { return &m_outcome->value(); }
    // Only when neither ended() nor ok().
    const Failure &failure() const { return m_outcome->failure(); }

private:
    std::optional<Outcome<T>> m_outcome;
};

// The tasks an object starts without awaiting them, and the awaits inside
// them: they all end with the scope, so a coroutine frame that holds the
// owner's services, tokens and state is freed when the owner goes instead of
// waiting for (or leaking with) an answer nobody reads.
//
// A member of its owner, declared last; the owner calls end() from dispose()
// or its destructor, before its other members go. end() resumes every await
// still waiting, at once and inside end(), with an ended ScopedOutcome; the
// awaiting coroutines return without touching their owner. Every await of a
// started task must go through attempt() (or through awaits of the owner's
// own coroutines that do), or the task cannot be ended.
//
// The awaited operation itself is not cancelled: it runs on to its own end
// (the gateway bounds every request with a time limit) in a small frame that
// holds only the operation and is freed when it ends; its late result is
// dropped. UI thread only.
class TaskScope
{
public:
    template<typename T>
    class Await;

    TaskScope();
    ~TaskScope();
    TaskScope(const TaskScope &) = delete;
    TaskScope &operator=(const TaskScope &) = delete;

    // Keeps a started task until it has ended.
    void start(QCoro::Task<> task);

    // Awaits `operation` unless the scope ends first; never throws:
    //     const auto page = co_await m_tasks.attempt(service->list(token, query));
    //     if (page.ended()) co_return;
    //     if (!page) _setError(page.failure()); else _apply(*page);
    template<typename T>
    Await<T> attempt(QCoro::Task<T> operation);

    // Ends every await still waiting and every later one. Idempotent.
    void end();
    bool isEnded() const { return m_ended; }

    // Started tasks that have not ended, and awaits still waiting.
    int runningTasks();
    int waitingAwaits();

private:
    struct Wait {
        bool settled = false;
        bool ended = false;
        std::coroutine_handle<> waiter;
    };
    template<typename T>
    struct Slot : Wait {
        std::optional<Outcome<T>> outcome;
    };

    template<typename T>
    static QCoro::Task<> _runInto(QCoro::Task<T> operation, std::shared_ptr<Slot<T>> slot);
    void _track(std::shared_ptr<Wait> wait);
    void _prune();

    std::vector<std::weak_ptr<Wait>> m_waits;
    std::list<QCoro::Task<>> m_tasks;
    bool m_ended = false;
    // Cleared when the scope is destroyed, for an end() whose resumed
    // coroutines destroyed it.
    std::shared_ptr<bool> m_alive;
};

template<typename T>
class TaskScope::Await
{
public:
    explicit Await(std::shared_ptr<Slot<T>> slot)
        : m_slot(std::move(slot))
    {
    }

    bool await_ready() const noexcept { return m_slot->ended || m_slot->settled; }
    void await_suspend(std::coroutine_handle<> waiter) noexcept { m_slot->waiter = waiter; }
    ScopedOutcome<T> await_resume()
    {
        if (m_slot->ended || !m_slot->outcome)
            return ScopedOutcome<T>();
        return ScopedOutcome<T>(std::move(*m_slot->outcome));
    }

private:
    std::shared_ptr<Slot<T>> m_slot;
};

// Awaits the operation in place of the scope's waiter, so that the waiter can
// be ended while the operation still runs. Holds nothing of the scope.
template<typename T>
QCoro::Task<> TaskScope::_runInto(QCoro::Task<T> operation, std::shared_ptr<Slot<T>> slot)
{
    auto outcome = co_await telvora::attempt(std::move(operation));
    if (slot->ended)
        co_return;
    slot->outcome.emplace(std::move(outcome));
    slot->settled = true;
    if (auto waiter = std::exchange(slot->waiter, {}))
        waiter.resume();
}

template<typename T>
TaskScope::Await<T> TaskScope::attempt(QCoro::Task<T> operation)
{
    auto slot = std::make_shared<Slot<T>>();
    if (m_ended) {
        // The operation goes on by itself; nobody reads its result.
        slot->ended = true;
        return Await<T>(slot);
    }
    _track(slot);
    _runInto(std::move(operation), slot); // lives exactly as long as the operation
    return Await<T>(slot);
}

} // namespace telvora
