#pragma once

#include "platform/UserDefaults.h"

#include <optional>
#include <string>
#include <string_view>

namespace orvane::platform {

// Which local language-model server judges contextual fillers: a server with the
// OpenAI-compatible chat API (llama.cpp's server, Ollama, LM Studio). Kept in the user-defaults
// store:
//   "fillerRemoval.languageModel.endpoint"  the server's base address without "/v1"
//                                           ("http://127.0.0.1:8080"); absent: no model set up
//   "fillerRemoval.languageModel.model"     the model to ask for; absent: the server's default
// Nothing is contacted until the user enters an address, so transcripts stay on the machine
// unless the user names another host.
struct LanguageModelServerSettings {
    static constexpr std::string_view endpointKey = "fillerRemoval.languageModel.endpoint";
    static constexpr std::string_view modelKey = "fillerRemoval.languageModel.model";

    std::optional<std::string> endpoint;
    std::optional<std::string> model;

    friend bool operator==(const LanguageModelServerSettings&, const LanguageModelServerSettings&) = default;

    // The stored settings; a key holding an empty string counts as absent.
    [[nodiscard]] static LanguageModelServerSettings load(const UserDefaults& defaults);

    // Whether `endpoint` can be a server's base address: an absolute http or https address with
    // a host and no query or fragment.
    [[nodiscard]] static bool isValidEndpoint(std::string_view endpoint);

    // The address of `path` ("/v1/models") on the server: the endpoint without trailing
    // slashes, then `path`. nullopt when no endpoint is set or it is not valid.
    [[nodiscard]] std::optional<std::string> url(std::string_view path) const;
};

} // namespace orvane::platform
