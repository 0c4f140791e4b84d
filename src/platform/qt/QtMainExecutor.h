#pragma once

#include "async/Executor.h"
#include "async/TimedJobQueue.h"

#include <cstddef>
#include <memory>
#include <mutex>

namespace orvane::platform {

// The main executor of the desktop application: jobs run on the Qt GUI thread, inside its event
// loop, each delayed job at its due time on the monotonic clock (a precise timer, rounded up to
// the next millisecond). `post` and `postDelayed` may be called from any thread; jobs with the
// same due time run in post order. Jobs that become due while others run wait for the next turn
// of the event loop, so window-system events are never starved by a stream of posts.
//
// Construct and destroy it on the GUI thread, after the QCoreApplication (or a subclass) exists
// and before it goes away. Jobs still queued when it is destroyed are dropped without running.
class QtMainExecutor final : public async::Executor {
public:
    QtMainExecutor();
    ~QtMainExecutor() override;
    QtMainExecutor(const QtMainExecutor&) = delete;
    QtMainExecutor& operator=(const QtMainExecutor&) = delete;

    void post(async::Job job) override;
    void postDelayed(async::Duration delay, async::Job job) override;
    [[nodiscard]] async::TimePoint now() const override;

    // Runs on the GUI thread, outside the event loop, the jobs due now and those they post for
    // now; later ones stay queued. Returns how many ran. For the turn after the event loop has
    // ended: a task cancelled at shutdown still takes its last step, where dropping its wake-up
    // would leave it suspended for good, its frame never freed.
    std::size_t runUntilIdle();

private:
    class Receiver;

    // GUI thread: runs the jobs due now, then sets the timer for the next one.
    void runDueJobs();
    void armTimer();
    void requestWake();

    std::mutex mutex_;
    async::TimedJobQueue queue_;
    // A wake-up event is on its way to the GUI thread and will run what is due.
    bool wakePending_ = false;
    std::unique_ptr<Receiver> receiver_;
};

} // namespace orvane::platform
