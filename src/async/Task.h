#pragma once

#include "async/Cancellation.h"
#include "async/Executor.h"

#include <atomic>
#include <coroutine>
#include <exception>
#include <optional>
#include <utility>

namespace orvane::async {

// What a running task knows about where it runs: its executor and its cancellation token.
// A child task awaited with `co_await` inherits both from its parent.
struct TaskContext {
    Executor* executor = nullptr;
    CancellationToken token;
};

template <typename Promise>
concept ContextPromise = requires(Promise& p) {
    { p.context } -> std::same_as<TaskContext&>;
};

template <typename T = void>
class Task;

namespace detail {

class TaskPromiseBase {
public:
    TaskContext context;

    std::suspend_always initial_suspend() noexcept { return {}; }

    struct FinalAwaiter {
        bool await_ready() noexcept { return false; }
        template <typename P>
        std::coroutine_handle<> await_suspend(std::coroutine_handle<P> self) noexcept
        {
            // Whoever of the awaiter and the finishing task comes second resumes the awaiter.
            auto& promise = self.promise();
            if (promise.completionRace_.exchange(true, std::memory_order_acq_rel)) return promise.continuation_;
            return std::noop_coroutine();
        }
        void await_resume() noexcept {}
    };
    FinalAwaiter final_suspend() noexcept { return {}; }

    void unhandled_exception() noexcept { exception_ = std::current_exception(); }

    // Starts the task as a child of `parent`. Returns false when the task already finished, so the
    // parent goes on without suspending: a loop of awaits that complete at once never grows the
    // stack, with or without tail calls.
    template <typename ParentPromise>
    bool startAsChildOf(std::coroutine_handle<> self, std::coroutine_handle<ParentPromise> parent)
    {
        context = parent.promise().context;
        continuation_ = parent;
        self.resume();
        return !completionRace_.exchange(true, std::memory_order_acq_rel);
    }

protected:
    void rethrowIfFailed()
    {
        if (exception_) std::rethrow_exception(exception_);
    }

private:
    std::coroutine_handle<> continuation_;
    std::atomic<bool> completionRace_{false};
    std::exception_ptr exception_;
};

template <typename T>
class TaskPromise final : public TaskPromiseBase {
public:
    Task<T> get_return_object() noexcept;
    template <typename U>
    void return_value(U&& value)
    {
        value_.emplace(std::forward<U>(value));
    }
    T result()
    {
        rethrowIfFailed();
        return std::move(*value_);
    }

private:
    std::optional<T> value_;
};

template <>
class TaskPromise<void> final : public TaskPromiseBase {
public:
    Task<void> get_return_object() noexcept;
    void return_void() noexcept {}
    void result() { rethrowIfFailed(); }
};

} // namespace detail

// A lazily started coroutine: nothing runs until it is awaited (or spawned). Move-only; the
// result or the exception of the body comes out of `co_await`.
//
// g++ 12 destroys a lambda (or braced aggregate) temporary that is written inside a co_await
// expression twice. Bind such a lambda to a local and pass it with std::move; the
// CoAwaitHasNoOwningLambdaTemporaries test (scripts/check-coawait-temporaries) finds offenders.
template <typename T>
class [[nodiscard]] Task {
public:
    using promise_type = detail::TaskPromise<T>;
    using Handle = std::coroutine_handle<promise_type>;

    Task() = default;
    explicit Task(Handle handle) noexcept : handle_(handle) {}
    Task(Task&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
    Task& operator=(Task&& other) noexcept
    {
        if (this != &other) {
            destroy();
            handle_ = std::exchange(other.handle_, {});
        }
        return *this;
    }
    ~Task() { destroy(); }

    struct Awaiter {
        Handle handle;
        bool await_ready() const noexcept { return false; }
        template <ContextPromise ParentPromise>
        bool await_suspend(std::coroutine_handle<ParentPromise> parent)
        {
            return handle.promise().startAsChildOf(handle, parent);
        }
        T await_resume() { return handle.promise().result(); }
    };
    Awaiter operator co_await() && noexcept { return Awaiter{handle_}; }

    [[nodiscard]] bool valid() const noexcept { return static_cast<bool>(handle_); }

private:
    void destroy() noexcept
    {
        if (handle_) handle_.destroy();
        handle_ = {};
    }
    Handle handle_;
};

namespace detail {
template <typename T>
Task<T> TaskPromise<T>::get_return_object() noexcept
{
    return Task<T>(std::coroutine_handle<TaskPromise<T>>::from_promise(*this));
}
inline Task<void> TaskPromise<void>::get_return_object() noexcept
{
    return Task<void>(std::coroutine_handle<TaskPromise<void>>::from_promise(*this));
}
} // namespace detail

// `TaskContext& context = co_await currentContext();` gives the running task's context.
struct CurrentContextAwaiter {
    TaskContext* context = nullptr;
    bool await_ready() const noexcept { return false; }
    template <ContextPromise P>
    bool await_suspend(std::coroutine_handle<P> self) noexcept
    {
        context = &self.promise().context;
        return false;
    }
    TaskContext& await_resume() const noexcept { return *context; }
};
inline CurrentContextAwaiter currentContext() noexcept { return {}; }

// `co_await checkCancellation();` throws the cancellation error when the running task is cancelled.
struct CheckCancellationAwaiter : CurrentContextAwaiter {
    void await_resume() const { context->token.throwIfCancellationRequested(); }
};
inline CheckCancellationAwaiter checkCancellation() noexcept { return {}; }

// `bool cancelled = co_await isCancelled();`
struct IsCancelledAwaiter : CurrentContextAwaiter {
    bool await_resume() const noexcept { return context->token.isCancellationRequested(); }
};
inline IsCancelledAwaiter isCancelled() noexcept { return {}; }

} // namespace orvane::async
