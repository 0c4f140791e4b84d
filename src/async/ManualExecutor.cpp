/*
 * Keeps a TimedJobQueue and the virtual now_ behind one mutex. popDue hands out the earliest job
 * due by a limit and drops the lock before the job runs, so jobs may post more. posted_ wakes
 * runUntil when a job arrives from another thread.
 */
#include "async/ManualExecutor.h"

#include <algorithm>

namespace orvane::async {

ManualExecutor::ManualExecutor()
    // Any fixed origin will do; a large one keeps "now minus something" meaningful in tests.
    : now_(TimePoint{} + std::chrono::hours(24))
{
}

void ManualExecutor::post(Job job)
{
    postDelayed(Duration::zero(), std::move(job));
}

void ManualExecutor::postDelayed(Duration delay, Job job)
{
    {
        std::lock_guard lock(mutex_);
        queue_.push(now_ + std::max(delay, Duration::zero()), std::move(job));
    }
    posted_.notify_all();
}

TimePoint ManualExecutor::now() const
{
    std::lock_guard lock(mutex_);
    return now_;
}

std::optional<Job> ManualExecutor::popDue(TimePoint limit, bool moveTime)
{
    std::lock_guard lock(mutex_);
    auto due = queue_.nextDue();
    if (!due || *due > limit) return std::nullopt;
    // advance sets time to each job's due time before running it; runUntilIdle passes false.
    if (moveTime) now_ = std::max(now_, *due);
    return queue_.popFirst().second;
}

std::size_t ManualExecutor::runUntilIdle()
{
    std::size_t ran = 0;
    while (auto job = popDue(now(), false)) {
        (*job)();
        ++ran;
    }
    return ran;
}

void ManualExecutor::advance(Duration delta)
{
    const TimePoint target = now() + delta;
    while (auto job = popDue(target, true)) (*job)();
    std::lock_guard lock(mutex_);
    // Example: at 24h, advance(5s) with a job at +2s runs it at 24h+2s, then lands at 24h+5s.
    now_ = std::max(now_, target);
}

bool ManualExecutor::runUntil(const std::function<bool()>& done, std::chrono::milliseconds realTimeLimit)
{
    const auto deadline = Clock::now() + realTimeLimit;
    for (;;) {
        runUntilIdle();
        if (done()) return true;
        std::unique_lock lock(mutex_);
        // Only a job due at the current virtual time wakes the wait; on reaching the real
        // deadline, done is checked once more.
        const bool work = posted_.wait_until(lock, deadline, [this] {
            auto due = queue_.nextDue();
            return due && *due <= now_;
        });
        if (!work) return done();
    }
}

std::size_t ManualExecutor::pendingCount() const
{
    std::lock_guard lock(mutex_);
    return queue_.size();
}

} // namespace orvane::async
