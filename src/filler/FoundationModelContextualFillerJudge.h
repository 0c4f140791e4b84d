#pragma once

#include "filler/ContextualFillerJudging.h"
#include "platform/LanguageModel.h"

#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace orvane::filler {

// The contextual judge on the local language model: all candidates of one text go to the model
// in one prompt, under fixed instructions, and come back as one ContextualFillerJudgmentList
// generated against its schema, with greedy decoding and at most 256 tokens.
//
// Every `judge` call opens its own session, so nothing of one dictation carries over to the
// next. The answer is used only when it judges exactly the ids asked about (a repeated id: the
// later verdict wins); otherwise the call fails with FillerRemovalError::inconsistentJudgment.
class FoundationModelContextualFillerJudge final : public ContextualFillerJudging {
public:
    // The session's instructions, one line of 530 bytes.
    static constexpr std::string_view instructions =
        "You classify exact occurrences of Japanese words as spoken fillers. Return one judgment for every "
        "candidate id. Never rewrite the sentence. The exact occurrence to judge is enclosed in <target> tags. "
        "Mark true only when that tagged occurrence is a meaningless hesitation or connective filler. Mark false "
        "when it carries meaning. For example, both occurrences in 「まあまあ良い」 are meaningful, 「その本」 and "
        "「あの人」 are meaningful, and 「ちょっと寒い」 can be meaningful. When uncertain, mark false.";
    // What the prompt says before the candidates.
    static constexpr std::string_view promptIntroduction =
        "Classify each tagged candidate occurrence. The context may contain other filler words; judge only the "
        "occurrence inside the <target> tags.\n\n";
    static constexpr std::string_view japaneseLocale = "ja-JP";
    static constexpr int maximumResponseTokens = 256;

    explicit FoundationModelContextualFillerJudge(std::shared_ptr<platform::LanguageModel> model);

    // unsupportedLanguage when the model does not handle Japanese (its availability is then not
    // asked); otherwise the model's availability.
    [[nodiscard]] FillerAssistantStatus assistantStatus() const override;

    // No requests: an empty map at once, without asking the model or its status. An unavailable
    // model: FillerRemovalError::assistantUnavailable. Errors of the model pass unchanged; an
    // answer that does not fit the schema is LanguageModelError::decodingFailure.
    async::Task<ContextualFillerJudgments> judge(std::vector<ContextualFillerRequest> requests) override;

    // promptIntroduction, then one block per request, "id: 1\nword: その\ncontext: <target>その</target>…",
    // the blocks apart by "\n---\n".
    [[nodiscard]] static std::string prompt(std::span<const ContextualFillerRequest> requests);

private:
    static async::Task<ContextualFillerJudgments> ask(std::shared_ptr<platform::LanguageModel> model,
                                                      std::vector<ContextualFillerRequest> requests);

    std::shared_ptr<platform::LanguageModel> model_;
};

} // namespace orvane::filler
