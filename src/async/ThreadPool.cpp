#include "async/ThreadPool.h"

namespace orvane::async {

ThreadPool::ThreadPool(std::size_t threadCount)
{
    threads_.reserve(threadCount);
    for (std::size_t i = 0; i < threadCount; ++i) threads_.emplace_back([this] { work(); });
}

ThreadPool::~ThreadPool()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    threads_.clear();
    // Dropped jobs may post to other executors or touch shared state: destroy them before members go.
    queue_.clear();
}

void ThreadPool::post(Job job)
{
    postDelayed(Duration::zero(), std::move(job));
}

void ThreadPool::postDelayed(Duration delay, Job job)
{
    {
        std::lock_guard lock(mutex_);
        queue_.push(Clock::now() + delay, std::move(job));
    }
    changed_.notify_one();
}

TimePoint ThreadPool::now() const
{
    return Clock::now();
}

void ThreadPool::work()
{
    std::unique_lock lock(mutex_);
    while (!stopping_) {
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

} // namespace orvane::async
