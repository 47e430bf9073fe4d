#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>

#include <QCoroTask>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace telvora::test {

// Runs a task to its end on a local event loop and returns its value or
// rethrows its exception. (QCoro::waitFor never returns when the task throws.)
// Throws std::runtime_error when the task does not end within `timeoutMs`.
namespace detail {
template<typename T>
struct TaskOutcome {
    bool done = false;
    std::exception_ptr error;
    std::optional<T> value;
};
template<>
struct TaskOutcome<void> {
    bool done = false;
    std::exception_ptr error;
};

template<typename T>
QCoro::Task<> capture(QCoro::Task<T> task, std::shared_ptr<TaskOutcome<T>> out, QPointer<QEventLoop> loop)
{
    try {
        if constexpr (std::is_void_v<T>)
            co_await std::move(task);
        else
            out->value.emplace(co_await std::move(task));
    } catch (...) {
        out->error = std::current_exception();
    }
    out->done = true;
    // After a time-out the loop is gone and `out` alone outlives the caller.
    if (loop)
        loop->quit();
}
} // namespace detail

template<typename T>
T runTask(QCoro::Task<T> task, int timeoutMs = 15000)
{
    QEventLoop loop;
    auto out = std::make_shared<detail::TaskOutcome<T>>();
    detail::capture<T>(std::move(task), out, QPointer<QEventLoop>(&loop));
    if (!out->done) {
        QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
        loop.exec();
    }
    if (!out->done)
        throw std::runtime_error("task did not finish in time");
    if (out->error)
        std::rethrow_exception(out->error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*out->value);
}

// Spins the event loop until `condition` holds or `timeoutMs` passes; calls
// `step` (for example a fake clock's advance) between rounds.
inline bool spinUntil(const std::function<bool()> &condition, int timeoutMs = 15000,
                      const std::function<void()> &step = {})
{
    QElapsedTimer elapsed;
    elapsed.start();
    while (!condition()) {
        if (elapsed.elapsed() > timeoutMs)
            return false;
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
        if (step)
            step();
    }
    return true;
}

} // namespace telvora::test
