#pragma once

#include "async/Executor.h"
#include "async/TimedJobQueue.h"

#include <condition_variable>
#include <mutex>

namespace orvane::async {

// The queue of the executors that run jobs on threads of their own (RunLoop, ThreadPool): jobs
// are posted from any thread on the monotonic clock, and the threads in `run` take each one when
// it falls due, waiting in between.
class BlockingJobQueue {
public:
    ~BlockingJobQueue();

    void post(Duration delay, Job job);

    // Runs due jobs on the calling thread until `stop`; several threads may run at once.
    void run();
    // Makes every `run` return after the job it is running; callable from any thread.
    void stop();
    // Lets `run` work again after a `stop`.
    void resume();

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    TimedJobQueue queue_;
    bool stopped_ = false;
};

} // namespace orvane::async
