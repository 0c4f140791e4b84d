#pragma once

#include "platform/AudioDevices.h"
#include "platform/pulse/PulseConnection.h"

#include <memory>

namespace orvane::platform {

// The sound server's sources as the machine's audio devices. A source's index is its object
// id, its name (unique, and stable across reconnections and server restarts) its uid, its
// description its name, and its sample spec's channels its input channels. A monitor of an
// output records what the output plays: it is described as the output it belongs to, a device
// with no input channels. The default input is the server's default source, absent when that
// is a monitor.
//
// Queries go through the shared connection and wait for the server (its request timeout at
// most); a connection in trouble, or a server that does not answer in time, gives no list (and
// no default). Change handlers run on the connection's thread (PulseConnection::observeChanges):
// for every change of a source (its volume included) or of the server's defaults, and when the
// server comes or goes.
class PulseAudioDevices final : public AudioDevices {
public:
    // Throws std::invalid_argument without a connection.
    explicit PulseAudioDevices(std::shared_ptr<PulseConnection> connection);

    [[nodiscard]] std::optional<std::vector<AudioDeviceDescription>> devices() const override;
    [[nodiscard]] std::optional<std::string> defaultInputDeviceUID() const override;
    [[nodiscard]] async::Subscription observeChanges(std::function<void()> handler) override;

private:
    const std::shared_ptr<PulseConnection> connection_;
};

} // namespace orvane::platform
