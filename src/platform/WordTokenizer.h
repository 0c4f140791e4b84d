#pragma once

#include "platform/CharacterRange.h"

#include <string_view>
#include <vector>

namespace orvane::platform {

// Splits Japanese text into its words, as a morphological analyser sees them. Filler removal asks
// it where words begin and end, so that a filler is only ever taken out as a word of its own.
class WordTokenizer {
public:
    virtual ~WordTokenizer() = default;

    // The word tokens of `text` as character ranges (whole grapheme clusters: a token that an
    // analyser cuts inside a cluster is widened to the cluster's edges), in text order: each
    // token begins and ends no earlier than the one before it. Tokens do not overlap, except
    // that tokens widened to the same cluster may share it. Characters outside every token
    // (white space) belong to no word. `text` must be valid
    // UTF-8, otherwise std::invalid_argument is thrown. May be called from any thread, also
    // from several at once.
    [[nodiscard]] virtual std::vector<CharacterRange> wordTokens(std::string_view text) const = 0;
};

} // namespace orvane::platform
