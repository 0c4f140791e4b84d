#pragma once

#include "async/Published.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace orvane::platform {

// One audio device as the system describes it, before any rule of the program is applied: an
// adapter reports what it could read and leaves the judging to its reader.
struct AudioDeviceDescription {
    // The system's handle of the device, valid while it is connected.
    std::uint32_t objectID = 0;
    // The device's unique identifier, stable across reconnections and restarts; empty when it
    // could not be read.
    std::string uid;
    // The name shown to the user; nothing when it could not be read.
    std::optional<std::string> name;
    // The channels the device records; 0 for a device that only plays (or whose input could not
    // be read).
    std::uint32_t inputChannelCount = 0;

    friend bool operator==(const AudioDeviceDescription&, const AudioDeviceDescription&) = default;
};

// The machine's audio devices: enumeration, the default input and change notifications.
//
// Threads: `devices` and `defaultInputDeviceUID` ask the system, which may take as long as the
// adapter lets another process take to answer: callers make them from a background executor,
// never from a thread that must keep turning (the desktop's main thread). They throw nothing. The change handler is called on a thread of the
// adapter's choosing, never while `observeChanges` or the destruction of its subscription is
// running, and never after that destruction has returned.
class AudioDevices {
public:
    virtual ~AudioDevices() = default;

    // Every device, inputs and outputs alike, in the system's order; nothing when the system gave
    // no answer (a sound service that is not running, or does not answer in time), which is not
    // the same as a machine without devices.
    [[nodiscard]] virtual std::optional<std::vector<AudioDeviceDescription>> devices() const = 0;

    // The unique identifier of the system's default input device, when there is one (and the
    // system answered).
    [[nodiscard]] virtual std::optional<std::string> defaultInputDeviceUID() const = 0;

    // Calls `handler` whenever devices come, go or change (the default input included) until the
    // subscription is destroyed. A change may come in bursts (a device's volume being dragged):
    // the handler only takes note.
    [[nodiscard]] virtual async::Subscription observeChanges(std::function<void()> handler) = 0;

protected:
    AudioDevices() = default;
    AudioDevices(const AudioDevices&) = default;
    AudioDevices& operator=(const AudioDevices&) = default;
};

} // namespace orvane::platform
