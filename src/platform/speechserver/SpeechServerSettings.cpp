#include "platform/speechserver/SpeechServerSettings.h"

namespace orvane::platform {

SpeechServerSettings SpeechServerSettings::load(const UserDefaults& defaults)
{
    SpeechServerSettings settings;
    const auto stored = defaults.object(endpointKey);
    if (!stored) return settings;
    const auto* text = stored->get<std::string>();
    settings.endpoint = text ? *text : std::string();
    return settings;
}

} // namespace orvane::platform
