/*
 * Routes plain posts, with zero delay, and delayed posts into one blocking job queue, which `run`
 * drains on the calling thread.
 */
#include "async/RunLoop.h"

namespace orvane::async {

void RunLoop::post(Job job)
{
    queue_.post(Duration::zero(), std::move(job));
}

void RunLoop::postDelayed(Duration delay, Job job)
{
    queue_.post(delay, std::move(job));
}

TimePoint RunLoop::now() const
{
    return Clock::now();
}

void RunLoop::run()
{
    queue_.resume();
    queue_.run();
}

void RunLoop::stop()
{
    queue_.stop();
}

} // namespace orvane::async
