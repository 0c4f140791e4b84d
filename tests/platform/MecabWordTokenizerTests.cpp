/*
 * Tests the MeCab-backed tokenizer, which splits text into words reported as half-open character
 * ranges, optionally with a part of speech and dictionary form. One shared tokenizer serves most
 * tests. Others build their own to check that the pinned dictionary is used whatever the user's
 * MeCab resource file says, the error for a missing dictionary, and concurrent use from several
 * threads.
 */
#include "platform/mecab/MecabWordTokenizer.h"

#include "support/ScopedEnvironment.h"
#include "support/TemporaryDirectory.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace orvane::platform {

// Lets gtest print ranges as half-open [lower, upper) in failure messages.
inline void PrintTo(const CharacterRange& range, std::ostream* out)
{
    *out << '[' << range.lower << ", " << range.upper << ')';
}

// Prints the part of speech as its integer value, followed by the dictionary form.
inline void PrintTo(const WordToken& token, std::ostream* out)
{
    PrintTo(token.range, out);
    *out << " class " << static_cast<int>(token.partOfSpeech) << " «" << token.baseForm << "»";
}

namespace {

using ::testing::ElementsAre;
using Ranges = std::vector<CharacterRange>;

const MecabWordTokenizer& tokenizer()
{
    // Built once on first use and shared by every test that calls it, including the threads below.
    static const MecabWordTokenizer instance;
    return instance;
}

TEST(MecabWordTokenizer, ReturnsTheCharacterRangesOfTheWords)
{
    // Ranges count characters, not bytes: 今日 [0,2), は [2,3), 晴れ [3,5), です [5,7), 。[7,8).
    EXPECT_EQ(tokenizer().wordTokens("今日は晴れです。"), (Ranges{{0, 2}, {2, 3}, {3, 5}, {5, 7}, {7, 8}}));
    EXPECT_EQ(tokenizer().wordTokens("えーと、その本"), (Ranges{{0, 3}, {3, 4}, {4, 6}, {6, 7}}));
    EXPECT_THAT(tokenizer().wordTokens(""), ::testing::IsEmpty());
}

TEST(MecabWordTokenizer, GivesEachWordItsClassAndDictionaryForm)
{
    using enum PartOfSpeech;
    // "なんか" comes back as a filler, and the past form "起き" is given as dictionary form "起きる".
    EXPECT_EQ(tokenizer().analyze("なんかが起きた。"), (std::vector<WordToken>{{{0, 3}, filler, "なんか"},
                                                                           {{3, 4}, particle, "が"},
                                                                           {{4, 6}, verb, "起きる"},
                                                                           {{6, 7}, auxiliaryVerb, "た"},
                                                                           {{7, 8}, symbol, "。"}}));
    // The final "で" is given as an auxiliary verb with dictionary form "だ".
    EXPECT_EQ(tokenizer().analyze("あの人とこれを三階で"), (std::vector<WordToken>{{{0, 2}, adnominal, "あの"},
                                                                              {{2, 3}, noun, "人"},
                                                                              {{3, 4}, particle, "と"},
                                                                              {{4, 6}, pronoun, "これ"},
                                                                              {{6, 7}, particle, "を"},
                                                                              {{7, 8}, numeral, "三"},
                                                                              {{8, 9}, suffix, "階"},
                                                                              {{9, 10}, auxiliaryVerb, "だ"}}));
    // A word the dictionary does not know: MeCab's guess, written as it stands.
    const auto guessed = tokenizer().analyze("Zyxwv");
    ASSERT_EQ(guessed.size(), 1u);
    // For an unknown word the dictionary form is the surface text.
    EXPECT_EQ(guessed[0].baseForm, "Zyxwv");
}

TEST(MecabWordTokenizer, KeepsRangesExactAcrossTheWhiteSpaceMecabSkips)
{
    // Skipped spaces leave gaps: in "abc えー def" indices 3 and 6 are spaces, so the words start at
    // 4 and 7.
    EXPECT_EQ(tokenizer().wordTokens("abc えー def"), (Ranges{{0, 3}, {4, 6}, {7, 10}}));
    EXPECT_EQ(tokenizer().wordTokens("  今日\t\tは\n晴れ "), (Ranges{{2, 4}, {6, 7}, {8, 10}}));
}

TEST(MecabWordTokenizer, WidensTokensThatCutAGraphemeClusterToTheWholeCluster)
{
    // MeCab splits the kana from its combining voicing mark, and the family emoji at its joiners.
    for (const auto& token : tokenizer().wordTokens("カ\u3099")) EXPECT_EQ(token, (CharacterRange{0, 1}));
    const auto tokens = tokenizer().wordTokens("👨‍👩‍👧です");
    ASSERT_FALSE(tokens.empty());
    // The family emoji counts as one character, so "です" is [1,3) and every earlier token widens to
    // [0,1).
    EXPECT_EQ(tokens.back(), (CharacterRange{1, 3}));
    for (std::size_t i = 0; i + 1 < tokens.size(); ++i) EXPECT_EQ(tokens[i], (CharacterRange{0, 1}));
}

TEST(MecabWordTokenizer, TakesNulCharactersAndRefusesIllFormedText)
{
    // The explicit length of 13 bytes (6 + 1 + 6) keeps the NUL and the text after it; the NUL
    // counts as one character, [2,3).
    const std::string withNul("今日\0晴れ", 13);
    EXPECT_EQ(tokenizer().wordTokens(withNul), (Ranges{{0, 2}, {2, 3}, {3, 5}}));
    // The trailing bytes are a cut-off UTF-8 sequence, which throws invalid_argument.
    EXPECT_THROW((void)tokenizer().wordTokens("今日\xE3\x81"), std::invalid_argument);
}

TEST(MecabWordTokenizer, UsesThePinnedDictionaryWhateverTheUsersResourceFileSays)
{
    const testing::TemporaryDirectory home;
    // The resource file points at a folder that does not exist, and HOME and MECABRC are set so
    // MeCab would find that file.
    std::ofstream(home / ".mecabrc") << "dicdir = " << (home / "nothing").string() << "\n";
    const testing::ScopedEnvironment homeVariable("HOME", home.path().string());
    const testing::ScopedEnvironment rcVariable("MECABRC", (home / ".mecabrc").string());

    // Built after the environment changes, so it would pick them up if it read them.
    const MecabWordTokenizer pinned;
    EXPECT_EQ(pinned.wordTokens("その本"), (Ranges{{0, 2}, {2, 3}}));
}

TEST(MecabWordTokenizer, ReportsAMissingDictionary)
{
    const testing::TemporaryDirectory empty;
    // A path to an absent dictionary throws runtime_error at construction.
    EXPECT_THROW(MecabWordTokenizer(empty / "ipadic"), std::runtime_error);
}

TEST(MecabWordTokenizer, ServesSeveralThreadsAtOnce)
{
    const std::string text = "えーと、今日はですね、あのー、会議がありまして。その、明日の会議ですが、なんか雨みたいです。";
    const Ranges expected = tokenizer().wordTokens(text);
    // Four threads each tokenize 50 times, each writing only its own slot, and every result must
    // equal the one from a single thread.
    std::vector<Ranges> results(4);
    std::vector<std::thread> threads;
    for (auto& result : results) {
        threads.emplace_back([&] {
            for (int i = 0; i < 50; ++i) result = tokenizer().wordTokens(text);
        });
    }
    for (auto& thread : threads) thread.join();
    for (const auto& result : results) EXPECT_EQ(result, expected);
}

} // namespace
} // namespace orvane::platform
