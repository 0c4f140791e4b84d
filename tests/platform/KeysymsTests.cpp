#include "platform/x11/Keysyms.h"

#include <gtest/gtest.h>

#include <string_view>
#include <utility>

namespace orvane::platform {
namespace {

TEST(Keysyms, CharactersBecomeTheirKeysyms)
{
    using V = std::vector<std::uint32_t>;
    // Latin-1 is its own keysym; everything else the Unicode keysym range.
    EXPECT_EQ(keysymsForText(U"a Z~é\u00A0"), (V{'a', ' ', 'Z', '~', 0xE9, 0xA0}));
    EXPECT_EQ(keysymsForText(U"あ漢\u0301😀"), (V{0x1003042, 0x1006F22, 0x1000301, 0x101F600}));
    // Control characters become the keys applications expect; CR LF is one line break.
    EXPECT_EQ(keysymsForText(U"a\nb\r\nc\rd\te\bf\x1B\x7F"),
              (V{'a', 0xFF0D, 'b', 0xFF0D, 'c', 0xFF0D, 'd', 0xFF09, 'e', 0xFF08, 'f', 0xFF1B, 0xFFFF}));
    EXPECT_EQ(keysymsForText(U"\n\n"), (V{0xFF0D, 0xFF0D}));
    EXPECT_TRUE(keysymsForText(U"").empty());
}

TEST(Keysyms, MapsTypedKeysymsBackToCharacters)
{
    const std::u32string_view text = U"a\r\nb漢";
    for (const auto& [keysyms, characters] : {std::pair<std::size_t, std::size_t>{0, 0}, {1, 1}, {2, 3}, {3, 4}, {4, 5}})
        EXPECT_EQ(charactersTypedBy(text, keysyms), characters) << keysyms;
}

} // namespace
} // namespace orvane::platform
