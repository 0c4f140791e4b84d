/*
 * Converts each SpeechModelStatus to its raw string and back through one shared table, so both
 * directions always agree; each lookup scans the four entries in order.
 */
#include "speech/SpeechModelStatus.h"

#include <array>
#include <utility>

namespace orvane::speech {

namespace {

constexpr std::array<std::pair<SpeechModelStatus, std::string_view>, 4> rawValues{{
    {SpeechModelStatus::unsupported, "unsupported"},
    {SpeechModelStatus::supported, "supported"},
    {SpeechModelStatus::downloading, "downloading"},
    {SpeechModelStatus::installed, "installed"},
}};

} // namespace

std::string_view rawValue(SpeechModelStatus status) noexcept
{
    for (const auto& [candidate, raw] : rawValues)
        if (candidate == status) return raw;
    // Only a value outside the four named enumerators gets here, and it maps to an empty view.
    return {};
}

std::optional<SpeechModelStatus> speechModelStatusFromRawValue(std::string_view raw) noexcept
{
    for (const auto& [status, candidate] : rawValues)
        if (candidate == raw) return status;
    return std::nullopt;
}

} // namespace orvane::speech
