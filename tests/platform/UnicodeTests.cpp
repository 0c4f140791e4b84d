/*
 * Tests the UTF-8 and UTF-16 helpers: validation, counting and converting code units, reading and
 * splitting code points, the White_Space property and trimming. Where conversions meet ill-formed
 * input they put U+FFFD in its place. Splitting and trimming instead keep the bad bytes exactly as
 * they came.
 */
#include "base/Unicode.h"

#include <gtest/gtest.h>

#include <gmock/gmock.h>

#include <string>

namespace orvane::base {
namespace {

TEST(Unicode, ValidatesUtf8)
{
    for (const std::string text : {"", "abc", "日本語", "😀", "e\u0301", "\u00A0"}) {
        EXPECT_TRUE(isValidUtf8(text)) << text;
    }
    // The pointer-and-length constructor keeps the embedded NUL, which a plain literal conversion
    // would stop at; a NUL byte is still valid UTF-8.
    EXPECT_TRUE(isValidUtf8(std::string("a\0b", 3)));
    for (const std::string text : {
             "\xFF",             // never in UTF-8
             "\x80",             // continuation byte alone
             "\xC0\xAF",         // overlong "/"
             "\xE0\x80\xAF",     // overlong "/"
             "\xED\xA0\x80",     // surrogate U+D800
             "\xF4\x90\x80\x80", // above U+10FFFF
             "\xE3\x81",         // cut short
             "ok\xE3\x81" "a",   // cut short inside
         }) {
        EXPECT_FALSE(isValidUtf8(text)) << text;
    }
}

TEST(Unicode, CountsUtf16CodeUnits)
{
    EXPECT_EQ(utf16Length(""), 0u);
    EXPECT_EQ(utf16Length("abc"), 3u);
    // Each ideograph takes three UTF-8 bytes but only one UTF-16 unit.
    EXPECT_EQ(utf16Length("日本"), 2u);
    EXPECT_EQ(utf16Length("é"), 1u);
    EXPECT_EQ(utf16Length("e\u0301"), 2u);
    // A code point above U+FFFF needs a surrogate pair, so it counts as 2.
    EXPECT_EQ(utf16Length("😀"), 2u);
    EXPECT_EQ(utf16Length("a😀b"), 4u);
    // Three emoji of 2 units each, joined by two zero width joiners of 1 unit each: 3 × 2 + 2 = 8.
    EXPECT_EQ(utf16Length("👨‍👩‍👧"), 8u);
    EXPECT_EQ(utf16Length("a\xFF" "b"), 3u); // U+FFFD in place of the bad byte
}

TEST(Unicode, ConvertsToUtf16CodeUnits)
{
    EXPECT_EQ(toUtf16(""), u"");
    EXPECT_EQ(toUtf16("aé日"), u"aé日");
    EXPECT_EQ(toUtf16("😀x"), u"\xD83D\xDE00x");
    EXPECT_EQ(toUtf16("e\u0301"), u"e\u0301");
    EXPECT_EQ(toUtf16("a\xFF" "b"), u"a\uFFFDb");
    // Both bytes of the truncated sequence give a single U+FFFD, not one for each byte.
    EXPECT_EQ(toUtf16("\xE3\x81"), u"\uFFFD") << "a sequence cut short is one replacement";
    for (const std::string text : {"", "abc", "日本", "👨‍👩‍👧", "a\xFF" "b"}) {
        // The length count and the conversion agree even when replacements are made.
        EXPECT_EQ(toUtf16(text).size(), utf16Length(text)) << text;
    }
}

TEST(Unicode, ConvertsFromUtf16CodeUnits)
{
    for (const std::string text : {"", "abc", "日本", "👨‍👩‍👧", "e\u0301"}) EXPECT_EQ(fromUtf16(toUtf16(text)), text);
    // A lead surrogate followed by a non-trail unit becomes one U+FFFD, and the "b" is kept.
    EXPECT_EQ(fromUtf16(u"a\xD83D" u"b"), "a\uFFFDb") << "an unpaired surrogate";
    EXPECT_EQ(fromUtf16(u"\xDE00"), "\uFFFD");
}

TEST(Unicode, ConvertsBetweenUtf16AndCodePoints)
{
    for (const std::u32string text : {U"", U"aé日", U"😀x", U"e\u0301"}) EXPECT_EQ(codePoints(toUtf16(text)), text);
    EXPECT_EQ(toUtf16(U"😀x"), u"\xD83D\xDE00x");
    EXPECT_EQ(codePoints(u"a\xD83D" u"b"), U"a\uFFFDb") << "a lead surrogate without its trail";
    // A trail and then a lead cannot pair, so each becomes its own replacement.
    EXPECT_EQ(codePoints(u"\xDE00\xD83D"), U"\uFFFD\uFFFD") << "a trail before its lead";
}

TEST(Unicode, ReadsTheFirstCodePoint)
{
    // Empty text has no code point, rather than a replacement.
    EXPECT_EQ(firstCodePoint(""), std::nullopt);
    EXPECT_EQ(firstCodePoint("abc"), U'a');
    EXPECT_EQ(firstCodePoint("\u3000x"), U'\u3000');
    EXPECT_EQ(firstCodePoint("😀"), U'😀');
    // Only a single code point is read, so the space comes back without the mark that follows it.
    EXPECT_EQ(firstCodePoint(" \u0301"), U' ');
    EXPECT_EQ(firstCodePoint("\x80" "a"), U'\uFFFD');
}

TEST(Unicode, SplitsBetweenCodePoints)
{
    using ::testing::ElementsAre;
    EXPECT_THAT(splitCodePoints(""), ElementsAre());
    // The split is by code point, not by grapheme, so the accent becomes a piece apart from its
    // "e".
    EXPECT_THAT(splitCodePoints("e\u0301日😀"), ElementsAre("e", "\u0301", "日", "😀"));
    EXPECT_THAT(splitCodePoints("👨‍👩"), ElementsAre("👨", "\u200D", "👩"));
    // Ill-formed bytes are kept raw rather than replaced: the lone \xFF is one piece, and the
    // truncated \xE3\x81 is another single piece.
    EXPECT_THAT(splitCodePoints("a\xFF\xE3\x81" "b"), ElementsAre("a", "\xFF", "\xE3\x81", "b"));
}

TEST(Unicode, WhiteSpaceIsTheUnicodeProperty)
{
    for (const char32_t c : {U' ', U'\t', U'\n', U'\v', U'\f', U'\r', U'\u0085', U'\u00A0', U'\u1680', U'\u2000',
                             U'\u200A', U'\u2028', U'\u2029', U'\u202F', U'\u205F', U'\u3000'}) {
        EXPECT_TRUE(isWhiteSpace(c)) << static_cast<unsigned>(c);
    }
    // Zero width space, BOM, the Mongolian vowel separator, an ideographic comma and a value past
    // U+10FFFF are all outside the property.
    for (const char32_t c : {U'a', U'\u0000', U'\u200B', U'\uFEFF', U'\u180E', U'\u3001', char32_t{0x110000}}) {
        EXPECT_FALSE(isWhiteSpace(c)) << static_cast<unsigned>(c);
    }
}

TEST(Unicode, TrimsWhitespaceAndNewlinesAtBothEnds)
{
    struct Case {
        std::string text;
        std::string trimmed;
    };
    const Case cases[] = {
        {"", ""},
        {"   ", ""},
        {"a", "a"},
        {"  a b  ", "a b"},
        {"\t\r\n a\n", "a"},
        {"\u3000こんにちは\u3000", "こんにちは"},
        {"\u00A0x\u2028\u2029", "x"},
        {"\u0085x\u0085", "x"},
        {"\u200Bx\u200B", "\u200Bx\u200B"}, // zero width space is no white space
        {" \u0301a", "\u0301a"},            // code point by code point: the mark stays
        {"\xFF \xFF", "\xFF \xFF"},          // ill-formed bytes are kept
        {" \xFF ", "\xFF"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(trimmingWhitespaceAndNewlines(c.text), c.trimmed) << c.text;
    }
}

} // namespace
} // namespace orvane::base
