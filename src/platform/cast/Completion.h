#pragma once

#include <QObject>

#include <QCoroTask>

#include <chrono>
#include <coroutine>
#include <memory>

namespace telvora::cast {

// A one-shot event that one coroutine awaits. complete() may be called from
// any slot (or a destructor); the waiting coroutine is resumed later from the
// event loop, never inside the caller, so the caller may be deleted by the
// code that resumes. Copies share the same event.
class Completion
{
public:
    Completion();

    // Idempotent.
    void complete();
    bool isDone() const { return m_state->done; }

    bool await_ready() const noexcept { return m_state->done; }
    void await_suspend(std::coroutine_handle<> waiter) noexcept { m_state->waiter = waiter; }
    void await_resume() const noexcept { }

private:
    struct State {
        bool done = false;
        std::coroutine_handle<> waiter;
    };
    std::shared_ptr<State> m_state;
};

// Waits `duration` on the program's Clock. Returns false at once, or as soon
// as `owner` is destroyed, without waiting out the rest; the timer belongs to
// `owner`.
QCoro::Task<bool> sleepFor(QObject *owner, std::chrono::milliseconds duration);

} // namespace telvora::cast
