#include "platform/speechserver/WebSocketEndpoint.h"

// Boost.URL is used header-only: this is the one translation unit that compiles it.
#include <boost/url/grammar/ci_string.hpp>
#include <boost/url/parse.hpp>
#include <boost/url/src.hpp>

#include <charconv>

namespace orvane::platform {

namespace {

bool isLoopbackAddress(const boost::urls::url_view& url)
{
    switch (url.host_type()) {
    case boost::urls::host_type::ipv4:
        // Any 127.x.x.x address counts, not only 127.0.0.1.
        return url.host_ipv4_address().to_bytes()[0] == 127;
    case boost::urls::host_type::ipv6: {
        const auto address = url.host_ipv6_address();
        if (address.is_loopback()) return true;
        // Bytes 12 to 15 of an IPv4-mapped address hold the IPv4 address, so byte 12 is its first
        // octet.
        return address.is_v4_mapped() && address.to_bytes()[12] == 127;
    }
    case boost::urls::host_type::name:
        // Only the name localhost is loopback, in any case; other names are not resolved here.
        return boost::urls::grammar::ci_is_equal(url.host(), "localhost");
    default:
        return false;
    }
}

std::optional<std::uint16_t> portOf(const boost::urls::url_view& url)
{
    if (!url.has_port()) return std::uint16_t{80};
    const std::string_view digits = url.port();
    unsigned value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() || value == 0 || value > 65535)
        return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

} // namespace

std::optional<WebSocketEndpoint> WebSocketEndpoint::parse(std::string_view address)
{
    const auto parsed = boost::urls::parse_uri(address);
    if (!parsed) return std::nullopt;
    const boost::urls::url_view& url = *parsed;
    if (url.scheme_id() != boost::urls::scheme::ws || !url.has_authority() || url.has_userinfo() || url.has_fragment())
        return std::nullopt;
    const auto hostType = url.host_type();
    if (hostType != boost::urls::host_type::ipv4 && hostType != boost::urls::host_type::ipv6 &&
        hostType != boost::urls::host_type::name)
        return std::nullopt;
    if (url.encoded_host().empty()) return std::nullopt;
    const auto port = portOf(url);
    if (!port) return std::nullopt;

    WebSocketEndpoint endpoint;
    // For IP literals host_address gives the bare address, which the resolver takes.
    endpoint.host = hostType == boost::urls::host_type::name ? std::string(url.host()) : std::string(url.host_address());
    endpoint.port = *port;
    endpoint.target = std::string(url.encoded_target());
    if (endpoint.target.empty() || endpoint.target.front() != '/') endpoint.target.insert(0, "/");
    // The Host header always names the port, even the default one.
    endpoint.hostHeader = std::string(url.encoded_host()) + ":" + std::to_string(*port);
    endpoint.isLoopback = isLoopbackAddress(url);
    return endpoint;
}

} // namespace orvane::platform
