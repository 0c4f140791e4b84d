#pragma once

#include <chrono>

namespace orvane::platform {

// The calendar time of day, for time stamps that are kept or shown (a history entry's creation
// time). Waits and time limits use the executor's monotonic clock instead. Any thread.
class WallClock {
public:
    virtual ~WallClock() = default;
    [[nodiscard]] virtual std::chrono::system_clock::time_point now() const = 0;

protected:
    WallClock() = default;
    WallClock(const WallClock&) = default;
    WallClock& operator=(const WallClock&) = default;
};

// The system's clock.
class SystemWallClock final : public WallClock {
public:
    [[nodiscard]] std::chrono::system_clock::time_point now() const override
    {
        return std::chrono::system_clock::now();
    }
};

} // namespace orvane::platform
