/*
 * Checks how FillerRemovalTextProcessor::findOccurrences picks fillers from text. It covers which
 * entries match in each mode, and that a match may not cut into a word the tokenizer reports,
 * using MeCab or a fake tokenizer with preset ranges. It also covers how occurrences are numbered,
 * what context they carry, when they are flagged as adjacent duplicates, how ties between always
 * and contextual entries break, and that input which is not UTF-8 is refused. Occurrences are
 * reduced to Found values through found() so whole lists can be compared at once.
 */
#include "filler/FillerRemovalDefaults.h"
#include "filler/FillerRemovalTextProcessor.h"
#include "FillerPrinters.h"
#include "platform/mecab/MecabWordTokenizer.h"
#include "support/FakeWordTokenizer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvane::filler {
namespace {

using platform::CharacterRange;
using Processor = FillerRemovalTextProcessor;
using enum FillerRemovalMode;

// The function-local static builds the MeCab tokenizer once, on first use, and every test then
// shares it.
const platform::WordTokenizer& mecab()
{
    static const platform::MecabWordTokenizer tokenizer;
    return tokenizer;
}

// Searches the built-in list for an exact text match. It throws logic_error when nothing matches,
// so a renamed default makes the test fail loudly instead of going on with a wrong entry.
const FillerEntry& builtIn(std::string_view text)
{
    for (const auto& entry : FillerRemovalDefaults::entries()) {
        if (entry.text == text) return entry;
    }
    throw std::logic_error("no built-in entry " + std::string(text));
}

// What a search found, without the context: text, range, the entry's text.
struct Found {
    std::string text;
    CharacterRange range;
    std::string entry;

    // The defaulted equality compares text, range and entry in turn. PrintTo lets gtest show a
    // mismatch as «text» [lower, upper) by «entry».
    friend bool operator==(const Found&, const Found&) = default;
    friend void PrintTo(const Found& found, std::ostream* out)
    {
        *out << "«" << found.text << "» [" << found.range.lower << ", " << found.range.upper << ") by «" << found.entry << "»";
    }
};

// Maps each occurrence's entryID back to its entry's text by a linear search. An id missing from
// entries yields "?", so a stray id shows up in the failure message instead of being dereferenced
// past the end.
std::vector<Found> found(const std::vector<FillerOccurrence>& occurrences, std::span<const FillerEntry> entries)
{
    std::vector<Found> result;
    for (const auto& occurrence : occurrences) {
        const auto entry = std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return e.id == occurrence.entryID; });
        result.push_back({occurrence.text, occurrence.range, entry == entries.end() ? "?" : entry->text});
    }
    return result;
}

TEST(FillerOccurrenceFinding, FindsTheBuiltInFillersWhereTheyStandAsWords)
{
    struct Case {
        std::string text;
        FillerRemovalMode mode;
        std::vector<Found> expected;
    };
    // Ranges count characters, not bytes. In the first case え0 ー1 と2 、3 今4 日5 は6 で7 す8 ね9 、10 puts
    // あのー at [11, 14).
    const Case cases[] = {
        // The longest entry wins: えーと rather than えー, あのー rather than あの.
        {"えーと、今日はですね、あのー、会議がありまして。", always,
         {{"えーと", {0, 3}, "えーと"}, {"あのー", {11, 14}, "あのー"}}},
        {"えーと、今日はですね、あのー、会議がありまして。", contextual, {}},
        // Any run of marks matches; the text is reported as written.
        {"エーーー、まあ、いいか。", always, {{"エーーー", {0, 4}, "えー"}}},
        {"エーーー、まあ、いいか。", contextual, {{"まあ", {5, 7}, "まあ"}}},
        {"えーっと、えっとですね", always, {{"えーっと", {0, 4}, "えーっと"}, {"えっと", {5, 8}, "えっと"}}},
        {"うーん、んー、あー、そのー", always,
         {{"うーん", {0, 3}, "うーん"}, {"んー", {4, 6}, "んー"}, {"あー", {7, 9}, "あー"}, {"そのー", {10, 13}, "そのー"}}},
        {"その本はなんか高い", contextual, {{"その", {0, 2}, "その"}, {"なんか", {4, 7}, "なんか"}}},
        // Inside a longer word MeCab sees no filler.
        {"そのまま行きます", contextual, {}},
        {"その他の意見", contextual, {}},
        {"ちょっとした問題", contextual, {}},
        {"まあたらしい", contextual, {}},
        {"アーティストです", always, {}},
        {"", always, {}},
        {"今日は晴れです。", always, {}},
    };
    const auto& entries = FillerRemovalDefaults::entries();
    for (const auto& c : cases) {
        // The text and the raw mode go into the message so a failure names the exact case.
        EXPECT_EQ(found(Processor::findOccurrences(c.text, entries, c.mode, mecab()), entries), c.expected)
            << c.text << " " << rawValue(c.mode);
    }
}

