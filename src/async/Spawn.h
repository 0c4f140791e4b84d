#pragma once

#include "async/Task.h"

#include <memory>
#include <mutex>
#include <type_traits>
#include <vector>

namespace orvane::async {

namespace detail {

// A coroutine that starts when resumed and frees itself when it ends.
struct DetachedCoroutine {
    struct promise_type {
        TaskContext context;
        DetachedCoroutine get_return_object() noexcept
        {
            return {std::coroutine_handle<promise_type>::from_promise(*this)};
        }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_never final_suspend() noexcept { return {}; }
        void return_void() noexcept {}
        void unhandled_exception() noexcept { std::terminate(); }
    };
    std::coroutine_handle<promise_type> handle;
};

// Resumes `handle` on `executor`; when the job is dropped unrun (its executor went away first),
// the coroutine is destroyed instead of leaked.
class ResumeJob {
public:
    explicit ResumeJob(std::coroutine_handle<> handle) noexcept : handle_(handle) {}
    ResumeJob(ResumeJob&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
    ResumeJob& operator=(ResumeJob&&) = delete;
    ~ResumeJob()
    {
        if (handle_) handle_.destroy();
    }
    void operator()() { std::exchange(handle_, {}).resume(); }

private:
    std::coroutine_handle<> handle_;
};

template <typename T>
struct SpawnResult {
    std::optional<T> value;
};
template <>
struct SpawnResult<void> {};

template <typename T>
class SpawnState {
public:
    CancellationSource cancellation;

    void finish(std::optional<std::conditional_t<std::is_void_v<T>, char, T>> value, std::exception_ptr error)
    {
        std::vector<Waiter> waiters;
        {
            std::lock_guard lock(mutex_);
            if constexpr (!std::is_void_v<T>) result_.value = std::move(value);
            error_ = std::move(error);
            done_ = true;
            waiters.swap(waiters_);
        }
        for (auto& waiter : waiters) waiter.executor->post([h = waiter.handle] { h.resume(); });
    }

    // False when the task already ended: the caller goes on at once.
    bool addWaiter(Executor* executor, std::coroutine_handle<> handle)
    {
        std::lock_guard lock(mutex_);
        if (done_) return false;
        waiters_.push_back({executor, handle});
        return true;
    }

    bool isDone() const
    {
        std::lock_guard lock(mutex_);
        return done_;
    }

    T result()
    {
        std::lock_guard lock(mutex_);
        if (error_) std::rethrow_exception(error_);
        if constexpr (!std::is_void_v<T>) return *result_.value;
    }

private:
    struct Waiter {
        Executor* executor;
        std::coroutine_handle<> handle;
    };
    mutable std::mutex mutex_;
    bool done_ = false;
    SpawnResult<T> result_;
    std::exception_ptr error_;
    std::vector<Waiter> waiters_;
};

template <typename T, typename Body>
DetachedCoroutine runSpawned(Body body, std::shared_ptr<SpawnState<T>> state)
{
    std::exception_ptr error;
    if constexpr (std::is_void_v<T>) {
        try {
            co_await body();
        } catch (...) {
            error = std::current_exception();
        }
        state->finish(std::nullopt, error);
    } else {
        std::optional<T> value;
        try {
            value.emplace(co_await body());
        } catch (...) {
            error = std::current_exception();
        }
        state->finish(std::move(value), error);
    }
}

} // namespace detail

// The handle of a spawned task. Copies share the task. Dropping every handle neither cancels nor
// destroys the task: it runs to its end, and its frame lives until then.
template <typename T = void>
class TaskHandle {
public:
    TaskHandle() = default;
    explicit TaskHandle(std::shared_ptr<detail::SpawnState<T>> state) : state_(std::move(state)) {}

    // Requests cancellation; the task sees it at its next check and in what it awaits.
    void cancel() const
    {
        if (state_) state_->cancellation.requestCancellation();
    }
    [[nodiscard]] bool isCancelled() const { return state_ && state_->cancellation.isCancellationRequested(); }
    [[nodiscard]] bool isDone() const { return state_ && state_->isDone(); }
    explicit operator bool() const noexcept { return state_ != nullptr; }
    friend bool operator==(const TaskHandle& a, const TaskHandle& b) noexcept { return a.state_ == b.state_; }

    // `co_await handle.result()`: waits for the task's end and gives its value or rethrows its error.
    struct ResultAwaiter {
        std::shared_ptr<detail::SpawnState<T>> state;
        bool await_ready() const noexcept { return false; }
        template <ContextPromise P>
        bool await_suspend(std::coroutine_handle<P> self)
        {
            return state->addWaiter(self.promise().context.executor, self);
        }
        T await_resume() const { return state->result(); }
    };
    [[nodiscard]] ResultAwaiter result() const { return {state_}; }

    // `co_await handle.join()`: waits for the task's end, whatever the outcome; never throws.
    struct JoinAwaiter : ResultAwaiter {
        void await_resume() const noexcept {}
    };
    [[nodiscard]] JoinAwaiter join() const { return {{state_}}; }

    // The value of a task that has ended (rethrows its error); for callers outside tasks.
    T get() const { return state_->result(); }

private:
    std::shared_ptr<detail::SpawnState<T>> state_;
};

namespace detail {
template <typename T, typename Body>
TaskHandle<T> spawnBody(Executor& executor, Body body)
{
    auto state = std::make_shared<SpawnState<T>>();
    auto coroutine = runSpawned<T>(std::move(body), state);
    coroutine.handle.promise().context = TaskContext{&executor, state->cancellation.token()};
    executor.post(ResumeJob(coroutine.handle));
    return TaskHandle<T>(std::move(state));
}
} // namespace detail

// Starts `task` on `executor` (as a job posted there, never synchronously) with a fresh
// cancellation source.
template <typename T>
TaskHandle<T> spawn(Executor& executor, Task<T> task)
{
    return detail::spawnBody<T>(executor, [task = std::move(task)]() mutable { return std::move(task); });
}

// Starts the task that `makeTask()` returns. The callable is kept alive until the task ends, so a
// coroutine lambda may use its captures safely: spawn(executor, [self]() -> Task<> { ... }).
template <typename F>
    requires std::is_invocable_v<F&>
auto spawn(Executor& executor, F makeTask)
{
    using T = decltype(std::declval<std::invoke_result_t<F&>>().operator co_await().await_resume());
    return detail::spawnBody<T>(executor, [makeTask = std::move(makeTask)]() mutable { return makeTask(); });
}

} // namespace orvane::async
