#pragma once

#include <array>
#include <ostream>
#include <string>

namespace orvane::cli {

// The recording overlay's level meter on one terminal line: a red dot, then seven bars whose
// heights follow the level as the overlay's do (3 + 15 × min(1, level × factor) points of at
// most 18), each drawn as the block character of the nearest height.
class TerminalLevelMeter {
public:
    static constexpr std::array<double, 7> barFactors{0.55, 0.8, 1.0, 0.72, 0.95, 0.66, 0.45};

    // The seven bars for `level` (nominally 0 to 1; a level that is not a number counts as 0).
    [[nodiscard]] static std::string bars(float level);

    explicit TerminalLevelMeter(std::ostream& out) : out_(out) {}

    // Redraws the line: the meter, then how much of the recording has passed.
    void show(float level, double seconds, double totalSeconds);
    // Erases the line.
    void clear();

private:
    std::ostream& out_;
};

} // namespace orvane::cli
