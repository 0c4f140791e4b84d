#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvane::platform {

// Where a WebSocket server listens, read from an address such as "ws://127.0.0.1:2700" or
// "ws://[::1]:2700/asr". Only plain WebSocket addresses ("ws") are taken: no TLS, no user name
// or password, no fragment.
struct WebSocketEndpoint {
    // The host to connect to: a name or an address, IPv6 without its brackets.
    std::string host;
    std::uint16_t port = 80;
    // The path and query to ask for in the handshake; "/" when the address has none.
    std::string target;
    // The Host header of the handshake: the host as written (IPv6 in brackets) and the port.
    std::string hostHeader;
    // Whether the host is this machine's loopback interface: "localhost", 127.0.0.0/8 or ::1 (also
    // as a mapped IPv4 address). A connection to "localhost" then takes only loopback addresses,
    // whatever the name resolves to.
    bool isLoopback = false;

    friend bool operator==(const WebSocketEndpoint&, const WebSocketEndpoint&) = default;

    // The endpoint of `address`, or nothing when it is not a usable ws address.
    [[nodiscard]] static std::optional<WebSocketEndpoint> parse(std::string_view address);
};

} // namespace orvane::platform
