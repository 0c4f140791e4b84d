#pragma once

#include "async/Job.h"

#include <chrono>

namespace orvane::async {

using Clock = std::chrono::steady_clock;
using Duration = Clock::duration;
using TimePoint = Clock::time_point;

// Where work runs. `post` and `postDelayed` may be called from any thread, including a
// real-time audio thread; jobs posted to one executor with the same due time run in post order.
// Code reads time only through `now()` so that tests can run it in virtual time.
class Executor {
public:
    virtual ~Executor() = default;
    virtual void post(Job job) = 0;
    virtual void postDelayed(Duration delay, Job job) = 0;
    [[nodiscard]] virtual TimePoint now() const = 0;

protected:
    Executor() = default;
    Executor(const Executor&) = default;
    Executor& operator=(const Executor&) = default;
};

} // namespace orvane::async
