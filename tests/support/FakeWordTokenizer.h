#pragma once

#include "base/Unicode.h"
#include "platform/WordTokenizer.h"

#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>

namespace orvane::testing {

// A word tokenizer with tokens set per text, of no known class; a text without tokens set has
// none, so that every candidate counts as a word of its own.
class FakeWordTokenizer final : public platform::WordTokenizer {
public:
    void setTokens(std::string text, std::vector<platform::CharacterRange> tokens)
    {
        tokens_[std::move(text)] = std::move(tokens);
    }

    [[nodiscard]] std::vector<platform::WordToken> analyze(std::string_view text) const override
    {
        if (!base::isValidUtf8(text)) throw std::invalid_argument("FakeWordTokenizer: text is not valid UTF-8");
        std::vector<platform::WordToken> words;
        if (const auto found = tokens_.find(text); found != tokens_.end()) {
            for (const auto& range : found->second) words.push_back({range, platform::PartOfSpeech::unknown, {}});
        }
        return words;
    }

private:
    std::map<std::string, std::vector<platform::CharacterRange>, std::less<>> tokens_;
};

} // namespace orvane::testing
