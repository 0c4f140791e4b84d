#pragma once

#include "async/Task.h"

#include <memory>
#include <optional>

namespace orvane::async {

namespace detail {

class SleepAwaiter {
public:
    explicit SleepAwaiter(Duration duration) : duration_(duration), state_(std::make_shared<State>()) {}

    bool await_ready() const noexcept { return false; }

    template <ContextPromise P>
    bool await_suspend(std::coroutine_handle<P> self)
    {
        const TaskContext& context = self.promise().context;
        if (context.token.isCancellationRequested()) {
            state_->cancelled = true;
            return false;
        }
        // From the first post on, the task may be resumed on another thread: only `state` is touched.
        auto state = state_;
        state->handle = self;
        state->executor = context.executor;
        state->executor->postDelayed(duration_, [state] {
            if (!state->finished.exchange(true)) state->handle.resume();
        });
        // The registration lives in the state, which the timer job owns: it goes away at the latest
        // when the timer would have fired. The callback holds the state weakly to avoid a cycle.
        state->registration.emplace(context.token, [weak = std::weak_ptr<State>(state)] {
            auto locked = weak.lock();
            if (!locked || locked->finished.exchange(true)) return;
            locked->cancelled = true;
            locked->executor->post([locked] { locked->handle.resume(); });
        });
        return true;
    }

    void await_resume() const
    {
        if (state_->cancelled) throwCancellation();
    }

private:
    struct State {
        std::atomic<bool> finished{false};
        bool cancelled = false;
        std::coroutine_handle<> handle;
        Executor* executor = nullptr;
        std::optional<CancellationRegistration> registration;
    };
    Duration duration_;
    std::shared_ptr<State> state_;
};

} // namespace detail

// Suspends the running task for `duration` on its executor's clock. Ends early with the
// cancellation error when the task is cancelled (also when it already was).
inline detail::SleepAwaiter sleepFor(Duration duration)
{
    return detail::SleepAwaiter(duration);
}

} // namespace orvane::async
