#pragma once

#include <string>
#include <string_view>

// The classes of characters that filler matching and repair look at. Each function takes one
// whole character (a grapheme cluster, UTF-8) and compares it as a whole: "、" followed by a
// combining mark is no comma.
namespace orvane::filler {

// "ー" U+30FC, "〜" U+301C, "∼" U+223C, "~" U+007E. (The fullwidth tilde U+FF5E is not one.)
[[nodiscard]] bool isLongVowelVariant(std::string_view character) noexcept;

// "、" U+3001 and ",". (The fullwidth comma U+FF0C is not one.)
[[nodiscard]] bool isComma(std::string_view character) noexcept;

// "。" U+3002, ".", "!", "！" U+FF01, "?", "？" U+FF1F. (The fullwidth full stop U+FF0E is not one.)
[[nodiscard]] bool isSentenceEnd(std::string_view character) noexcept;

// Every scalar has the Unicode White_Space property: spaces, U+3000, line breaks and "\r\n".
// A space carrying a combining mark is a visible character, not white space.
[[nodiscard]] bool isWhitespaceCharacter(std::string_view character) noexcept;

// Every scalar is A-Z, a-z or 0-9.
[[nodiscard]] bool isAsciiAlphanumeric(std::string_view character) noexcept;

// The character filler matching compares: every long-vowel variant becomes "ー", a character
// that is a single katakana scalar from U+30A1 to U+30F6 becomes its hiragana (0x60 lower:
// ア → あ, ヴ → ゔ, ヶ → ゖ), and every other character stays as it is (no case, width or
// Unicode normalization).
[[nodiscard]] std::string normalizedCharacterValue(std::string_view character);

} // namespace orvane::filler
