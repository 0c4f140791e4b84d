#pragma once

#include "async/Executor.h"
#include "async/TimedJobQueue.h"

#include <condition_variable>
#include <functional>
#include <mutex>

namespace orvane::async {

// An executor in virtual time for tests. Nothing runs until the test asks: `runUntilIdle` runs
// what is due without moving time, `advance` moves time forward and runs what falls due on the
// way, each job at its own due time. Jobs may be posted from other threads.
class ManualExecutor final : public Executor {
public:
    ManualExecutor();

    void post(Job job) override;
    void postDelayed(Duration delay, Job job) override;
    [[nodiscard]] TimePoint now() const override;

    // Runs every job that is due now, including jobs those jobs post for now; returns how many ran.
    // A job posted for later (a periodic watch) does not make it spin.
    std::size_t runUntilIdle();
    // Moves virtual time forward by `delta`, running every job that falls due, in order.
    void advance(Duration delta);
    // Runs due jobs and waits (in real time, for work posted from other threads) until `done`
    // holds; gives up after `realTimeLimit`. For tests that drive real threads.
    bool runUntil(const std::function<bool()>& done,
                  std::chrono::milliseconds realTimeLimit = std::chrono::seconds(30));

    [[nodiscard]] std::size_t pendingCount() const;

private:
    std::optional<Job> popDue(TimePoint limit, bool moveTime);

    mutable std::mutex mutex_;
    std::condition_variable posted_;
    TimedJobQueue queue_;
    TimePoint now_;
};

} // namespace orvane::async
