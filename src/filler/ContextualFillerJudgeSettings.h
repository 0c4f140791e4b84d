#pragma once

#include "platform/UserDefaults.h"

#include <string>
#include <string_view>

namespace orvane::filler {

// Which judge decides the contextual fillers.
enum class ContextualFillerJudgeKind {
    builtin,       // BuiltinContextualFillerJudge: rules on the word tokenizer's analysis
    languageModel, // FoundationModelContextualFillerJudge on a local language-model server
};

// The stored form of a kind: "builtin" or "languageModel".
[[nodiscard]] constexpr std::string_view rawValue(ContextualFillerJudgeKind kind) noexcept
{
    return kind == ContextualFillerJudgeKind::builtin ? "builtin" : "languageModel";
}

// The judge of contextual fillers and the language-model server it may ask, as kept in the
// user-defaults store:
//   "fillerRemoval.judge"                   "builtin" or "languageModel" (a string)
//   "fillerRemoval.languageModel.endpoint"  the server's base address ("http://127.0.0.1:8080")
//   "fillerRemoval.languageModel.model"     the model to ask for; absent: the first one the server lists
// Without a stored judge, a stored address means the language model (chosen before the built-in
// judge existed), anything else the built-in judge; a stored judge of another value is the
// built-in one. The server keys are the ones the language-model adapter reads.
struct ContextualFillerJudgeSettings {
    static constexpr std::string_view judgeKey = "fillerRemoval.judge";
    static constexpr std::string_view endpointKey = "fillerRemoval.languageModel.endpoint";
    static constexpr std::string_view modelKey = "fillerRemoval.languageModel.model";

    ContextualFillerJudgeKind judge = ContextualFillerJudgeKind::builtin;
    // Empty when none is stored.
    std::string endpoint;
    std::string model;

    friend bool operator==(const ContextualFillerJudgeSettings&, const ContextualFillerJudgeSettings&) = default;

    [[nodiscard]] static ContextualFillerJudgeSettings load(const platform::UserDefaults& defaults);
    // The judge alone: quick enough for every judgement.
    [[nodiscard]] static ContextualFillerJudgeKind loadJudge(const platform::UserDefaults& defaults);

    static void saveJudge(ContextualFillerJudgeKind judge, platform::UserDefaults& defaults);
    // Each stores its text, or removes the key when the text is empty.
    static void saveEndpoint(std::string_view endpoint, platform::UserDefaults& defaults);
    static void saveModel(std::string_view model, platform::UserDefaults& defaults);
};

} // namespace orvane::filler
