#include "FillerPrinters.h"
#include "filler/FillerRemovalTextProcessor.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvane::filler {
namespace {

using Processor = FillerRemovalTextProcessor;

TEST(FillerTextNormalization, FoldsKatakanaToHiraganaAndLongVowelVariantsToOneMark)
{
    struct Case {
        std::string text;
        std::string normalized;
    };
    const Case cases[] = {
        {"", ""},
        {"エー", "えー"},
        {"エーーー", "えー"},
        {"えー〜~∼", "えー"},
        {"ーえ", "ーえ"},
        {"ー ー", "ー ー"}, // a space ends the run
        {"ァアヴヵヶ", "ぁあゔゕゖ"},
        {"ガ", "が"},
        {"ヷヺ・ヽ", "ヷヺ・ヽ"},   // beyond U+30F6
        {"ｱｰ", "ｱｰ"},             // half-width forms stay
        {"え～", "え～"},           // the fullwidth tilde is no long-vowel mark
        {"Ａa", "Ａa"},             // no width or case folding
        {"カ\u3099", "カ\u3099"},   // two scalars: not a single katakana
        {"~\u0301", "~\u0301"},     // a tilde carrying a mark is another character
        {"まあ、マア。", "まあ、まあ。"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Processor::normalizedText(c.text), c.normalized) << c.text;
    }
}

TEST(FillerTextNormalization, ARunOfLongVowelMarksIsOneCharacterCoveringTheRun)
{
    EXPECT_THAT(Processor::normalizedCharacters("エーーー"),
                ::testing::ElementsAre(NormalizedCharacter{"え", {0, 1}}, NormalizedCharacter{"ー", {1, 4}}));
    EXPECT_THAT(Processor::normalizedCharacters("えー〜~"),
                ::testing::ElementsAre(NormalizedCharacter{"え", {0, 1}}, NormalizedCharacter{"ー", {1, 4}}));
    // Ranges count grapheme clusters: the flag and the accented e are one character each.
    EXPECT_THAT(Processor::normalizedCharacters("🇯🇵e\u0301ーア"),
                ::testing::ElementsAre(NormalizedCharacter{"🇯🇵", {0, 1}}, NormalizedCharacter{"e\u0301", {1, 2}},
                                       NormalizedCharacter{"ー", {2, 3}}, NormalizedCharacter{"あ", {3, 4}}));
    EXPECT_THAT(Processor::normalizedCharacters(""), ::testing::IsEmpty());
}

} // namespace
} // namespace orvane::filler
