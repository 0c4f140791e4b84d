#pragma once

#include "async/Task.h"

#include <deque>
#include <memory>
#include <mutex>
#include <optional>

namespace orvane::async {

// An unbounded first-in-first-out channel: any number of threads send, one task receives.
// `co_await channel.receive()` gives the next item, or nothing once the channel is closed and
// drained; a receive in a cancelled task ends with the cancellation error. Sending after `close`
// does nothing. Copies share the channel.
template <typename T>
class AsyncChannel {
    struct Waiter {
        Executor* executor = nullptr;
        std::coroutine_handle<> handle;
    };
    struct State {
        std::mutex mutex;
        std::deque<T> items;
        bool closed = false;
        Waiter waiter;
    };

public:
    AsyncChannel() : state_(std::make_shared<State>()) {}

    void send(T item) const
    {
        Waiter waiter;
        {
            std::lock_guard lock(state_->mutex);
            if (state_->closed) return;
            state_->items.push_back(std::move(item));
            waiter = std::exchange(state_->waiter, {});
        }
        wake(waiter);
    }

    void close() const
    {
        Waiter waiter;
        {
            std::lock_guard lock(state_->mutex);
            state_->closed = true;
            waiter = std::exchange(state_->waiter, {});
        }
        wake(waiter);
    }

    class ReceiveAwaiter {
    public:
        explicit ReceiveAwaiter(std::shared_ptr<State> state) : state_(std::move(state)) {}

        bool await_ready() const noexcept { return false; }

        template <ContextPromise P>
        bool await_suspend(std::coroutine_handle<P> self)
        {
            const TaskContext& context = self.promise().context;
            {
                std::lock_guard lock(state_->mutex);
                if (!state_->items.empty() || state_->closed || context.token.isCancellationRequested())
                    return false;
                state_->waiter = {context.executor, self};
            }
            // Registered after the waiter so that a cancellation arriving meanwhile still finds it.
            registration_.emplace(context.token, [state = state_] {
                Waiter waiter;
                {
                    std::lock_guard lock(state->mutex);
                    waiter = std::exchange(state->waiter, {});
                }
                wake(waiter);
            });
            return true;
        }

        std::optional<T> await_resume()
        {
            registration_.reset();
            std::lock_guard lock(state_->mutex);
            if (!state_->items.empty()) {
                T item = std::move(state_->items.front());
                state_->items.pop_front();
                return item;
            }
            if (state_->closed) return std::nullopt;
            throwCancellation();
        }

    private:
        std::shared_ptr<State> state_;
        std::optional<CancellationRegistration> registration_;
    };

    [[nodiscard]] ReceiveAwaiter receive() const { return ReceiveAwaiter(state_); }

private:
    static void wake(const Waiter& waiter)
    {
        if (waiter.handle) waiter.executor->post([h = waiter.handle] { h.resume(); });
    }

    std::shared_ptr<State> state_;
};

} // namespace orvane::async
