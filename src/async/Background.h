#pragma once

#include "async/Task.h"

#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <variant>

namespace orvane::async {

namespace detail {

template <typename F>
using BackgroundResult = typename std::conditional_t<std::is_invocable_v<F&, const CancellationToken&>,
                                            std::invoke_result<F&, const CancellationToken&>,
                                            std::invoke_result<F&>>::type;

template <typename F>
class BackgroundAwaiter {
public:
    using T = BackgroundResult<F>;

    BackgroundAwaiter(Executor& background, F fn) : background_(&background), fn_(std::move(fn)) {}

    bool await_ready() const noexcept { return false; }

    template <ContextPromise P>
    void await_suspend(std::coroutine_handle<P> self)
    {
        auto state = state_;
        state->caller = self.promise().context.executor;
        background_->post([state, self, fn = std::move(fn_), token = self.promise().context.token]() mutable {
            try {
                if constexpr (std::is_void_v<T>)
                    invoke(fn, token);
                else
                    state->value.emplace(invoke(fn, token));
            } catch (...) {
                state->error = std::current_exception();
            }
            state->caller->post([self] { self.resume(); });
        });
    }

    T await_resume()
    {
        if (state_->error) std::rethrow_exception(state_->error);
        if constexpr (!std::is_void_v<T>) return std::move(*state_->value);
    }

private:
    static decltype(auto) invoke(F& fn, const CancellationToken& token)
    {
        if constexpr (std::is_invocable_v<F&, const CancellationToken&>)
            return fn(token);
        else
            return fn();
    }

    struct State {
        Executor* caller = nullptr;
        std::conditional_t<std::is_void_v<T>, std::monostate, std::optional<T>> value;
        std::exception_ptr error;
    };
    Executor* background_;
    F fn_;
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

} // namespace detail

// Runs blocking work `fn()` or `fn(token)` on `background` and resumes the awaiting task on its own
// executor with the result (or the exception). The token is the awaiting task's: cancelling the
// task asks the work to stop; the task resumes when the work has returned.
template <typename F>
detail::BackgroundAwaiter<std::decay_t<F>> runInBackground(Executor& background, F&& fn)
{
    return detail::BackgroundAwaiter<std::decay_t<F>>(background, std::forward<F>(fn));
}

} // namespace orvane::async
