#pragma once

#include <cstdint>
#include <string>

namespace orvane::speech {

// A microphone the user can choose: the system's handle, its stable unique id and its name.
struct InputAudioDevice {
    // The system's handle of the device, valid while it is connected.
    std::uint32_t objectID = 0;
    // Stable across reconnections and restarts; what the stored selection keeps.
    std::string uid;
    // Shown to the user.
    std::string name;

    friend bool operator==(const InputAudioDevice&, const InputAudioDevice&) = default;
};

} // namespace orvane::speech
