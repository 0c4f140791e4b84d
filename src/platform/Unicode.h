#pragma once

#include <cstddef>
#include <string_view>

// Unicode helpers over UTF-8 text, on ICU. Grapheme clusters are in GraphemeBreaker.h.
namespace orvane::platform {

// True when `text` is well-formed UTF-8: shortest forms only, no surrogates, nothing above
// U+10FFFF. NUL bytes are valid (U+0000).
[[nodiscard]] bool isValidUtf8(std::string_view text) noexcept;

// The number of UTF-16 code units of `utf8` (what Foundation's NSString.length counts): two for
// every character outside the Basic Multilingual Plane, one for every other. Each ill-formed
// sequence counts as one U+FFFD.
[[nodiscard]] std::size_t utf16Length(std::string_view utf8) noexcept;

// The Unicode White_Space property. It is exactly the set of Foundation's
// `.whitespacesAndNewlines`: the separators (general category Z*), U+0009...U+000D and U+0085.
[[nodiscard]] bool isWhiteSpace(char32_t codePoint) noexcept;

// `text` without the white space and newlines (isWhiteSpace) at both ends, like Swift's
// `trimmingCharacters(in: .whitespacesAndNewlines)`: code point by code point, so a combining
// mark after a leading space stays. Ill-formed UTF-8 counts as non-white-space. The result views
// `text`.
[[nodiscard]] std::string_view trimmingWhitespaceAndNewlines(std::string_view text) noexcept;

} // namespace orvane::platform
