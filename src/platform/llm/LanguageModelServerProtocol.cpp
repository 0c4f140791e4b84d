/*
 * Reads server answers with nlohmann's non-throwing parse: malformed JSON becomes a discarded
 * value, which fails the object check and yields nullopt.
 */
#include "platform/llm/LanguageModelServerProtocol.h"

#include <nlohmann/json.hpp>

namespace orvane::platform {

std::optional<std::vector<std::string>> LanguageModelServerProtocol::listedModels(std::string_view body)
{
    const auto answer = nlohmann::json::parse(body, nullptr, false);
    if (!answer.is_object() || !answer.contains("data") || !answer["data"].is_array()) return std::nullopt;
    std::vector<std::string> models;
    // Entries without a string id are skipped: [{"id":1},{"id":"a"}] gives ["a"], and a list with
    // no usable entry gives an empty vector, which availabilityIn() takes as noModelLoaded.
    for (const auto& entry : answer["data"]) {
        if (entry.is_object() && entry.contains("id") && entry["id"].is_string())
            models.push_back(entry["id"].get<std::string>());
    }
    return models;
}

std::optional<std::string> LanguageModelServerProtocol::completionContent(std::string_view body)
{
    const auto answer = nlohmann::json::parse(body, nullptr, false);
    if (!answer.is_object() || !answer.contains("choices")) return std::nullopt;
    const auto& choices = answer["choices"];
    // Only the first choice is read; any further choices are ignored.
    if (!choices.is_array() || choices.empty() || !choices[0].is_object() || !choices[0].contains("message"))
        return std::nullopt;
    const auto& message = choices[0]["message"];
    // Content that is null or not a string gives nullopt.
    if (!message.is_object() || !message.contains("content") || !message["content"].is_string()) return std::nullopt;
    return message["content"].get<std::string>();
}

} // namespace orvane::platform
