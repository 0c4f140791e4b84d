#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Unicode helpers over UTF-8 text, on ICU. Grapheme clusters are in GraphemeBreaker.h.
namespace orvane::base {

// True when `text` is well-formed UTF-8: shortest forms only, no surrogates, nothing above
// U+10FFFF. NUL bytes are valid (U+0000).
[[nodiscard]] bool isValidUtf8(std::string_view text) noexcept;

// The number of UTF-16 code units of `utf8` (what Foundation's NSString.length counts): two for
// every character outside the Basic Multilingual Plane, one for every other. Each ill-formed
// sequence counts as one U+FFFD.
[[nodiscard]] std::size_t utf16Length(std::string_view utf8) noexcept;

// The UTF-16 code units of `utf8`; each ill-formed sequence becomes one U+FFFD.
[[nodiscard]] std::u16string toUtf16(std::string_view utf8);

// The UTF-8 form of `utf16`; an unpaired surrogate becomes U+FFFD.
[[nodiscard]] std::string fromUtf16(std::u16string_view utf16);

// The code points of `utf16`; an unpaired surrogate becomes U+FFFD.
[[nodiscard]] std::u32string codePoints(std::u16string_view utf16);

// The UTF-16 code units of the code points of `text`.
[[nodiscard]] std::u16string toUtf16(std::u32string_view text);

// The first code point of `utf8`: U+FFFD when the text begins with an ill-formed sequence,
// nullopt for an empty text.
[[nodiscard]] std::optional<char32_t> firstCodePoint(std::string_view utf8) noexcept;

// `utf8` cut between its code points: views of `utf8`, in order, one per code point (or per
// ill-formed sequence, which reads as one U+FFFD). "e\u0301" gives "e" and "\u0301".
[[nodiscard]] std::vector<std::string_view> splitCodePoints(std::string_view utf8);

// The Unicode White_Space property. It is exactly the set of Foundation's
// `.whitespacesAndNewlines`: the separators (general category Z*), U+0009...U+000D and U+0085.
[[nodiscard]] bool isWhiteSpace(char32_t codePoint) noexcept;

// `text` without the white space and newlines (isWhiteSpace) at both ends, like Swift's
// `trimmingCharacters(in: .whitespacesAndNewlines)`: code point by code point, so a combining
// mark after a leading space stays. Ill-formed UTF-8 counts as non-white-space. The result views
// `text`.
[[nodiscard]] std::string_view trimmingWhitespaceAndNewlines(std::string_view text) noexcept;

// The letters, marks and digits of `utf8` after NFKC case folding, without anything else
// (spaces, punctuation, symbols): texts that differ only in width, case, punctuation or spacing
// ("ご視聴ありがとうございました。" and "ご視聴 ありがとうございました!") give the same string.
// Ill-formed sequences are dropped.
[[nodiscard]] std::string lettersAndDigitsFolded(std::string_view utf8);

} // namespace orvane::base
