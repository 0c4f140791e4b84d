/*
 * Keeps a sorted run for jobs whose due time is not before the last appended one, and a min-heap
 * for the rest. The first job is the earlier of the two fronts by due time, then by sequence.
 */
#include "async/TimedJobQueue.h"

#include <algorithm>

namespace orvane::async {

bool TimedJobQueue::later(const Entry& a, const Entry& b)
{
    // Ties on due time fall back to the sequence, which is unique, so no two entries compare
    // equal.
    return a.due != b.due ? a.due > b.due : a.sequence > b.sequence;
}

void TimedJobQueue::push(TimePoint due, Job job)
{
    Entry entry{due, nextSequence_++, std::move(job)};
    // Because of `<=`, equal due times stay in the run. Example: dues 5 and 5 append; a following
    // 3 goes to the heap.
    if (run_.empty() || run_.back().due <= due) {
        run_.push_back(std::move(entry));
        return;
    }
    heap_.push_back(std::move(entry));
    std::push_heap(heap_.begin(), heap_.end(), later);
}

bool TimedJobQueue::firstIsInRun() const
{
    if (heap_.empty()) return true;
    if (run_.empty()) return false;
    // Heap entry 3 against run entry 5: the heap entry is not later, so the heap goes first.
    return later(heap_.front(), run_.front());
}

std::optional<TimePoint> TimedJobQueue::nextDue() const
{
    if (empty()) return std::nullopt;
    return firstIsInRun() ? run_.front().due : heap_.front().due;
}

std::optional<Job> TimedJobQueue::popDue(TimePoint time)
{
    auto due = nextDue();
    if (!due || *due > time) return std::nullopt;
    return popFirst().second;
}

std::pair<TimePoint, Job> TimedJobQueue::popFirst()
{
    Entry entry;
    if (firstIsInRun()) {
        entry = std::move(run_.front());
        run_.pop_front();
    } else {
        std::pop_heap(heap_.begin(), heap_.end(), later);
        entry = std::move(heap_.back());
        heap_.pop_back();
    }
    return {entry.due, std::move(entry.job)};
}

} // namespace orvane::async
