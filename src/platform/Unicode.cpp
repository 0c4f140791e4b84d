#include "platform/Unicode.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>

namespace orvane::platform {

namespace {

// Decodes the code point at the start of `text` with ICU and removes its bytes from `text`.
// Returns a negative value for an ill-formed sequence (whose maximal prefix is removed).
UChar32 takeCodePoint(std::string_view& text) noexcept
{
    // ICU's macros take 32-bit offsets; one code point never needs more than four bytes.
    const auto length = static_cast<std::int32_t>(std::min<std::size_t>(text.size(), 4));
    std::int32_t index = 0;
    UChar32 codePoint = 0;
    U8_NEXT(text.data(), index, length, codePoint);
    text.remove_prefix(static_cast<std::size_t>(index));
    return codePoint;
}

} // namespace

bool isValidUtf8(std::string_view text) noexcept
{
    while (!text.empty()) {
        if (takeCodePoint(text) < 0) return false;
    }
    return true;
}

std::size_t utf16Length(std::string_view utf8) noexcept
{
    std::size_t units = 0;
    while (!utf8.empty()) {
        const UChar32 codePoint = takeCodePoint(utf8);
        units += codePoint > 0xFFFF ? 2 : 1;
    }
    return units;
}

bool isWhiteSpace(char32_t codePoint) noexcept
{
    return codePoint <= 0x10FFFF && u_hasBinaryProperty(static_cast<UChar32>(codePoint), UCHAR_WHITE_SPACE);
}

std::string_view trimmingWhitespaceAndNewlines(std::string_view text) noexcept
{
    std::string_view rest = text;
    std::size_t start = text.size();
    std::size_t end = 0;
    while (!rest.empty()) {
        const std::size_t offset = text.size() - rest.size();
        const UChar32 codePoint = takeCodePoint(rest);
        if (codePoint >= 0 && isWhiteSpace(static_cast<char32_t>(codePoint))) continue;
        start = std::min(start, offset);
        end = text.size() - rest.size();
    }
    return start < end ? text.substr(start, end - start) : text.substr(0, 0);
}

} // namespace orvane::platform
