#include "platform/speechserver/SpeechServerAddress.h"

#include "platform/curl/CurlHttpClient.h"

#include <boost/url/parse.hpp>

#include <algorithm>

namespace orvane::platform {

namespace {

bool hasUsablePort(const boost::urls::url_view& url)
{
    // Without a port, the scheme's default applies.
    if (!url.has_port()) return true;
    const std::string_view digits = url.port();
    // At most five digits reach std::stoi, so the conversion cannot overflow int. "0" and "70000"
    // pass this test and then fail the range check.
    if (digits.empty() || digits.size() > 5 || !std::all_of(digits.begin(), digits.end(), [](char c) {
            return c >= '0' && c <= '9';
        }))
        return false;
    const int value = std::stoi(std::string(digits));
    return value > 0 && value <= 65535;
}

} // namespace

std::variant<SpeechServerAddress, SpeechServerAddressProblem> SpeechServerAddress::parse(std::string_view text)
{
    using Problem = SpeechServerAddressProblem;
    const auto parsed = boost::urls::parse_uri(text);
    if (!parsed) return Problem::notAnAddress;
    const boost::urls::url_view& url = *parsed;
    const boost::urls::scheme scheme = url.scheme_id();
    if (scheme == boost::urls::scheme::wss) return Problem::secureWebSocket;
    if (scheme != boost::urls::scheme::ws && scheme != boost::urls::scheme::http && scheme != boost::urls::scheme::https)
        return Problem::unsupportedScheme;
    if (url.has_userinfo()) return Problem::credentials;
    if (url.has_fragment()) return Problem::fragment;
    const auto hostType = url.host_type();
    // A host of another type, such as an IP future literal, is refused.
    if (!url.has_authority() || url.encoded_host().empty() ||
        (hostType != boost::urls::host_type::ipv4 && hostType != boost::urls::host_type::ipv6 &&
         hostType != boost::urls::host_type::name) ||
        !hasUsablePort(url))
        return Problem::notAnAddress;

    SpeechServerAddress address;
    if (scheme == boost::urls::scheme::ws) {
        const auto endpoint = WebSocketEndpoint::parse(text);
        if (!endpoint) return Problem::notAnAddress;
        address.webSocket = *endpoint;
        address.isLoopback = endpoint->isLoopback;
        return address;
    }
    std::string path(url.encoded_path());
    while (!path.empty() && path.back() == '/') path.pop_back();
    if (path.empty()) path = defaultTranscriptionPath;
    address.kind = SpeechServerKind::transcriptionApi;
    // The host and port are kept in their encoded form.
    address.transcriptionUrl = std::string(boost::urls::to_string(scheme)) + "://" + std::string(url.encoded_host_and_port()) + path;
    if (url.has_query()) address.transcriptionUrl += "?" + std::string(url.encoded_query());
    address.isLoopback = CurlHttpClient::isLoopbackUrl(address.transcriptionUrl);
    return address;
}

} // namespace orvane::platform
