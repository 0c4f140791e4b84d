#pragma once

#include "platform/CharacterRange.h"

#include <string>
#include <string_view>
#include <vector>

namespace orvane::platform {

// The word classes of Japanese grammar that morphological analysers agree on, coarse enough for
// any dictionary to supply.
enum class PartOfSpeech {
    unknown,       // the analyser did not say
    noun,          // 本, 会議, 明日; also dependent nouns (こと, ん) and adjectival-noun stems (変)
    pronoun,       // これ, あれ, 何
    numeral,       // 三, 十
    prefix,        // お (お電話), 新 (新製品)
    suffix,        // さん, 目, 的
    verb,          // 起きる, 待つ
    adjective,     // 寒い, いい
    adverb,        // まあ, ちょっと, とても
    adnominal,     // その, あの, 大きな: words that only stand before a noun
    conjunction,   // でも, それから
    interjection,  // はい, すみません, そうですね
    filler,        // えーと, なんか: what the analyser's dictionary files as a hesitation
    particle,      // は, が, の, ね, けど
    auxiliaryVerb, // です, ます, た
    symbol,        // punctuation and other signs
};

// One word of a text as the analyser sees it.
struct WordToken {
    // Where it stands (see WordTokenizer::wordTokens for the ranges).
    CharacterRange range;
    PartOfSpeech partOfSpeech = PartOfSpeech::unknown;
    // Its dictionary form («起きる» for «起き»); the word as written when the analyser knows none.
    std::string baseForm;

    friend bool operator==(const WordToken&, const WordToken&) = default;
};

// Splits Japanese text into its words, as a morphological analyser sees them. Filler removal asks
// it where words begin and end, so that a filler is only ever taken out as a word of its own, and
// what kind of word stands around a filler candidate.
class WordTokenizer {
public:
    virtual ~WordTokenizer() = default;

    // The words of `text`, in text order, each with its range, class and dictionary form. The
    // ranges are whole grapheme clusters (a token that an analyser cuts inside a cluster is
    // widened to the cluster's edges): each token begins and ends no earlier than the one before
    // it, and tokens do not overlap, except that tokens widened to the same cluster may share it.
    // Characters outside every token (white space) belong to no word. `text` must be valid UTF-8,
    // otherwise std::invalid_argument is thrown. May be called from any thread, also from several
    // at once.
    [[nodiscard]] virtual std::vector<WordToken> analyze(std::string_view text) const = 0;

    // The ranges of analyze(text).
    [[nodiscard]] std::vector<CharacterRange> wordTokens(std::string_view text) const
    {
        std::vector<CharacterRange> ranges;
        for (const WordToken& token : analyze(text)) ranges.push_back(token.range);
        return ranges;
    }
};

} // namespace orvane::platform
