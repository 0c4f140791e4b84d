/*
 * Converts text among UTF-8, UTF-16 and code points, and tests, trims and folds UTF-8 text, using
 * ICU's macros and properties. Every UTF-8 walk goes through takeCodePoint, which decodes one code
 * point and drops its bytes from a view. Each ill-formed sequence is therefore one unit
 * everywhere: it is counted once, replaced by U+FFFD or skipped. UTF-16 input goes through
 * U16_NEXT, with unpaired surrogates turned into U+FFFD. lettersAndDigitsFolded chains
 * splitCodePoints, firstCodePoint and toUtf16, then folds with ICU's NFKC case folding before and
 * after keeping letters, marks and digits.
 */
#include "base/Unicode.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>
#include <stdexcept>

namespace orvane::base {

namespace {

// Decodes the code point at the start of `text` with ICU and removes its bytes from `text`.
// Returns a negative value for an ill-formed sequence (whose maximal prefix is removed).
UChar32 takeCodePoint(std::string_view& text) noexcept
{
    // ICU's macros take 32-bit offsets; one code point never needs more than four bytes.
    const auto length = static_cast<std::int32_t>(std::min<std::size_t>(text.size(), 4));
    // U8_NEXT reads at least one byte, so index always ends above 0 and every loop over
    // takeCodePoint moves forward.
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
        // Stops at the first ill-formed sequence, so the rest of the text is never read.
        if (takeCodePoint(text) < 0) return false;
    }
    return true;
}

std::size_t utf16Length(std::string_view utf8) noexcept
{
    std::size_t units = 0;
    while (!utf8.empty()) {
        const UChar32 codePoint = takeCodePoint(utf8);
        // "😀" (four bytes) adds 2; "é" or an ill-formed sequence, decoded as negative, adds 1.
        units += codePoint > 0xFFFF ? 2 : 1;
    }
    return units;
}

std::u16string toUtf16(std::string_view utf8)
{
    std::u16string units;
    // A UTF-8 text never has more UTF-16 units than bytes: one byte gives at most one unit, and
    // four bytes give two.
    units.reserve(utf8.size());
    while (!utf8.empty()) {
        UChar32 codePoint = takeCodePoint(utf8);
        if (codePoint < 0) codePoint = 0xFFFD;
        if (U16_LENGTH(codePoint) == 2) {
            units.push_back(U16_LEAD(codePoint));
            units.push_back(U16_TRAIL(codePoint));
        } else {
            units.push_back(static_cast<char16_t>(codePoint));
        }
    }
    return units;
}

std::string fromUtf16(std::u16string_view utf16)
{
    std::string utf8;
    // One UTF-16 unit gives at most three UTF-8 bytes, and a surrogate pair gives four bytes for
    // two units.
    utf8.reserve(utf16.size() * 3);
    std::size_t index = 0;
    while (index < utf16.size()) {
        UChar32 codePoint = 0;
        // A valid pair comes back as one code point; an unpaired surrogate comes back as itself,
        // which the next line replaces.
        U16_NEXT(utf16.data(), index, utf16.size(), codePoint);
        if (U_IS_SURROGATE(codePoint)) codePoint = 0xFFFD;
        // Four bytes hold any code point.
        char bytes[U8_MAX_LENGTH];
        std::int32_t length = 0;
        // The unchecked macro writes up to four bytes, which bytes has room for.
        U8_APPEND_UNSAFE(bytes, length, codePoint);
        utf8.append(bytes, static_cast<std::size_t>(length));
    }
    return utf8;
}

std::u32string codePoints(std::u16string_view utf16)
{
    std::u32string decoded;
    decoded.reserve(utf16.size());
    std::size_t index = 0;
    while (index < utf16.size()) {
        UChar32 codePoint = 0;
        U16_NEXT(utf16.data(), index, utf16.size(), codePoint);
        // Unpaired surrogates are replaced here too, so the result holds only code points that are
        // not surrogates.
        decoded.push_back(U_IS_SURROGATE(codePoint) ? U'\uFFFD' : static_cast<char32_t>(codePoint));
    }
    return decoded;
}

std::u16string toUtf16(std::u32string_view text)
{
    std::u16string units;
    units.reserve(text.size());
    for (const char32_t codePoint : text) {
        const auto value = static_cast<UChar32>(codePoint);
        // Code points above U+FFFF become a lead and a trail surrogate; all others become one
        // unit.
        if (U16_LENGTH(value) == 2) {
            units.push_back(U16_LEAD(value));
            units.push_back(U16_TRAIL(value));
        } else {
            units.push_back(static_cast<char16_t>(value));
        }
    }
    return units;
}

std::optional<char32_t> firstCodePoint(std::string_view utf8) noexcept
{
    if (utf8.empty()) return std::nullopt;
    const UChar32 codePoint = takeCodePoint(utf8);
    return codePoint < 0 ? U'\uFFFD' : static_cast<char32_t>(codePoint);
}

std::vector<std::string_view> splitCodePoints(std::string_view utf8)
{
    std::vector<std::string_view> pieces;
    std::string_view rest = utf8;
    while (!rest.empty()) {
        const std::size_t start = utf8.size() - rest.size();
        takeCodePoint(rest);
        pieces.push_back(utf8.substr(start, utf8.size() - rest.size() - start));
    }
    return pieces;
}

bool isWhiteSpace(char32_t codePoint) noexcept
{
    // Values above U+10FFFF are rejected before the cast to UChar32.
    return codePoint <= 0x10FFFF && u_hasBinaryProperty(static_cast<UChar32>(codePoint), UCHAR_WHITE_SPACE);
}

std::string_view trimmingWhitespaceAndNewlines(std::string_view text) noexcept
{
    std::string_view rest = text;
    // start above end means no non-white code point was seen, so an all-white or empty text ends
    // up empty.
    std::size_t start = text.size();
    std::size_t end = 0;
    while (!rest.empty()) {
        const std::size_t offset = text.size() - rest.size();
        const UChar32 codePoint = takeCodePoint(rest);
        // Only a well-formed white-space code point is skipped; an ill-formed sequence moves the
        // ends like any other character.
        if (codePoint >= 0 && isWhiteSpace(static_cast<char32_t>(codePoint))) continue;
        start = std::min(start, offset);
        // For "  ab " start becomes 2 and end 4, so the result is "ab".
        end = text.size() - rest.size();
    }
    // An empty result still views the beginning of `text`.
    return start < end ? text.substr(start, end - start) : text.substr(0, 0);
}

std::string lettersAndDigitsFolded(std::string_view utf8)
{
    UErrorCode status = U_ZERO_ERROR;
    // ICU owns this shared instance; it is never deleted here.
    const icu::Normalizer2* folding = icu::Normalizer2::getNFKCCasefoldInstance(status);
    if (U_FAILURE(status)) throw std::runtime_error("ICU has no NFKC case folding");
    std::u16string kept;
    for (const std::string_view piece : splitCodePoints(utf8)) {
        const auto codePoint = firstCodePoint(piece);
        // The replacement character stands for an ill-formed sequence here.
        if (!codePoint || (*codePoint == 0xFFFD && piece != "\uFFFD")) continue;
        kept += toUtf16(piece);
    }
    const icu::UnicodeString folded =
        folding->normalize(icu::UnicodeString(false, kept.data(), static_cast<std::int32_t>(kept.size())), status);
    if (U_FAILURE(status)) throw std::runtime_error("ICU could not fold a text");
    icu::UnicodeString letters;
    for (std::int32_t i = 0; i < folded.length();) {
        const UChar32 codePoint = folded.char32At(i);
        // moveIndex32 steps over a surrogate pair as one code point, matching char32At.
        i = folded.moveIndex32(i, 1);
        // Keeps general categories L (letters), M (marks) and N (numbers); spaces, punctuation and
        // symbols fall out.
        if ((U_GET_GC_MASK(codePoint) & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) != 0) letters.append(codePoint);
    }
    // Once more: a mark that followed what was dropped may now compose with the letter before it.
    const icu::UnicodeString result = folding->normalize(letters, status);
    if (U_FAILURE(status)) throw std::runtime_error("ICU could not fold a text");
    // getBuffer gives read access to the result's UTF-16 units for the conversion to UTF-8.
    return fromUtf16(std::u16string_view(result.getBuffer(), static_cast<std::size_t>(result.length())));
}

} // namespace orvane::base
