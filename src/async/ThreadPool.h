#pragma once

#include "async/Executor.h"
#include "async/TimedJobQueue.h"

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace orvane::async {

// Background executor: a fixed number of threads sharing one queue. Destruction stops the
// threads after the jobs they are running; jobs still queued are dropped.
class ThreadPool final : public Executor {
public:
    explicit ThreadPool(std::size_t threadCount);
    ~ThreadPool() override;
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    void post(Job job) override;
    void postDelayed(Duration delay, Job job) override;
    [[nodiscard]] TimePoint now() const override;

private:
    void work();

    std::mutex mutex_;
    std::condition_variable changed_;
    TimedJobQueue queue_;
    bool stopping_ = false;
    std::vector<std::jthread> threads_;
};

} // namespace orvane::async
