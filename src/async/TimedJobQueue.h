#pragma once

#include "async/Executor.h"

#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

namespace orvane::async {

// Jobs ordered by due time, then by the order in which they were added. Not thread-safe:
// the executors that use it guard it with their own lock.
class TimedJobQueue {
public:
    void push(TimePoint due, Job job);
    [[nodiscard]] bool empty() const noexcept { return heap_.empty() && run_.empty(); }
    [[nodiscard]] std::size_t size() const noexcept { return heap_.size() + run_.size(); }
    [[nodiscard]] std::optional<TimePoint> nextDue() const;
    // The earliest job if it is due at `time`, otherwise nothing.
    std::optional<Job> popDue(TimePoint time);
    // The earliest job's due time and the job itself.
    std::pair<TimePoint, Job> popFirst();
    void clear()
    {
        heap_.clear();
        run_.clear();
    }

private:
    struct Entry {
        TimePoint due;
        std::uint64_t sequence;
        Job job;
    };
    static bool later(const Entry& a, const Entry& b);
    [[nodiscard]] bool firstIsInRun() const;
    // Jobs mostly arrive in due order (plain posts on a monotonic clock): those are appended to a
    // sorted run, which costs O(1); the others go to a heap. The first job is the earlier of both fronts.
    std::deque<Entry> run_;
    std::vector<Entry> heap_;
    std::uint64_t nextSequence_ = 0;
};

} // namespace orvane::async
