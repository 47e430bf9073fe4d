#pragma once

#include <coroutine>
#include <memory>

namespace telvora {

// A one-shot event that one coroutine awaits. complete() may be called from
// any slot or destructor; the waiting coroutine is resumed later from the
// event loop, never inside the caller, so the caller may be deleted by the
// code that resumes. Copies share the same event.
class Completion
{
public:
    Completion();

    // Only the first call counts.
    void complete(bool ok = true);
    bool isDone() const { return m_state->done; }
    bool ok() const { return m_state->ok; }

    bool await_ready() const noexcept { return m_state->done; }
    void await_suspend(std::coroutine_handle<> waiter) noexcept { m_state->waiter = waiter; }
    bool await_resume() const noexcept { return m_state->ok; }

private:
    struct State {
        bool done = false;
        bool ok = false;
        std::coroutine_handle<> waiter;
    };
    std::shared_ptr<State> m_state;
};

} // namespace telvora
