#include "async/TimedJobQueue.h"

#include <algorithm>

namespace orvane::async {

bool TimedJobQueue::later(const Entry& a, const Entry& b)
{
    return a.due != b.due ? a.due > b.due : a.sequence > b.sequence;
}

void TimedJobQueue::push(TimePoint due, Job job)
{
    heap_.push_back(Entry{due, nextSequence_++, std::move(job)});
    std::push_heap(heap_.begin(), heap_.end(), later);
}

std::optional<TimePoint> TimedJobQueue::nextDue() const
{
    if (heap_.empty()) return std::nullopt;
    return heap_.front().due;
}

std::optional<Job> TimedJobQueue::popDue(TimePoint time)
{
    if (heap_.empty() || heap_.front().due > time) return std::nullopt;
    return popFirst().second;
}

std::pair<TimePoint, Job> TimedJobQueue::popFirst()
{
    std::pop_heap(heap_.begin(), heap_.end(), later);
    Entry entry = std::move(heap_.back());
    heap_.pop_back();
    return {entry.due, std::move(entry.job)};
}

} // namespace orvane::async
