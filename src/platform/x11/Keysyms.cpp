/*
 * Text is mapped to X keysyms one character at a time, with a CR followed by an LF folded into a
 * single Return. A count of keysyms is turned back into a count of characters with the same
 * folding, so both functions must skip exactly the same characters.
 */
#include "platform/x11/Keysyms.h"

namespace orvane::platform {

namespace {

constexpr std::uint32_t returnKeysym = 0xFF0D;
constexpr std::uint32_t tabKeysym = 0xFF09;
constexpr std::uint32_t backSpaceKeysym = 0xFF08;
constexpr std::uint32_t escapeKeysym = 0xFF1B;
constexpr std::uint32_t deleteKeysym = 0xFFFF;
constexpr std::uint32_t unicodeKeysymBase = 0x01000000;

std::uint32_t keysymFor(char32_t character)
{
    switch (character) {
    case U'\n':
    case U'\r': return returnKeysym;
    case U'\t': return tabKeysym;
    case U'\b': return backSpaceKeysym;
    case U'\x1B': return escapeKeysym;
    case U'\x7F': return deleteKeysym;
    default: break;
    }
    const auto code = static_cast<std::uint32_t>(character);
    const bool latin1 = (code >= 0x20 && code <= 0x7E) || (code >= 0xA0 && code <= 0xFF);
    // For example, 'é' (0xE9) stays 0xE9 and '€' (0x20AC) becomes 0x010020AC; control characters
    // not handled above also take the 0x01000000 form.
    return latin1 ? code : unicodeKeysymBase + code;
}

// One line break, not two.
bool continuesLineBreak(std::u32string_view text, std::size_t i)
{
    return text[i] == U'\n' && i > 0 && text[i - 1] == U'\r';
}

} // namespace

std::vector<std::uint32_t> keysymsForText(std::u32string_view text)
{
    std::vector<std::uint32_t> keysyms;
    keysyms.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!continuesLineBreak(text, i)) keysyms.push_back(keysymFor(text[i]));
    }
    return keysyms;
}

std::size_t charactersTypedBy(std::u32string_view text, std::size_t keysymCount)
{
    std::size_t i = 0;
    for (std::size_t typed = 0; i < text.size(); ++i) {
        if (continuesLineBreak(text, i)) continue;
        // This check comes after the CR LF skip, so the LF of a counted CR LF is passed over
        // before stopping. For example, "a\r\nb" with a count of 2 returns 3.
        if (typed == keysymCount) break;
        ++typed;
    }
    return i;
}

} // namespace orvane::platform
