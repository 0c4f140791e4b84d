#pragma once

#include "async/Cancellation.h"
#include "async/Promise.h"
#include "async/Task.h"

#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <vector>

namespace orvane::testing {

// A point where fakes hold a task until the test lets it go: `co_await gate.wait()` returns
// once `open` has been called (at once when it already was). Copies share the gate.
class Gate {
public:
    Gate() : state_(std::make_shared<State>()) {}

    // Lets every waiting task, and every later one, through.
    void open() const
    {
        std::vector<async::Promise<void>> waiters;
        {
            std::lock_guard lock(state_->mutex);
            state_->isOpen = true;
            waiters.swap(state_->waiters);
        }
        for (const auto& waiter : waiters) waiter.resolve();
    }

    [[nodiscard]] bool isOpen() const
    {
        std::lock_guard lock(state_->mutex);
        return state_->isOpen;
    }

    // How many tasks wait at the gate now.
    [[nodiscard]] std::size_t waitingCount() const
    {
        std::lock_guard lock(state_->mutex);
        std::size_t count = 0;
        for (const auto& waiter : state_->waiters) count += waiter.isSettled() ? 0 : 1;
        return count;
    }

    // Waits until the gate opens; in a cancelled task ends early with the cancellation error,
    // as real asynchronous work does.
    [[nodiscard]] async::Task<void> wait() const { return waitAt(state_, true); }
    // Waits until the gate opens, whatever happens to the task: work that must not fail.
    [[nodiscard]] async::Task<void> waitIgnoringCancellation() const { return waitAt(state_, false); }

private:
    struct State {
        std::mutex mutex;
        bool isOpen = false;
        std::vector<async::Promise<void>> waiters;
    };

    static async::Task<void> waitAt(std::shared_ptr<State> state, bool cancellable)
    {
        const async::Promise<void> opened;
        {
            std::lock_guard lock(state->mutex);
            if (state->isOpen) co_return;
            state->waiters.push_back(opened);
        }
        std::optional<async::CancellationRegistration> registration;
        if (cancellable) {
            const async::TaskContext& context = co_await async::currentContext();
            registration.emplace(context.token, [opened] {
                opened.reject(std::make_exception_ptr(std::system_error(async::cancellationErrorCode())));
            });
        }
        co_await opened.value();
    }

    std::shared_ptr<State> state_;
};

} // namespace orvane::testing
