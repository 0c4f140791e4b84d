#include "async/BlockingJobQueue.h"

namespace orvane::async {

BlockingJobQueue::~BlockingJobQueue()
{
    // Dropped jobs may post to other executors or touch shared state: destroy them before the
    // other members go.
    queue_.clear();
}

void BlockingJobQueue::post(Duration delay, Job job)
{
    {
        std::lock_guard lock(mutex_);
        queue_.push(Clock::now() + delay, std::move(job));
    }
    changed_.notify_one();
}

void BlockingJobQueue::run()
{
    std::unique_lock lock(mutex_);
    while (!stopped_) {
        if (auto job = queue_.popDue(Clock::now())) {
            // Another due job may be waiting for a thread.
            changed_.notify_one();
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

void BlockingJobQueue::stop()
{
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
    }
    changed_.notify_all();
}

void BlockingJobQueue::resume()
{
    std::lock_guard lock(mutex_);
    stopped_ = false;
}

} // namespace orvane::async
