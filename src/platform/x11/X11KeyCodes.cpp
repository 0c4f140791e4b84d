#include "platform/x11/X11KeyCodes.h"

#include "platform/KeyCode.h"
#include "platform/ModifierFlag.h"

#include <array>
#include <optional>
#include <utility>

namespace orvane::platform {

namespace {

constexpr unsigned evdevOffset = 8;
constexpr unsigned firstKeycode = 8;
constexpr unsigned lastKeycode = 255;

// (evdev code, virtual key code)
constexpr std::array<std::pair<std::uint16_t, std::uint16_t>, 121> positions{{
    {1, 0x35},   // Escape
    {2, 0x12},   {3, 0x13},   {4, 0x14},   {5, 0x15},   {6, 0x17},   // 1-5
    {7, 0x16},   {8, 0x1A},   {9, 0x1C},   {10, 0x19},  {11, 0x1D},  // 6-0
    {12, 0x1B},  // minus
    {13, 0x18},  // equal
    {14, 0x33},  // Backspace
    {15, 0x30},  // Tab
    {16, 0x0C},  {17, 0x0D},  {18, 0x0E},  {19, 0x0F},  {20, 0x11},  // Q W E R T
    {21, 0x10},  {22, 0x20},  {23, 0x22},  {24, 0x1F},  {25, 0x23},  // Y U I O P
    {26, 0x21},  // [
    {27, 0x1E},  // ]
    {28, 0x24},  // Return
    {29, KeyCode::control},
    {30, 0x00},  {31, 0x01},  {32, 0x02},  {33, 0x03},  {34, 0x05},  // A S D F G
    {35, 0x04},  {36, 0x26},  {37, 0x28},  {38, 0x25},              // H J K L
    {39, 0x29},  // ;
    {40, 0x27},  // '
    {41, 0x32},  // `
    {42, KeyCode::shift},
    {43, 0x2A},  // backslash
    {44, 0x06},  {45, 0x07},  {46, 0x08},  {47, 0x09},  {48, 0x0B},  // Z X C V B
    {49, 0x2D},  {50, 0x2E},                                        // N M
    {51, 0x2B},  // ,
    {52, 0x2F},  // .
    {53, 0x2C},  // /
    {54, KeyCode::rightShift},
    {55, 0x43},  // keypad *
    {56, KeyCode::option},
    {57, 0x31},  // Space
    {58, KeyCode::capsLock},
    {59, 0x7A},  {60, 0x78},  {61, 0x63},  {62, 0x76},  {63, 0x60},  // F1-F5
    {64, 0x61},  {65, 0x62},  {66, 0x64},  {67, 0x65},  {68, 0x6D},  // F6-F10
    {69, 0x47},  // Num Lock (keypad Clear)
    {71, 0x59},  {72, 0x5B},  {73, 0x5C},  // keypad 7 8 9
    {74, 0x4E},  // keypad -
    {75, 0x56},  {76, 0x57},  {77, 0x58},  // keypad 4 5 6
    {78, 0x45},  // keypad +
    {79, 0x53},  {80, 0x54},  {81, 0x55},  // keypad 1 2 3
    {82, 0x52},  // keypad 0
    {83, 0x41},  // keypad .
    {86, 0x0A},  // the ISO key next to left Shift
    {87, 0x67},  // F11
    {88, 0x6F},  // F12
    {89, 0x5E},  // JIS Ro (underscore)
    {92, 0x68},  // Henkan: Kana
    {94, 0x66},  // Muhenkan: Eisu
    {96, 0x4C},  // keypad Enter
    {97, KeyCode::rightControl},
    {98, 0x4B},  // keypad /
    {100, KeyCode::rightOption},
    {102, 0x73}, // Home
    {103, 0x7E}, // Up
    {104, 0x74}, // Page Up
    {105, 0x7B}, // Left
    {106, 0x7C}, // Right
    {107, 0x77}, // End
    {108, 0x7D}, // Down
    {109, 0x79}, // Page Down
    {110, 0x72}, // Insert (Help)
    {111, 0x75}, // Delete (forward)
    {113, 0x4A}, // Mute
    {114, 0x49}, // Volume Down
    {115, 0x48}, // Volume Up
    {117, 0x51}, // keypad =
    {121, 0x5F}, // keypad , (JIS)
    {122, 0x68}, // Hangeul: Kana
    {123, 0x66}, // Hanja: Eisu
    {124, 0x5D}, // JIS Yen
    {125, KeyCode::command},
    {126, KeyCode::rightCommand},
    {127, 0x6E}, // Menu
    {183, 0x69}, {184, 0x6B}, {185, 0x71}, {186, 0x6A},  // F13-F16
    {187, 0x40}, {188, 0x4F}, {189, 0x50}, {190, 0x5A},  // F17-F20
}};

std::optional<std::uint16_t> tableCode(unsigned keycode)
{
    for (const auto& [evdev, code] : positions) {
        if (evdev + evdevOffset == keycode) return code;
    }
    return std::nullopt;
}

// (virtual key code, character) of the letter and digit keys of a US layout.
constexpr std::array<std::pair<std::uint16_t, char>, 36> usLayoutCharacters{{
    {0x00, 'a'}, {0x0B, 'b'}, {0x08, 'c'}, {0x02, 'd'}, {0x0E, 'e'}, {0x03, 'f'}, {0x05, 'g'}, {0x04, 'h'},
    {0x22, 'i'}, {0x26, 'j'}, {0x28, 'k'}, {0x25, 'l'}, {0x2E, 'm'}, {0x2D, 'n'}, {0x1F, 'o'}, {0x23, 'p'},
    {0x0C, 'q'}, {0x0F, 'r'}, {0x01, 's'}, {0x11, 't'}, {0x20, 'u'}, {0x09, 'v'}, {0x0D, 'w'}, {0x07, 'x'},
    {0x10, 'y'}, {0x06, 'z'}, {0x1D, '0'}, {0x12, '1'}, {0x13, '2'}, {0x14, '3'}, {0x15, '4'}, {0x17, '5'},
    {0x16, '6'}, {0x1A, '7'}, {0x1C, '8'}, {0x19, '9'},
}};

} // namespace

std::uint16_t virtualKeyCode(unsigned keycode)
{
    if (const auto code = tableCode(keycode)) return *code;
    return static_cast<std::uint16_t>(unmappedKeyCodeBase + keycode);
}

std::vector<unsigned> x11Keycodes(std::uint16_t code)
{
    std::vector<unsigned> keycodes;
    for (const auto& [evdev, positionCode] : positions) {
        if (positionCode == code) keycodes.push_back(evdev + evdevOffset);
    }
    if (keycodes.empty() && code >= unmappedKeyCodeBase + firstKeycode && code <= unmappedKeyCodeBase + lastKeycode) {
        const unsigned keycode = code - unmappedKeyCodeBase;
        if (!tableCode(keycode)) keycodes.push_back(keycode);
    }
    return keycodes;
}

bool isModifierKey(std::uint16_t code)
{
    return code >= KeyCode::rightCommand && code <= KeyCode::function;
}

std::uint64_t heldModifierFlag(std::uint16_t code)
{
    switch (code) {
    case KeyCode::shift:
    case KeyCode::rightShift: return ModifierFlag::shift;
    case KeyCode::control:
    case KeyCode::rightControl: return ModifierFlag::control;
    case KeyCode::option:
    case KeyCode::rightOption: return ModifierFlag::option;
    case KeyCode::command:
    case KeyCode::rightCommand: return ModifierFlag::command;
    default: return 0;
    }
}

std::optional<std::uint32_t> usLayoutCharacter(std::uint16_t code)
{
    for (const auto& [position, character] : usLayoutCharacters) {
        if (position == code) return static_cast<std::uint32_t>(character);
    }
    return std::nullopt;
}

} // namespace orvane::platform
