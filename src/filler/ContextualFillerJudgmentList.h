#pragma once

#include "platform/LanguageModel.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace orvane::filler {

// The language model's verdict on one candidate.
struct ContextualFillerJudgment {
    // The candidate id, copied from the prompt.
    std::int64_t id = 0;
    // True only when this very occurrence is a hesitation filler without meaning in the sentence.
    bool isFiller = false;

    friend bool operator==(const ContextualFillerJudgment&, const ContextualFillerJudgment&) = default;
};

// What the language model generates for one prompt: a verdict per candidate, in its own order
// (ids may be missing, repeated or unknown; the judge checks them).
struct ContextualFillerJudgmentList {
    std::vector<ContextualFillerJudgment> judgments;

    friend bool operator==(const ContextualFillerJudgmentList&, const ContextualFillerJudgmentList&) = default;

    // The JSON Schema the model generates against. Its descriptions are part of what the model
    // reads, so they are fixed texts; the properties carry no further constraints (ranges,
    // counts, patterns):
    //   {"type":"object","title":"ContextualFillerJudgmentList","description":"Judgments for ...",
    //    "properties":{"judgments":{"type":"array","description":"One judgment for every ...",
    //      "items":{"type":"object","title":"ContextualFillerJudgment","description":"Whether ...",
    //        "properties":{"id":{"type":"integer",...},"isFiller":{"type":"boolean",...}},
    //        "required":["id","isFiller"],"additionalProperties":false}}},
    //    "required":["judgments"],"additionalProperties":false}
    [[nodiscard]] static platform::LanguageModelGenerationSchema generationSchema();

    // The list held by `json` when it fits the schema exactly: an object with "judgments" only,
    // each judgment an object with an integer "id" (64-bit) and a boolean "isFiller" only;
    // nullopt for anything else (including a partial answer cut off by the token limit).
    [[nodiscard]] static std::optional<ContextualFillerJudgmentList> decode(std::string_view json);
};

} // namespace orvane::filler
