/*
 * Holds the result in a shared State that every copy of the Promise and each Awaiter point to.
 * Settling fills the value or error under the mutex, marks it settled and takes the whole waiter
 * list. It then posts each waiter's resumption to the executor that waiter ran on, outside the
 * lock. An awaiter checks `settled` under the same lock, so it either resumes at once or is in the
 * list that settle takes.
 */
#pragma once

#include "async/Task.h"

#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <variant>
#include <vector>

namespace orvane::async {

// A one-shot result, settled once from any thread (a completion handler) and awaited by tasks:
// `T value = co_await promise.value();`. Copies share the result. Settling again does nothing.
template <typename T = void>
class Promise {
    using Stored = std::conditional_t<std::is_void_v<T>, std::monostate, T>;
    // Shared by all copies; `value` and `error` are read only once `settled` is true.
    struct State {
        std::mutex mutex;
        bool settled = false;
        std::optional<Stored> value;
        std::exception_ptr error;
        struct Waiter {
            Executor* executor;
            std::coroutine_handle<> handle;
        };
        std::vector<Waiter> waiters;
    };

public:
    Promise() : state_(std::make_shared<State>()) {}

    template <typename... Args>
    bool resolve(Args&&... args) const
    {
        // For Promise<void>, resolve() with no arguments emplaces the monostate.
        return settle([&](State& s) { s.value.emplace(std::forward<Args>(args)...); });
    }
    bool reject(std::exception_ptr error) const
    {
        return settle([&](State& s) { s.error = std::move(error); });
    }
    [[nodiscard]] bool isSettled() const
    {
        std::lock_guard lock(state_->mutex);
        return state_->settled;
    }

    struct Awaiter {
        std::shared_ptr<State> state;
        bool await_ready() const noexcept { return false; }
        template <ContextPromise P>
        bool await_suspend(std::coroutine_handle<P> self)
        {
            std::lock_guard lock(state->mutex);
            // Already settled: returning false resumes the task at once without suspending.
            if (state->settled) return false;
            // Each waiter keeps its own executor, so it resumes on the thread it awaited from.
            state->waiters.push_back({self.promise().context.executor, self});
            return true;
        }
        T await_resume() const
        {
            std::lock_guard lock(state->mutex);
            if (state->error) std::rethrow_exception(state->error);
            // Returns a copy, so every awaiter of the shared result gets the same value.
            if constexpr (!std::is_void_v<T>) return *state->value;
        }
    };
    [[nodiscard]] Awaiter value() const { return Awaiter{state_}; }

private:
    template <typename Fill>
    bool settle(Fill fill) const
    {
        std::vector<typename State::Waiter> waiters;
        {
            std::lock_guard lock(state_->mutex);
            if (state_->settled) return false;
            fill(*state_);
            state_->settled = true;
            // Taking the list under the lock means a late awaiter sees `settled` instead.
            waiters.swap(state_->waiters);
        }
        // Resumed outside the lock, so a waiter that awaits this promise again cannot deadlock.
        for (auto& waiter : waiters) waiter.executor->post([h = waiter.handle] { h.resume(); });
        return true;
    }

    std::shared_ptr<State> state_;
};

} // namespace orvane::async
