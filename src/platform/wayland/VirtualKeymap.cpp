#include "platform/wayland/VirtualKeymap.h"

#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string>

namespace orvane::platform {

namespace {

// XKB numbers keys 8 above the kernel's evdev numbers.
constexpr std::uint32_t xkbOffset = 8;

constexpr std::array<std::uint32_t, 48> printableKeys{
    // 1 2 3 4 5 6 7 8 9 0 - =
    2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13,
    // q w e r t y u i o p [ ]
    16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27,
    // a s d f g h j k l ; ' `
    30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41,
    // \ z x c v b n m , . /
    43, 44, 45, 46, 47, 48, 49, 50, 51, 52, 53,
    // the key between the left Shift and Z on ISO keyboards
    86};

std::string keysymName(std::uint32_t keysym)
{
    std::array<char, 64> name{};
    if (xkb_keysym_get_name(keysym, name.data(), name.size()) <= 0)
        throw std::invalid_argument("VirtualKeymap: keysym without a name");
    return name.data();
}

} // namespace

std::span<const std::uint32_t> VirtualKeymap::keys()
{
    return printableKeys;
}

std::vector<VirtualKeymap::Batch> VirtualKeymap::batches(std::span<const Stroke> strokes, std::size_t slots)
{
    slots = std::clamp<std::size_t>(slots, 1, printableKeys.size());
    std::vector<Batch> batches;
    for (std::size_t i = 0; i < strokes.size(); ++i) {
        const std::uint32_t keysym = strokes[i].keysym;
        const bool fresh = batches.empty() || std::find(batches.back().keysyms.begin(), batches.back().keysyms.end(),
                                                        keysym) == batches.back().keysyms.end();
        if (fresh && (batches.empty() || batches.back().keysyms.size() == slots)) batches.push_back({{}, i, 0});
        Batch& batch = batches.back();
        if (fresh) batch.keysyms.push_back(keysym);
        ++batch.strokes;
    }
    return batches;
}

std::uint32_t VirtualKeymap::keyOf(const Batch& batch, std::uint32_t keysym)
{
    const auto place = std::find(batch.keysyms.begin(), batch.keysyms.end(), keysym);
    if (place == batch.keysyms.end()) throw std::invalid_argument("VirtualKeymap: the keysym is not in the batch");
    return printableKeys.at(static_cast<std::size_t>(place - batch.keysyms.begin()));
}

std::string VirtualKeymap::text(std::span<const std::uint32_t> keysyms)
{
    if (keysyms.size() > printableKeys.size()) throw std::invalid_argument("VirtualKeymap: more keysyms than keys");
    std::string keycodes;
    std::string symbols;
    for (std::size_t i = 0; i < keysyms.size(); ++i) {
        const std::string key = "<K" + std::to_string(printableKeys[i]) + ">";
        keycodes += "    " + key + " = " + std::to_string(printableKeys[i] + xkbOffset) + ";\n";
        symbols += "    key " + key + " { [ " + keysymName(keysyms[i]) + " ] };\n";
    }
    // The modifiers are XKB's real ones, named by the client's library without any key or
    // compatibility entry: held Control comes from the modifiers request alone.
    return "xkb_keymap {\n"
           "xkb_keycodes \"orvane\" {\n"
           "    minimum = 8;\n"
           "    maximum = 255;\n" +
           keycodes +
           "};\n"
           "xkb_types \"orvane\" {\n"
           "    type \"ONE_LEVEL\" {\n"
           "        modifiers = none;\n"
           "        level_name[Level1] = \"Any\";\n"
           "    };\n"
           "};\n"
           "xkb_compatibility \"orvane\" {\n"
           "};\n"
           "xkb_symbols \"orvane\" {\n" +
           symbols +
           "};\n"
           "};\n";
}

} // namespace orvane::platform
