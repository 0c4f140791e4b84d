#include "filler/FillerRemovalDefaults.h"
#include "filler/FillerRemovalTextProcessor.h"
#include "FillerPrinters.h"
#include "platform/mecab/MecabWordTokenizer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvane::filler {
namespace {

using platform::CharacterRange;
using Processor = FillerRemovalTextProcessor;

const platform::WordTokenizer& mecab()
{
    static const platform::MecabWordTokenizer tokenizer;
    return tokenizer;
}

// The `always` pass with the built-in list.
FillerRemovalResult removeAlwaysFillers(const std::string& text)
{
    const auto occurrences =
        Processor::findOccurrences(text, FillerRemovalDefaults::entries(), FillerRemovalMode::always, mecab());
    return Processor::removeOccurrences(occurrences, text);
}

std::vector<FillerOccurrence> occurrencesAt(std::initializer_list<CharacterRange> ranges)
{
    std::vector<FillerOccurrence> occurrences;
    for (const auto& range : ranges) {
        occurrences.push_back({static_cast<std::int64_t>(occurrences.size() + 1), {}, "", range, "", false});
    }
    return occurrences;
}

struct Case {
    std::string text;
    std::string result;
    bool leading = false;
    bool trailing = false;
};

TEST(FillerOccurrenceRemoval, RepairsPunctuationAndSpacesAroundRemovedFillers)
{
    const Case cases[] = {
        // At the start the comma after the filler goes too.
        {"えー、今日は晴れです。", "今日は晴れです。"},
        {"えー 。 。晴れ", "晴れ", true},
        {"えー、 、晴れ", "、晴れ", true},
        // Between two commas one of them goes.
        {"今日は、えー、晴れです。", "今日は、晴れです。"},
        {"今日は、えー、、晴れ", "今日は、晴れ"},
        // A comma left dangling before a sentence end or the end of the text goes.
        {"今日、えー。", "今日。"},
        {"今日、えー", "今日"},
        {"今日、、えー", "今日"},
        // After a sentence end, the comma or sentence end that follows goes.
        {"今日。えー、晴れ", "今日。晴れ"},
        {"今日は晴れです。えー。", "今日は晴れです。"},
        {"今日！えー？！晴れ", "今日！晴れ"},
        // Spaces go on both sides, except that two ASCII words keep one run between them.
        {"今日 えー 晴れ", "今日晴れ"},
        {"abc えー def", "abc def"},
        {"abcえー def", "abc def"},
        {"abc えーdef", "abc def"},
        {"abcえーdef", "abcdef"},
        {"3\u3000えー\u30004", "3\u30004"},
        {"e\u0301 えー f", "e\u0301f"}, // é is no ASCII letter
        // Neighbours apart by spaces and commas go as one.
        {"えー、 あのー、今日", "今日", true}, // the space between them went from the start
        {"今日は、えー、 あのー、晴れ", "今日は、晴れ"},
        // The flags tell whether the start or the end of the text lost white space.
        {"えー 今日 えー", "今日", true, true},
        {"えー今日", "今日"},
        {"  えー", "", true, true},
        {"今日\r\nえー\n", "今日", false, true},
        {"えー。えー。", ""},
        // The whole example: both always fillers go with their commas.
        {"えーと、今日はですね、あのー、会議がありまして。", "今日はですね、会議がありまして。"},
        {"エーーー、まあ、いいか。", "まあ、いいか。"},
        {"えーと、その、明日の会議ですが", "その、明日の会議ですが"},
        {"今日は晴れです。", "今日は晴れです。"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(removeAlwaysFillers(c.text), (FillerRemovalResult{c.result, c.leading, c.trailing})) << c.text;
    }
}

TEST(FillerOccurrenceRemoval, WithoutOccurrencesTheTextIsUnchanged)
{
    EXPECT_EQ(Processor::removeOccurrences({}, " えー "), (FillerRemovalResult{" えー ", false, false}));
}

TEST(FillerOccurrenceRemoval, OfOverlappingRangesTheOneStartingFirstStays)
{
    // あいうえお: [1,3) wins over [2,4); at equal starts the earlier occurrence wins.
    EXPECT_EQ(Processor::removeOccurrences(occurrencesAt({{2, 4}, {1, 3}}), "あいうえお").text, "あえお");
    EXPECT_EQ(Processor::removeOccurrences(occurrencesAt({{1, 2}, {1, 4}}), "あいうえお").text, "あうえお");
    EXPECT_EQ(Processor::removeOccurrences(occurrencesAt({{1, 4}, {1, 2}}), "あいうえお").text, "あお");
    // Touching ranges do not overlap: both go.
    EXPECT_EQ(Processor::removeOccurrences(occurrencesAt({{3, 4}, {1, 3}}), "あいうえお").text, "あお");
}

TEST(FillerOccurrenceRemoval, RemovesWholeGraphemeClusters)
{
    // The flag, the family and the accented e are one character each.
    EXPECT_EQ(Processor::removeOccurrences(occurrencesAt({{1, 3}}), "🇯🇵👨‍👩‍👧e\u0301x").text, "🇯🇵x");
}

TEST(FillerOccurrenceRemoval, RefusesRangesOutsideTheText)
{
    for (const CharacterRange range : {CharacterRange{2, 4}, CharacterRange{1, 1}, CharacterRange{2, 1}}) {
        EXPECT_THROW((void)Processor::removeOccurrences(occurrencesAt({range}), "あいう"), std::out_of_range)
            << range.lower << " " << range.upper;
    }
}

} // namespace
} // namespace orvane::filler
