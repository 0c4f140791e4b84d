#pragma once

#include "platform/pulse/PulseConnection.h"

#include <pulse/pulseaudio.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Queries of the server's sources, shared by the device list and the audio engine. Each runs
// under the connection's lock and gives nothing when the server does not answer in time, the
// connection is down, or the server reports an error.
namespace orvane::platform::pulse {

// One source as the server describes it.
struct Source {
    // Valid while the source exists.
    std::uint32_t index = PA_INVALID_INDEX;
    // Unique on the server and stable across restarts: what a stored choice keeps.
    std::string name;
    // Nothing when the server gives no (or an empty) description.
    std::optional<std::string> description;
    // A monitor records what an output plays; it is no microphone.
    bool isMonitor = false;
    pa_sample_spec sampleSpec{};
    pa_channel_map channelMap{};
};

[[nodiscard]] std::optional<std::vector<Source>> listSources(PulseConnection& connection, const PulseConnection::Lock& lock,
                                                             PulseConnection::Deadline deadline);
[[nodiscard]] std::optional<Source> sourceNamed(PulseConnection& connection, const PulseConnection::Lock& lock,
                                                PulseConnection::Deadline deadline, const std::string& name);
[[nodiscard]] std::optional<Source> sourceAt(PulseConnection& connection, const PulseConnection::Lock& lock,
                                             PulseConnection::Deadline deadline, std::uint32_t index);
// The server's default source, unless it is a monitor: a default that records an output is no
// default microphone.
[[nodiscard]] std::optional<Source> defaultInputSource(PulseConnection& connection, const PulseConnection::Lock& lock,
                                                       PulseConnection::Deadline deadline);

} // namespace orvane::platform::pulse
