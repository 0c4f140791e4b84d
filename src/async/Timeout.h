#pragma once

#include "async/Cancellation.h"
#include "async/Promise.h"
#include "async/Sleep.h"
#include "async/Spawn.h"

#include <memory>
#include <mutex>
#include <system_error>
#include <type_traits>
#include <utility>

namespace orvane::async {

// The once-only latch of one withTimeout call. The operation, the timer and the caller's
// cancellation race for it; only the first to claim it resumes the caller.
class TimeoutResumeGate {
public:
    // True for the first call only. The lock covers the test-and-set alone: the winner cancels
    // and resumes after it has been released, so no callback ever runs under it.
    [[nodiscard]] bool claim()
    {
        std::lock_guard lock(mutex_);
        return !std::exchange(didResume_, true);
    }

private:
    std::mutex mutex_;
    bool didResume_ = false;
};

namespace detail {
template <typename>
struct TaskValue;
template <typename T>
struct TaskValue<Task<T>> {
    using type = T;
};
} // namespace detail

// Runs the task that `makeOperation()` returns and a timer of `timeout` side by side, as two
// independent tasks on the awaiting task's executor, and delivers whichever ends first, exactly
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
    const auto gate = std::make_shared<TimeoutResumeGate>();
    const Promise<T> outcome;

    const auto operation =
        spawn(executor, [gate, outcome, makeOperation = std::move(makeOperation)]() mutable -> Task<void> {
            try {
                if constexpr (std::is_void_v<T>) {
                    co_await makeOperation();
                    if (gate->claim()) outcome.resolve();
                } else {
                    T value = co_await makeOperation();
                    if (gate->claim()) outcome.resolve(std::move(value));
                }
            } catch (...) {
                if (gate->claim()) outcome.reject(std::current_exception());
            }
        });

    // Nobody holds the timer's handle, so its sleep is never cut short.
    spawn(executor, [gate, outcome, operation, timeout, timeoutError]() -> Task<void> {
        co_await sleepFor(timeout);
        if (gate->claim()) {
            operation.cancel();
            outcome.reject(std::make_exception_ptr(std::system_error(timeoutError)));
        }
    });

    const CancellationRegistration callerCancelled(context.token, [gate, outcome, operation] {
        if (gate->claim()) {
            operation.cancel();
            outcome.reject(std::make_exception_ptr(std::system_error(cancellationErrorCode())));
        }
    });

    if constexpr (std::is_void_v<T>) {
        co_await outcome.value();
    } else {
        co_return co_await outcome.value();
    }
}

} // namespace orvane::async
