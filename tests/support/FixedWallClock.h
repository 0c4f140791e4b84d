#pragma once

#include "platform/WallClock.h"

#include <chrono>

namespace orvane::testing {

// A wall clock that shows the time the test sets, and moves only when the test moves it.
class FixedWallClock final : public platform::WallClock {
public:
    explicit FixedWallClock(std::chrono::system_clock::time_point time = {}) : time_(time) {}

    [[nodiscard]] std::chrono::system_clock::time_point now() const override { return time_; }

    void set(std::chrono::system_clock::time_point time) { time_ = time; }
    void advance(std::chrono::system_clock::duration delta) { time_ += delta; }

private:
    std::chrono::system_clock::time_point time_;
};

} // namespace orvane::testing
