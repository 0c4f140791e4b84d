#pragma once

#include "async/Executor.h"

#include <deque>
#include <memory>
#include <mutex>

namespace orvane::async {

// Runs its jobs one at a time, in post order, on a target executor (which may have many threads).
class SerialExecutor final : public Executor {
public:
    explicit SerialExecutor(Executor& target);

    void post(Job job) override;
    void postDelayed(Duration delay, Job job) override;
    [[nodiscard]] TimePoint now() const override;

private:
    struct State {
        Executor* target;
        std::mutex mutex;
        std::deque<Job> jobs;
        bool draining = false;
    };
    static void enqueue(const std::shared_ptr<State>& state, Job job);
    static void drain(const std::shared_ptr<State>& state);

    std::shared_ptr<State> state_;
};

} // namespace orvane::async
