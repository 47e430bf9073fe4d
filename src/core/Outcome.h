#pragma once

#include "core/Failure.h"

#include <QCoroTask>

#include <optional>
#include <utility>

namespace telvora {

// What an awaited operation ended with: its value, or the Failure it threw.
// Controllers await operations through attempt() instead of catching, so the
// failure keeps its kind up to the screen.
template<typename T>
class Outcome
{
public:
    Outcome(T value)
        : m_value(std::move(value))
    {
    }
    Outcome(Failure failure)
        : m_failure(std::move(failure))
    {
    }

    bool ok() const { return !m_failure.has_value(); }
    explicit operator bool() const { return ok(); }

    // Only on success.
    T &value() { return *m_value; }
    const T &value() const { return *m_value; }
    T &operator*() { return *m_value; }
    const T &operator*() const { return *m_value; }
    T *operator->() { return &*m_value; }
    const T *operator->() const { return &*m_value; }

    // Only on failure.
    const Failure &failure() const { return *m_failure; }

private:
    std::optional<T> m_value;
    std::optional<Failure> m_failure;
};

template<>
class Outcome<void>
{
public:
    Outcome() = default;
    Outcome(Failure failure)
        : m_failure(std::move(failure))
    {
    }

    bool ok() const { return !m_failure.has_value(); }
    explicit operator bool() const { return ok(); }
    const Failure &failure() const { return *m_failure; }

private:
    std::optional<Failure> m_failure;
};

// Awaits `task` and hands back its value or its failure; never throws.
//     const auto page = co_await attempt(service->list(token, query));
//     if (!self) co_return;
//     if (!page) _setError(page.failure()); else _apply(*page);
template<typename T>
QCoro::Task<Outcome<T>> attempt(QCoro::Task<T> task)
{
    std::optional<T> value;
    std::optional<Failure> failure;
    try {
        T result = co_await std::move(task);
        value.emplace(std::move(result));
    } catch (...) {
        failure = Failure::of(std::current_exception());
    }
    if (failure)
        co_return Outcome<T>(std::move(*failure));
    co_return Outcome<T>(std::move(*value));
}

inline QCoro::Task<Outcome<void>> attempt(QCoro::Task<> task)
{
    std::optional<Failure> failure;
    try {
        co_await std::move(task);
    } catch (...) {
        failure = Failure::of(std::current_exception());
    }
    if (failure)
        co_return Outcome<void>(std::move(*failure));
    co_return Outcome<void>();
}

} // namespace telvora