// Numbering starts at 1 in text order, and context wraps the match in <target> tags. Two matches
// of the same entry that touch, [0,2) and [2,4), are both flagged as duplicates.
TEST(FillerOccurrenceFinding, NumbersOccurrencesAndRecordsContextAndAdjacentDuplicates)
{
    const auto& entries = FillerRemovalDefaults::entries();
    const auto maa = builtIn("まあ").id;
    EXPECT_THAT(Processor::findOccurrences("まあまあです。", entries, contextual, mecab()),
                ::testing::ElementsAre(FillerOccurrence{1, maa, "まあ", {0, 2}, "<target>まあ</target>まあです。", true},
                                       FillerOccurrence{2, maa, "まあ", {2, 4}, "まあ<target>まあ</target>です。", true}));
    // In contextual mode エーーー is not reported, so まあ is numbered 1: ids count only what this
    // search returns.
    EXPECT_THAT(Processor::findOccurrences("エーーー、まあ、いいか。", entries, contextual, mecab()),
                ::testing::ElementsAre(
                    FillerOccurrence{1, maa, "まあ", {5, 7}, "エーーー、<target>まあ</target>、いいか。", false}));
    // Apart by a comma, the words are no duplicates.
    const auto apart = Processor::findOccurrences("まあ、まあ", entries, contextual, mecab());
    // The ASSERT stops the test before apart[1] is read if the count is wrong.
    ASSERT_EQ(apart.size(), 2u);
    EXPECT_FALSE(apart[0].adjacentDuplicate);
    EXPECT_FALSE(apart[1].adjacentDuplicate);
}

// The fake tokenizer reports no words, so no boundary can block the match. Before えー there are 5
// x's and 40 skin-toned emoji, 45 characters in all. The context keeps only the last 40, which
// drops the x's, and counts each emoji with its modifier as one character. The three accented e's
// after the match are fewer than 40, so all of them stay.
TEST(FillerOccurrenceFinding, ContextShowsFortyCharactersOnEachSide)
{
    const testing::FakeWordTokenizer noTokens;
    std::string before;
    // The first 5 rounds add an x and the other 40 add an emoji.
    for (int i = 0; i < 45; ++i) before += i < 5 ? "x" : "👍🏽";
    const std::string text = before + "えー" + "e\u0301e\u0301e\u0301";
    std::string expectedBefore;
    for (int i = 0; i < 40; ++i) expectedBefore += "👍🏽";

    const auto occurrences = Processor::findOccurrences(text, FillerRemovalDefaults::entries(), always, noTokens);

    ASSERT_EQ(occurrences.size(), 1u);
    // Start 45 = 5 x's + 40 emoji; えー adds two characters, giving 47.
    EXPECT_EQ(occurrences[0].range, (CharacterRange{45, 47}));
    EXPECT_EQ(occurrences[0].context, expectedBefore + "<target>えー</target>e\u0301e\u0301e\u0301");
}

