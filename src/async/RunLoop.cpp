#include "async/RunLoop.h"

namespace orvane::async {

void RunLoop::post(Job job)
{
    postDelayed(Duration::zero(), std::move(job));
}

void RunLoop::postDelayed(Duration delay, Job job)
{
    {
        std::lock_guard lock(mutex_);
        queue_.push(Clock::now() + delay, std::move(job));
    }
    changed_.notify_one();
}

TimePoint RunLoop::now() const
{
    return Clock::now();
}

void RunLoop::run()
{
    std::unique_lock lock(mutex_);
    stopRequested_ = false;
    while (!stopRequested_) {
        if (auto job = queue_.popDue(Clock::now())) {
            lock.unlock();
            (*job)();
            job.reset();
            lock.lock();
            continue;
        }
        if (auto due = queue_.nextDue())
            changed_.wait_until(lock, *due);
        else
            changed_.wait(lock);
    }
}

void RunLoop::stop()
{
    {
        std::lock_guard lock(mutex_);
        stopRequested_ = true;
    }
    changed_.notify_one();
}

} // namespace orvane::async
