#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace orvane::platform {

// The X keysyms that type `text`, one per character: Latin-1 characters are their own keysyms,
// every other character is 0x01000000 plus its code point; line breaks (LF, CR, and CR LF as one)
// become Return, tab Tab, backspace BackSpace, escape Escape and delete Delete, the keys that
// applications expect for them.
[[nodiscard]] std::vector<std::uint32_t> keysymsForText(std::u32string_view text);

// How many characters of `text` the first `keysymCount` of its keysyms type (a CR LF is two
// characters and one keysym).
[[nodiscard]] std::size_t charactersTypedBy(std::u32string_view text, std::size_t keysymCount);

} // namespace orvane::platform
