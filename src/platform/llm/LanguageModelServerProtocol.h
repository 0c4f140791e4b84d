#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::platform {

// How the answers of a server with the OpenAI-compatible chat API are read (what HttpLanguageModel
// sends is described there). Both readers take the body as the server sent it, whatever it is.
struct LanguageModelServerProtocol {
    // The model ids of an answer to GET /v1/models, {"data":[{"id":"..."}, ...]}, in its order;
    // nullopt when it is not such a list.
    [[nodiscard]] static std::optional<std::vector<std::string>> listedModels(std::string_view body);

    // The generated text of a chat completion, choices[0].message.content; nullopt when the body
    // has no such text.
    [[nodiscard]] static std::optional<std::string> completionContent(std::string_view body);
};

} // namespace orvane::platform
