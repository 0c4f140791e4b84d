#pragma once

#include "platform/pulse/PulseConnection.h"
#include "platform/SystemPermissions.h"

#include <functional>
#include <memory>

namespace orvane::platform {

// Microphone access on a Linux desktop, where the sound server is the one that lets a program
// record or not: access is `authorized` once the server has accepted this client, `denied`
// once it has refused it (PulseAudio's cookie and credential checks, PipeWire's access
// control). The number of microphones plays no part: without any, the capture fails on its own.
//
// There is no prompt. The answer is the shared connection's, kept and renewed in the background
// by its reconnections, so reading it never waits; the permissions' refresh reads it every
// 2 seconds on the main thread. The microphone half of the platform's SystemPermissions adapter
// delegates to it.
class PulseMicrophoneAuthorization {
public:
    // Throws std::invalid_argument without a connection.
    explicit PulseMicrophoneAuthorization(std::shared_ptr<PulseConnection> connection);

    // `notDetermined` until the server has answered for the first time (also while no server
    // can be reached).
    [[nodiscard]] MicrophoneAuthorizationStatus microphoneAuthorizationStatus() const noexcept;

    // Asks the server now when not connected, and calls `completion` once, on any thread, with
    // whether recording may go ahead: true unless the server refused this client. Without a
    // reachable server nothing denies access (the capture then finds no microphone and says so).
    void requestMicrophoneAccess(std::function<void(bool granted)> completion);

private:
    const std::shared_ptr<PulseConnection> connection_;
};

} // namespace orvane::platform
