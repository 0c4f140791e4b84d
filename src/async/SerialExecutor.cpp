/*
 * Keeps a job deque and a draining flag in shared state. At most one drain job is queued or
 * running on the target at a time, and it takes jobs in order until the deque is empty.
 */
#include "async/SerialExecutor.h"

namespace orvane::async {

SerialExecutor::SerialExecutor(Executor& target) : state_(std::make_shared<State>())
{
    state_->target = &target;
}

void SerialExecutor::post(Job job)
{
    enqueue(state_, std::move(job));
}

void SerialExecutor::postDelayed(Duration delay, Job job)
{
    // The job joins the serial order when its delay ends, not when it was posted. The captured
    // state outlives this object.
    state_->target->postDelayed(delay, [state = state_, job = std::move(job)]() mutable {
        enqueue(state, std::move(job));
    });
}

TimePoint SerialExecutor::now() const
{
    return state_->target->now();
}

void SerialExecutor::enqueue(const std::shared_ptr<State>& state, Job job)
{
    {
        std::lock_guard lock(state->mutex);
        state->jobs.push_back(std::move(job));
        // A drain is already scheduled or running and will take this job.
        if (state->draining) return;
        state->draining = true;
    }
    state->target->post([state] { drain(state); });
}

void SerialExecutor::drain(const std::shared_ptr<State>& state)
{
    for (;;) {
        Job job;
        {
            std::lock_guard lock(state->mutex);
            if (state->jobs.empty()) {
                // Cleared under the same lock as the empty check, so a concurrent enqueue either
                // is taken here or schedules a new drain.
                state->draining = false;
                return;
            }
            job = std::move(state->jobs.front());
            state->jobs.pop_front();
        }
        // Run without the lock, so the job may post to this executor again.
        job();
    }
}

} // namespace orvane::async
