/*
 * Starts the given number of threads, all running the one shared queue. Plain and delayed posts go
 * into that queue, with zero or the given delay.
 */
#include "async/ThreadPool.h"

namespace orvane::async {

ThreadPool::ThreadPool(std::size_t threadCount)
{
    threads_.reserve(threadCount);
    for (std::size_t i = 0; i < threadCount; ++i) threads_.emplace_back([this] { queue_.run(); });
}

ThreadPool::~ThreadPool()
{
    queue_.stop();
    // Clearing the jthreads joins them, after stop has made each `run` return.
    threads_.clear();
}

void ThreadPool::post(Job job)
{
    queue_.post(Duration::zero(), std::move(job));
}

void ThreadPool::postDelayed(Duration delay, Job job)
{
    queue_.post(delay, std::move(job));
}

TimePoint ThreadPool::now() const
{
    return Clock::now();
}

} // namespace orvane::async
