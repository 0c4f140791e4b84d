#pragma once

#include "async/Executor.h"
#include "async/TimedJobQueue.h"

#include <condition_variable>
#include <mutex>

namespace orvane::async {

// The main executor of the command line: `run` executes posted jobs on the calling thread, each
// delayed job at its due time on the monotonic clock, until `stop`.
class RunLoop final : public Executor {
public:
    void post(Job job) override;
    void postDelayed(Duration delay, Job job) override;
    [[nodiscard]] TimePoint now() const override;

    void run();
    // Makes `run` return after the job it is running; callable from any thread.
    void stop();

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    TimedJobQueue queue_;
    bool stopRequested_ = false;
};

} // namespace orvane::async
