#pragma once

#include <nlohmann/json.hpp>

#include <algorithm>
#include <vector>

namespace orvane::testing {

// The events of `orvane dictate` after the recording meter: without the run of recording overlay
// events at the start (its first show and the level updates, whose number depends on timing).
// A meter shown again later, over a failure for example, stays in.
inline std::vector<nlohmann::json> afterTheRecordingMeter(const std::vector<nlohmann::json>& events)
{
    const auto isMeter = [](const nlohmann::json& event) {
        return event["event"] == "overlay" && event["mode"] == "recording";
    };
    return {std::find_if_not(events.begin(), events.end(), isMeter), events.end()};
}

} // namespace orvane::testing
