/*
 * Tests the JSON codec for input history. encodeInputHistory writes an array with one member per
 * line, keys in sorted order, upper-case ids and createdAt as seconds from the reference date.
 * decodeInputHistory gives an empty optional for anything but an array of complete, well-typed
 * entries. Round trips must be exact, even for doubles with no short decimal form and for texts
 * holding NUL, control characters and line separators. Decoding also accepts lower-case ids,
 * integer times and unknown members.
 */
#include "history/InputHistoryCodec.h"
#include "InputHistoryEntryPrinter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvane::history {
namespace {

using namespace std::chrono_literals;

// Fixed ids let the expected JSON be written out literally; the dereference relies on parse
// succeeding for these strings.
const base::Uuid firstID = *base::Uuid::parse("E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
const base::Uuid secondID = *base::Uuid::parse("0B1C2D3E-4F50-4617-8293-A4B5C6D7E8F9");

TEST(InputHistoryCodec, WritesSortedMembersOnePerLineWithUpperCaseIdsAndReferenceDateSeconds)
{
    const std::vector<InputHistoryEntry> entries{
        {firstID, "二行の\n文字列 \"引用\"", SecondsSinceReferenceDate(700'000'000.25)},
        {secondID, " ", SecondsSinceReferenceDate(-12.5)},
    };
    // Keys come out as createdAt, id, text whatever the struct order; the newline and quotes in
    // the text are escaped while the Japanese characters are written as they are, and the negative
    // time keeps its fraction.
    EXPECT_EQ(encodeInputHistory(entries),
              "[\n"
              "  {\n"
              "    \"createdAt\": 700000000.25,\n"
              "    \"id\": \"E621E1F8-C36C-495A-93FC-0C247A3E6E5F\",\n"
              "    \"text\": \"二行の\\n文字列 \\\"引用\\\"\"\n"
              "  },\n"
              "  {\n"
              "    \"createdAt\": -12.5,\n"
              "    \"id\": \"0B1C2D3E-4F50-4617-8293-A4B5C6D7E8F9\",\n"
              "    \"text\": \" \"\n"
              "  }\n"
              "]");
}

TEST(InputHistoryCodec, ReadsBackExactlyWhatItWrote)
{
    // Times that no short decimal writes exactly, texts with every kind of character.
    const std::vector<InputHistoryEntry> entries{
        {base::Uuid::random(), "えーと、👨‍👩‍👧 and e\u0301\r\n\ttab", SecondsSinceReferenceDate(0.1 + 0.2)},
        {base::Uuid::random(), std::string("nul\0inside", 10), SecondsSinceReferenceDate(1.0 / 3.0 * 1e9)},
        {base::Uuid::random(), "\x01\x1F\x7F\u2028\u2029", secondsSinceReferenceDate(std::chrono::system_clock::now())},
    };
    // Equality compares createdAt bit for bit, so the encoder must write enough digits for a value
    // like 0.1 + 0.2 to read back as the same double.
    EXPECT_EQ(decodeInputHistory(encodeInputHistory(entries)), entries);
    // An empty list round-trips to an empty vector, not to a failed decode.
    EXPECT_EQ(decodeInputHistory(encodeInputHistory({})), std::vector<InputHistoryEntry>{});
}

TEST(InputHistoryCodec, TimesCountFromTheStartOf2001InUtc)
{
    const auto newYear2001 = std::chrono::sys_days{std::chrono::year{2001} / 1 / 1};
    EXPECT_EQ(secondsSinceReferenceDate(newYear2001), 0s);
    // 1500 ms after the reference date is 1.5 s, so parts of a second are kept.
    EXPECT_EQ(secondsSinceReferenceDate(newYear2001 + 1500ms), 1.5s);
    // The day before the reference date is one day of 86400 seconds, negative.
    EXPECT_EQ(secondsSinceReferenceDate(std::chrono::sys_days{std::chrono::year{2000} / 12 / 31}), -86400s);
}

TEST(InputHistoryCodec, TextThatIsNotUtf8IsWrittenWithReplacementCharacters)
{
    // \xFF is never valid UTF-8, and \xC3 starts a two-byte sequence that the following '('
    // breaks, so each becomes one U+FFFD while the ASCII around them is kept.
    const std::vector<InputHistoryEntry> entries{{firstID, "ok\xFF\xC3(end", SecondsSinceReferenceDate(1)}};
    const auto decoded = decodeInputHistory(encodeInputHistory(entries));
    ASSERT_TRUE(decoded);
    ASSERT_EQ(decoded->size(), 1u);
    EXPECT_EQ(decoded->front().text, "ok\uFFFD\uFFFD(end");
}

TEST(InputHistoryCodec, AcceptsLowerCaseIdsIntegerTimesAndExtraMembers)
{
    // The members are out of order, the id is lower case, createdAt is an integer and extra holds
    // nested values; all of it decodes to the same entry as firstID.
    const auto decoded = decodeInputHistory(
        R"([{"text": "a", "extra": [1, {"x": null}], "id": "e621e1f8-c36c-495a-93fc-0c247a3e6e5f", "createdAt": 42}])");
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, (std::vector<InputHistoryEntry>{{firstID, "a", SecondsSinceReferenceDate(42)}}));
}

TEST(InputHistoryCodec, RejectsAnythingButAnArrayOfCompleteEntries)
{
    const std::string valid = R"({"createdAt": 1.5, "id": "E621E1F8-C36C-495A-93FC-0C247A3E6E5F", "text": "a"})";
    const std::vector<std::pair<std::string, std::string>> cases{
        {"empty input", ""},
        {"malformed JSON", "[" + valid},
        {"trailing garbage", "[" + valid + "] x"},
        {"an object at the top", valid},
        {"null", "null"},
        {"an element that is no object", "[" + valid + ", 3]"},
        {"missing createdAt", "[" + valid + R"(, {"id": "E621E1F8-C36C-495A-93FC-0C247A3E6E5F", "text": "b"}])"},
        {"missing id", R"([{"createdAt": 1, "text": "b"}])"},
        {"missing text", R"([{"createdAt": 1, "id": "E621E1F8-C36C-495A-93FC-0C247A3E6E5F"}])"},
        {"createdAt as text", R"([{"createdAt": "1", "id": "E621E1F8-C36C-495A-93FC-0C247A3E6E5F", "text": "b"}])"},
        {"createdAt null", R"([{"createdAt": null, "id": "E621E1F8-C36C-495A-93FC-0C247A3E6E5F", "text": "b"}])"},
        {"createdAt too large for a number", R"([{"createdAt": 1e999, "id": "E621E1F8-C36C-495A-93FC-0C247A3E6E5F", "text": "b"}])"},
        {"id as number", R"([{"createdAt": 1, "id": 7, "text": "b"}])"},
        {"id without hyphens", R"([{"createdAt": 1, "id": "E621E1F8C36C495A93FC0C247A3E6E5F", "text": "b"}])"},
        {"id in braces", R"([{"createdAt": 1, "id": "{E621E1F8-C36C-495A-93FC-0C247A3E6E5F}", "text": "b"}])"},
        {"text as array", R"([{"createdAt": 1, "id": "E621E1F8-C36C-495A-93FC-0C247A3E6E5F", "text": ["b"]}])"},
        {"text not UTF-8", "[{\"createdAt\": 1, \"id\": \"E621E1F8-C36C-495A-93FC-0C247A3E6E5F\", \"text\": \"\xFF\"}]"},
        {"lone surrogate escape", R"([{"createdAt": 1, "id": "E621E1F8-C36C-495A-93FC-0C247A3E6E5F", "text": "\ud800"}])"},
    };
    for (const auto& [name, json] : cases) {
        // The optional is tested as a boolean, so each case needs the empty result; the case name
        // labels the failure.
        EXPECT_FALSE(decodeInputHistory(json)) << name;
    }
}

} // namespace
} // namespace orvane::history
