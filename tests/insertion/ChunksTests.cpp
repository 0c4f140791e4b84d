/*
 * Checks how UnicodeKeyboardTextInsertion::chunks splits UTF-8 text into pieces of at most 20
 * UTF-16 units for typing. A user-perceived character is never split unless that character alone
 * exceeds the limit. Each table case runs as its own parameterized test, which also checks that no
 * chunk is empty or too long and that the chunks join back into the input.
 */
#include "base/Unicode.h"
#include "insertion/UnicodeKeyboardTextInsertion.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <stdexcept>
#include <string>
#include <vector>

namespace orvane::insertion {
namespace {

using ::testing::ElementsAre;

// Joins `count` copies of `text`, so a zero or negative count gives an empty string.
std::string repeated(const std::string& text, int count)
{
    std::string result;
    for (int i = 0; i < count; ++i) result += text;
    return result;
}

// One family emoji joined to another: a single character of 23 UTF-16 units.
const std::string twoFamilies = "👨‍👩‍👧‍👦\u200D👨‍👩‍👧‍👦";

struct ChunkCase {
    const char* name;
    std::string text;
    std::vector<std::string> chunks;
};

// After 19 'a' one unit is left, but an emoji needs two units and a flag four, so each starts the
// next chunk. The two joined families take 23 units: 11 per family plus the joiner. The first 20
// units run through the second family's girl, leaving the last joiner and the boy (3 units). 'a'
// plus 19 marks is 20 units, so 6 of the 25 marks spill over.
const ChunkCase chunkCases[] = {
    {"empty text", "", {}},
    {"20 units in one chunk", repeated("a", 20), {repeated("a", 20)}},
    {"21 units in two", repeated("a", 21), {repeated("a", 20), "a"}},
    {"Japanese counts one unit a character", repeated("あ", 25), {repeated("あ", 20), repeated("あ", 5)}},
    {"a surrogate pair at unit 20 goes whole into the next chunk",
     repeated("a", 19) + "😀b",
     {repeated("a", 19), "😀b"}},
    {"a combining sequence stays whole", repeated("a", 19) + "e\u0301", {repeated("a", 19), "e\u0301"}},
    {"a flag stays whole", repeated("a", 18) + "🇯🇵", {repeated("a", 18), "🇯🇵"}},
    {"CR LF stays whole", repeated("a", 19) + "\r\n", {repeated("a", 19), "\r\n"}},
    {"a character longer than the limit is cut between its code points, in chunks of its own",
     "x" + twoFamilies + "y",
     {"x", "👨‍👩‍👧‍👦\u200D👨‍👩‍👧", "\u200D👦", "y"}},
    {"a base with many marks is cut between the marks",
     "a" + repeated("\u0301", 25),
     {"a" + repeated("\u0301", 19), repeated("\u0301", 6)}},
};

class Chunks : public ::testing::TestWithParam<ChunkCase> {};

TEST_P(Chunks, CutsBetweenCharactersWithinTheLimit)
{
    const ChunkCase& c = GetParam();
    const auto chunks = UnicodeKeyboardTextInsertion::chunks(c.text, UnicodeKeyboardTextInsertion::maximumChunkLength);
    EXPECT_EQ(chunks, c.chunks);
    std::string joined;
    for (const auto& chunk : chunks) {
        EXPECT_FALSE(chunk.empty());
        EXPECT_LE(base::utf16Length(chunk), 20u) << chunk;
        joined += chunk;
    }
    EXPECT_EQ(joined, c.text);
}

// gtest accepts only letters, digits and underscores in parameter names, so every other character
// of the description becomes an underscore.
std::string caseName(const ::testing::TestParamInfo<ChunkCase>& info)
{
    std::string name = info.param.name;
    for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Texts, Chunks, ::testing::ValuesIn(chunkCases), caseName);

TEST(ChunkLimit, IsAtLeastTwoUnitsSoThatEveryCodePointFits)
{
    // A limit of two still fits a surrogate pair on its own. A limit of one leaves such a pair
    // nowhere to go, so it is rejected with invalid_argument.
    EXPECT_THAT(UnicodeKeyboardTextInsertion::chunks("a😀b", 2), ElementsAre("a", "😀", "b"));
    EXPECT_THROW((void)UnicodeKeyboardTextInsertion::chunks("ab", 1), std::invalid_argument);
}

} // namespace
} // namespace orvane::insertion
