/*
 * Loads the server settings and checks and builds addresses with libcurl's URL API. url() checks
 * the endpoint again on each call, so a stored address that is not valid never produces a request
 * address.
 */
#include "platform/llm/LanguageModelServerSettings.h"

#include <curl/curl.h>

#include <memory>

namespace orvane::platform {

namespace {

std::optional<std::string> nonEmpty(std::optional<std::string> value)
{
    // A stored empty string counts as absent, so clearing a field means "not set up" rather than
    // "".
    if (value && value->empty()) return std::nullopt;
    return value;
}

// Whether `part` of `url` is present.
bool has(CURLU* url, CURLUPart part)
{
    char* value = nullptr;
    const bool present = curl_url_get(url, part, &value, 0) == CURLUE_OK;
    // Freed whether or not curl_url_get set it; it stays nullptr on failure.
    curl_free(value);
    return present;
}

} // namespace

LanguageModelServerSettings LanguageModelServerSettings::load(const UserDefaults& defaults)
{
    return {nonEmpty(defaults.string(endpointKey)), nonEmpty(defaults.string(modelKey))};
}

bool LanguageModelServerSettings::isValidEndpoint(std::string_view endpoint)
{
    const std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> url(curl_url(), &curl_url_cleanup);
    if (!url || curl_url_set(url.get(), CURLUPART_URL, std::string(endpoint).c_str(), 0) != CURLUE_OK) return false;
    char* scheme = nullptr;
    if (curl_url_get(url.get(), CURLUPART_SCHEME, &scheme, 0) != CURLUE_OK) return false;
    const std::string schemeText(scheme);
    curl_free(scheme);
    return (schemeText == "http" || schemeText == "https") && has(url.get(), CURLUPART_HOST) &&
           !has(url.get(), CURLUPART_QUERY) && !has(url.get(), CURLUPART_FRAGMENT);
}

std::optional<std::string> LanguageModelServerSettings::url(std::string_view path) const
{
    if (!endpoint || !isValidEndpoint(*endpoint)) return std::nullopt;
    std::string base = *endpoint;
    while (!base.empty() && base.back() == '/') base.pop_back();
    return base + std::string(path);
}

} // namespace orvane::platform
