/*
 * Reads the two stored settings, keeping the struct's defaults for absent keys, and turns the
 * endpoint into a server address on demand.
 */
#include "platform/speechserver/SpeechServerSettings.h"

namespace orvane::platform {

SpeechServerSettings SpeechServerSettings::load(const UserDefaults& defaults)
{
    SpeechServerSettings settings;
    if (const auto stored = defaults.object(endpointKey)) {
        const auto* text = stored->get<std::string>();
        // A stored value that is not text leaves the endpoint empty rather than keeping the
        // default.
        settings.endpoint = text ? *text : std::string();
    }
    if (const auto stored = defaults.object(modelKey)) {
        if (const auto* text = stored->get<std::string>()) settings.model = *text;
    }
    return settings;
}

std::optional<SpeechServerAddress> SpeechServerSettings::address() const
{
    auto parsed = SpeechServerAddress::parse(endpoint);
    // Any parse failure, whatever its reason, comes out as nothing.
    if (auto* address = std::get_if<SpeechServerAddress>(&parsed)) return std::move(*address);
    return std::nullopt;
}

} // namespace orvane::platform
