#pragma once

#include "async/Executor.h"

namespace orvane::testing {

// An executor that passes every job on to another one and knows when one of its own jobs is
// running, so that tests can check on which executor code runs: two tracked executors over one
// ManualExecutor share its virtual time but tell their jobs apart.
class TrackedExecutor final : public async::Executor {
public:
    explicit TrackedExecutor(async::Executor& target) : target_(target) {}

    void post(async::Job job) override { target_.post(wrap(std::move(job))); }
    void postDelayed(async::Duration delay, async::Job job) override
    {
        target_.postDelayed(delay, wrap(std::move(job)));
    }
    [[nodiscard]] async::TimePoint now() const override { return target_.now(); }

    // Whether the calling code runs inside a job of this executor (and not of another tracked
    // executor that it posted to).
    [[nodiscard]] bool isRunningJob() const noexcept { return running() == this; }

private:
    static const TrackedExecutor*& running() noexcept
    {
        thread_local const TrackedExecutor* current = nullptr;
        return current;
    }

    async::Job wrap(async::Job job) const
    {
        return [this, job = std::move(job)]() mutable {
            struct Scope {
                const TrackedExecutor* outer = running();
                explicit Scope(const TrackedExecutor* inner) { running() = inner; }
                ~Scope() { running() = outer; }
                Scope(const Scope&) = delete;
                Scope& operator=(const Scope&) = delete;
            } scope(this);
            job();
        };
    }

    async::Executor& target_;
};

} // namespace orvane::testing
