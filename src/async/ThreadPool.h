#pragma once

#include "async/BlockingJobQueue.h"
#include "async/Executor.h"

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
    BlockingJobQueue queue_;
    std::vector<std::jthread> threads_;
};

} // namespace orvane::async
