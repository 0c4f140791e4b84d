#pragma once

#include "filler/ContextualFillerJudging.h"
#include "platform/WordTokenizer.h"

#include <memory>

namespace orvane::filler {

// The contextual judge that needs no language model: it analyses each candidate's context with
// the word tokenizer and decides by the words around it, so that contextual removal works on
// every computer and within the remover's time limit.
//
// Precision comes first: removing a word that meant something is worse than keeping a filler,
// so every rule names the one shape in which its word is a hesitation, and everything else —
// a word it has no rule for (a user's own contextual word), a context it cannot read — is
// content. The rules:
//   その, あの   a filler before a pause («その、明日の会議ですが») or before «です» («あのですね»);
//                a demonstrative otherwise («その本», «あの人»).
//   まあ         a filler before a pause («まあ、そうですね»); a hedge when it leans on what follows
//                («まあいいでしょう»).
//   なんか       a filler before a pause, unless it follows the word it belittles («私なんか»);
//                "something" or a hedge otherwise («なんかが起きた», «なんか変ですね»).
//   ちょっと     always content: as a softener, a degree or a call for attention it means
//                something, and its rare stumbles read the same as its calls («ちょっと、いいですか»).
// A pause is a comma or white space right after the word; a word at the end of a sentence or of
// the text is content.
class BuiltinContextualFillerJudge final : public ContextualFillerJudging {
public:
    explicit BuiltinContextualFillerJudge(std::shared_ptr<const platform::WordTokenizer> tokenizer);

    // Always available: the tokenizer is part of the program.
    [[nodiscard]] FillerAssistantStatus assistantStatus() const override;

    // Judges every request in the calling task; fails only when the tokenizer does.
    async::Task<ContextualFillerJudgments> judge(std::vector<ContextualFillerRequest> requests) override;

    // The verdict on one request: true for a filler. A context without the request's text in
    // "<target>" tags is content.
    [[nodiscard]] static bool isFiller(const ContextualFillerRequest& request, const platform::WordTokenizer& tokenizer);

private:
    static async::Task<ContextualFillerJudgments> judgeAll(std::shared_ptr<const platform::WordTokenizer> tokenizer,
                                                           std::vector<ContextualFillerRequest> requests);

    std::shared_ptr<const platform::WordTokenizer> tokenizer_;
};

} // namespace orvane::filler
