/*
 * Classifies single UTF-8 characters for filler matching, either by exact comparison against small
 * punctuation tables or by testing each scalar decoded with ICU's U8_NEXT. It also maps long-vowel
 * variants and katakana to one form, so that different spellings compare equal.
 */
#include "filler/FillerCharacterClasses.h"

#include "base/Unicode.h"

#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <cstdint>

namespace orvane::filler {

namespace {

constexpr std::string_view longVowelMark = "ー";

constexpr std::array<std::string_view, 4> longVowelVariants{longVowelMark, "〜", "∼", "~"};
constexpr std::array<std::string_view, 2> commas{"、", ","};
constexpr std::array<std::string_view, 6> sentenceEnds{"。", ".", "!", "！", "?", "？"};

constexpr char32_t firstMappedKatakana = 0x30A1; // ァ
constexpr char32_t lastMappedKatakana = 0x30F6;  // ヶ
constexpr char32_t katakanaToHiraganaOffset = 0x60;

template <std::size_t N>
bool isOneOf(std::string_view character, const std::array<std::string_view, N>& members) noexcept
{
    return std::find(members.begin(), members.end(), character) != members.end();
}

// Calls `test` with every scalar of `character`; false for an empty or ill-formed character.
template <typename Test>
bool everyScalar(std::string_view character, Test test) noexcept
{
    // An empty string is no character, so every class test answers false for it rather than
    // vacuously true.
    if (character.empty()) return false;
    const auto length = static_cast<std::int32_t>(character.size());
    for (std::int32_t index = 0; index < length;) {
        UChar32 scalar = 0;
        U8_NEXT(character.data(), index, length, scalar);
        // U8_NEXT sets a negative scalar for an ill-formed sequence, which ends the test with
        // false.
        if (scalar < 0 || !test(static_cast<char32_t>(scalar))) return false;
    }
    return true;
}

} // namespace

bool isLongVowelVariant(std::string_view character) noexcept
{
    return isOneOf(character, longVowelVariants);
}

bool isComma(std::string_view character) noexcept
{
    return isOneOf(character, commas);
}

bool isSentenceEnd(std::string_view character) noexcept
{
    return isOneOf(character, sentenceEnds);
}

bool isWhitespaceCharacter(std::string_view character) noexcept
{
    return everyScalar(character, base::isWhiteSpace);
}

bool isAsciiAlphanumeric(std::string_view character) noexcept
{
    return everyScalar(character, [](char32_t c) {
        return (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z') || (c >= U'0' && c <= U'9');
    });
}

std::string normalizedCharacterValue(std::string_view character)
{
    // Every variant, whether one byte like "~" or three like "〜", collapses to "ー" before the
    // katakana test runs.
    if (isLongVowelVariant(character)) return std::string(longVowelMark);

    // Every scalar of the mapped block takes three bytes in UTF-8.
    if (character.size() == 3) {
        std::int32_t index = 0;
        UChar32 scalar = 0;
        U8_NEXT(character.data(), index, 3, scalar);
        // index reaching 3 means the three bytes formed exactly one scalar; three ASCII letters
        // would stop the decoder at index 1.
        if (index == 3 && scalar >= static_cast<UChar32>(firstMappedKatakana) &&
            scalar <= static_cast<UChar32>(lastMappedKatakana)) {
            std::string hiragana(3, '\0');
            std::int32_t written = 0;
            // Subtracting 0x60 turns U+30A2 into U+3042; every result lies between U+3041 and
            // U+3096, which also encode in three bytes, so the buffer fits exactly.
            U8_APPEND_UNSAFE(hiragana.data(), written, scalar - static_cast<UChar32>(katakanaToHiraganaOffset));
            return hiragana;
        }
    }
    return std::string(character);
}

} // namespace orvane::filler
