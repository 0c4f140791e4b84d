#pragma once

#include "base/Uuid.h"

#include <chrono>
#include <string>

namespace orvane::history {

// A point in time as the history keeps it: seconds since 2001-01-01 00:00:00 UTC, fractional.
// The history file holds exactly this number, so an entry reads back from the file equal to the
// entry that was written.
using SecondsSinceReferenceDate = std::chrono::duration<double>;

// 2001-01-01 00:00:00 UTC.
inline constexpr std::chrono::sys_seconds referenceDate{std::chrono::seconds{978'307'200}};

[[nodiscard]] inline SecondsSinceReferenceDate secondsSinceReferenceDate(std::chrono::system_clock::time_point time)
{
    // Subtracting in the clock's integer ticks first keeps the one rounding to the conversion.
    return std::chrono::duration_cast<SecondsSinceReferenceDate>(time - referenceDate);
}

// One transcript of the history.
struct InputHistoryEntry {
    base::Uuid id;
    // Exactly as it was recorded.
    std::string text;
    SecondsSinceReferenceDate createdAt{};

    friend bool operator==(const InputHistoryEntry&, const InputHistoryEntry&) = default;
};

} // namespace orvane::history
