#pragma once

#include "platform/speechserver/WebSocketEndpoint.h"
#include "platform/UserDefaults.h"

#include <optional>
#include <string>
#include <string_view>

namespace orvane::platform {

// Which local speech server recognises speech, kept in the user-defaults store:
//   "speech.server.endpoint"  the server's WebSocket address; absent: ws://127.0.0.1:2700, the
//                             usual port of such servers on this machine; an empty string
//                             switches the server off.
// Without a change by the user only this machine's loopback interface is contacted, so audio
// stays on the machine unless the user names another host.
struct SpeechServerSettings {
    static constexpr std::string_view endpointKey = "speech.server.endpoint";
    static constexpr std::string_view defaultEndpoint = "ws://127.0.0.1:2700";

    // The address as stored; empty when the server is switched off.
    std::string endpoint{defaultEndpoint};

    friend bool operator==(const SpeechServerSettings&, const SpeechServerSettings&) = default;

    // The stored settings. A value that is not text counts as an unusable address.
    [[nodiscard]] static SpeechServerSettings load(const UserDefaults& defaults);

    // The server to contact, or nothing when none is set up or the address is not usable.
    [[nodiscard]] std::optional<WebSocketEndpoint> server() const { return WebSocketEndpoint::parse(endpoint); }
};

} // namespace orvane::platform
