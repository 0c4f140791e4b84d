#include "cli/TerminalLevelMeter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace orvane::cli {

namespace {

// From the shortest bar (3 points) to the tallest (18).
constexpr std::array<const char*, 8> heights{"▁", "▂", "▃", "▄", "▅", "▆", "▇", "█"};

} // namespace

std::string TerminalLevelMeter::bars(float level)
{
    const double clamped = std::isnan(level) ? 0.0 : std::clamp(static_cast<double>(level), 0.0, 1.0);
    std::string drawn;
    for (const double factor : barFactors) {
        const double points = 3 + 15 * std::min(1.0, clamped * factor);
        const auto step = static_cast<std::size_t>(std::lround((points - 3) / 15 * 7));
        drawn += heights[step];
    }
    return drawn;
}

void TerminalLevelMeter::show(float level, double seconds, double totalSeconds)
{
    char time[48];
    std::snprintf(time, sizeof time, "%.1f s / %.1f s", seconds, totalSeconds);
    // Red dot, the bars, the time; the line is rewritten in place.
    out_ << "\r\033[31m●\033[0m " << bars(level) << "  " << time << "\033[K" << std::flush;
}

void TerminalLevelMeter::clear()
{
    out_ << "\r\033[K" << std::flush;
}

} // namespace orvane::cli