// The candidate cd sits at [2, 4) in abcdef. The match fails whenever a token spans across
// character 2 or character 4. For example, {0,3} contains 2 strictly inside and {2,5} contains 4.
TEST(FillerOccurrenceFinding, AMatchMayNeitherBeginNorEndInsideAToken)
{
    const std::vector<FillerEntry> entries{{base::Uuid::random(), "cd", always}};
    struct Case {
        std::vector<CharacterRange> tokens;
        bool found;
    };
    const Case cases[] = {
        {{}, true},
        {{{0, 2}, {2, 4}, {4, 6}}, true},
        {{{2, 3}, {3, 4}}, true}, // tokens inside the candidate do not matter
        {{{0, 1}, {5, 6}}, true}, // nor tokens apart from it
        {{{0, 6}}, false},
        {{{0, 3}, {3, 6}}, false},
        {{{1, 4}}, false},
        {{{2, 5}}, false},
    };
    for (const auto& c : cases) {
        testing::FakeWordTokenizer tokenizer;
        // The preset tokens belong to this exact text.
        tokenizer.setTokens("abcdef", c.tokens);
        EXPECT_EQ(Processor::findOccurrences("abcdef", entries, always, tokenizer).size(), c.found ? 1u : 0u)
            << ::testing::PrintToString(c.tokens);
    }
}

// Once katakana is folded, both entries read まあ, and the always entry wins although it comes
// second. The contextual search then finds nothing: it does not fall back to the contextual entry
// the always entry took over.
TEST(FillerOccurrenceFinding, AtEqualLengthAnAlwaysEntryWinsWhateverTheOrder)
{
    const std::vector<FillerEntry> entries{{base::Uuid::random(), "まあ", contextual},
                                           {base::Uuid::random(), "マア", always}};
    EXPECT_THAT(Processor::findOccurrences("まあ、いいか", entries, contextual, mecab()), ::testing::IsEmpty());
    const auto occurrences = Processor::findOccurrences("まあ、いいか", entries, always, mecab());
    ASSERT_EQ(occurrences.size(), 1u);
    // entries[1] is the katakana always entry.
    EXPECT_EQ(occurrences[0].entryID, entries[1].id);
}

// The contextual えーあの covers [0, 4), and the always あの begins inside it at 2. The always search
// steps past the whole contextual match. The contextual search restarts one character after each
// match began, so ーあ at [1, 3) is found as well and overlaps the first match.
TEST(FillerOccurrenceFinding, TheAlwaysSearchSkipsAMatchTheContextualSearchStepsInsideIt)
{
    const testing::FakeWordTokenizer noTokens;
    const std::vector<FillerEntry> entries{{base::Uuid::random(), "あの", always},
                                           {base::Uuid::random(), "えーあの", contextual},
                                           {base::Uuid::random(), "ーあ", contextual}};
    // The longer contextual match hides the always entry that begins inside it.
    EXPECT_THAT(Processor::findOccurrences("えーあの", entries, always, noTokens), ::testing::IsEmpty());
    // The contextual search finds a second match one character after the first one began.
    EXPECT_EQ(found(Processor::findOccurrences("えーあの", entries, contextual, noTokens), entries),
              (std::vector<Found>{{"えーあの", {0, 4}, "えーあの"}, {"ーあ", {1, 3}, "ーあ"}}));
}

// An entry with empty text matches nothing, and so does an empty list.
TEST(FillerOccurrenceFinding, EmptyEntriesAndEmptyListsFindNothing)
{
    const testing::FakeWordTokenizer noTokens;
    const std::vector<FillerEntry> empty{{base::Uuid::random(), "", always}};
    EXPECT_THAT(Processor::findOccurrences("abc", empty, always, noTokens), ::testing::IsEmpty());
    // {} builds an empty span of entries.
    EXPECT_THAT(Processor::findOccurrences("えー", {}, always, noTokens), ::testing::IsEmpty());
}

// The trailing 0xFF byte is not valid UTF-8. invalid_argument is thrown even though えー would have
// matched.
TEST(FillerOccurrenceFinding, RefusesTextThatIsNotUtf8)
{
    const testing::FakeWordTokenizer noTokens;
    EXPECT_THROW((void)Processor::findOccurrences("えー\xFF", FillerRemovalDefaults::entries(), always, noTokens),
                 std::invalid_argument);
}

} // namespace
} // namespace orvane::filler
