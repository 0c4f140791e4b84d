#pragma once

#include "async/Cancellation.h"
#include "async/Spawn.h"

#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <type_traits>
#include <utility>
#include <variant>

namespace orvane::async {

// The once-only latch of one withTimeout call and the one-shot continuation of its caller. The
// operation, the timer and the caller's cancellation race to `claim` it; only the winner
// delivers, with `resume` or `fail`, and so resumes the caller, exactly once.
//
// The caller takes the value or error out of the gate, so that an exception made on another
// thread ends up owned by the caller's thread alone.
template <typename T>
class TimeoutResumeGate {
    using Stored = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

public:
    // True for the first call only. The lock covers the test-and-set alone: the winner cancels
    // and resumes after it has been released, so no callback ever runs under it.
    [[nodiscard]] bool claim()
    {
        std::lock_guard lock(mutex_);
        return !std::exchange(didResume_, true);
    }

    // Delivery by the winner of `claim`.
    template <typename... Args>
    void resume(Args&&... value)
    {
        deliver([&] { value_.emplace(std::forward<Args>(value)...); });
    }
    void fail(std::exception_ptr error)
    {
        deliver([&] { error_ = std::move(error); });
    }

    // `co_await gate.delivery()`: the delivered value, or the delivered error thrown.
    struct Awaiter {
        TimeoutResumeGate* gate;
        bool await_ready() const noexcept { return false; }
        template <ContextPromise P>
        bool await_suspend(std::coroutine_handle<P> self)
        {
            std::lock_guard lock(gate->mutex_);
            if (gate->delivered_) return false;
            gate->executor_ = self.promise().context.executor;
            gate->caller_ = self;
            return true;
        }
        T await_resume() const
        {
            std::unique_lock lock(gate->mutex_);
            if (auto error = std::exchange(gate->error_, nullptr)) {
                lock.unlock();
                std::rethrow_exception(std::move(error));
            }
            if constexpr (!std::is_void_v<T>) return std::move(*gate->value_);
        }
    };
    [[nodiscard]] Awaiter delivery() { return Awaiter{this}; }

private:
    template <typename Fill>
    void deliver(Fill fill)
    {
        Executor* executor = nullptr;
        std::coroutine_handle<> caller;
        {
            std::lock_guard lock(mutex_);
            fill();
            delivered_ = true;
            executor = executor_;
            caller = caller_;
        }
        if (caller) executor->post([caller] { caller.resume(); });
    }

    std::mutex mutex_;
    bool didResume_ = false;
    bool delivered_ = false;
    std::optional<Stored> value_;
    std::exception_ptr error_;
    Executor* executor_ = nullptr;
    std::coroutine_handle<> caller_;
};

namespace detail {
template <typename>
struct TaskValue;
template <typename T>
struct TaskValue<Task<T>> {
    using type = T;
};
} // namespace detail

// Runs the task that `makeOperation()` returns and a timer of `timeout` side by side, both on the
// awaiting task's executor and independent of it, and delivers whichever ends first, exactly
// once: the operation's value or error, or std::system_error(timeoutError) when the timer wins,
// in which case the operation's task is cancelled. Neither task is awaited: a late result of the
// operation is dropped, and the timer runs out on its own after an early result.
//
// Cancelling the awaiting task cancels the operation too and ends the wait at once with the
// cancellation error. `makeOperation` is kept alive until the operation's task ends, which may be
// after withTimeout has returned, so it must own (or share) whatever the operation uses.
template <typename F>
    requires std::is_invocable_v<F&>
auto withTimeout(Duration timeout, F makeOperation, std::error_code timeoutError)
    -> Task<typename detail::TaskValue<std::invoke_result_t<F&>>::type>
{
    using T = typename detail::TaskValue<std::invoke_result_t<F&>>::type;

    const TaskContext& context = co_await currentContext();
    context.token.throwIfCancellationRequested();
    Executor& executor = *context.executor;
    const auto gate = std::make_shared<TimeoutResumeGate<T>>();

    const auto operation = spawn(executor, [gate, makeOperation = std::move(makeOperation)]() mutable -> Task<void> {
        std::exception_ptr error;
        try {
            if constexpr (std::is_void_v<T>) {
                co_await makeOperation();
                if (gate->claim()) gate->resume();
            } else {
                T value = co_await makeOperation();
                if (gate->claim()) gate->resume(std::move(value));
            }
        } catch (...) {
            error = std::current_exception();
        }
        // Handed over outside the handler, so that this thread keeps no hold on the exception.
        if (error && gate->claim()) gate->fail(std::move(error));
    });

    // The timer is a plain delayed job rather than a task: it needs no suspension, and an
    // executor that goes away before it is due frees it with its queue.
    executor.postDelayed(timeout, [gate, operation, timeoutError] {
        if (gate->claim()) {
            operation.cancel();
            gate->fail(std::make_exception_ptr(std::system_error(timeoutError)));
        }
    });

    const CancellationRegistration callerCancelled(context.token, [gate, operation] {
        if (gate->claim()) {
            operation.cancel();
            gate->fail(std::make_exception_ptr(std::system_error(cancellationErrorCode())));
        }
    });

    if constexpr (std::is_void_v<T>) {
        co_await gate->delivery();
    } else {
        co_return co_await gate->delivery();
    }
}

} // namespace orvane::async
