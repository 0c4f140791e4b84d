#pragma once

#include "async/Executor.h"
#include "platform/pulse/PulseAudioDevices.h"
#include "platform/pulse/PulseConnection.h"
#include "platform/UserDefaults.h"
#include "speech/MicrophoneCapture.h"

#include <memory>
#include <optional>
#include <string>

namespace orvane::cli {

// The sound server's microphones for the commands that record: one connection to the user's
// server (PULSE_SERVER, libpulse's client configuration, or the session's server), its device
// list, its answer about access, and captures of the chosen microphone.
class MicrophoneInput {
public:
    MicrophoneInput();

    [[nodiscard]] const std::shared_ptr<platform::PulseAudioDevices>& devices() const noexcept { return devices_; }

    // Waits for the server's answer to this program (a connection in progress included).
    [[nodiscard]] platform::PulseConnection::Admission admission() const;

    // A capture, for one recording, of the microphone stored under "input.microphone.uid" in
    // `defaults` (the default input when that one is absent); when the server ends the recording
    // before it is stopped, the capture's stream ends and it reports the interruption. `clock`
    // (the main executor) and `background` (which asks the server) must outlive the capture.
    [[nodiscard]] std::shared_ptr<speech::MicrophoneCapture> makeCapture(
        std::shared_ptr<const platform::UserDefaults> defaults, const async::Executor& clock,
        async::Executor& background) const;

    // The name of the microphone a capture would record now.
    [[nodiscard]] std::optional<std::string> chosenMicrophoneName(const platform::UserDefaults& defaults) const;

private:
    std::shared_ptr<platform::PulseConnection> connection_;
    std::shared_ptr<platform::PulseAudioDevices> devices_;
    std::shared_ptr<platform::SystemPermissions> permissions_;
};

} // namespace orvane::cli
