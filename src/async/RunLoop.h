#pragma once

#include "async/BlockingJobQueue.h"
#include "async/Executor.h"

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
    BlockingJobQueue queue_;
};

} // namespace orvane::async
