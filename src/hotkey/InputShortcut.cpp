/*
 * Names keys for display, maps modifier key codes to their flag bits and matches keyboard events
 * against a shortcut. Ordinary keys are found by binary search in a code-to-name table whose order
 * is checked at compile time. Modifier keys occupy a contiguous range of codes, so their table is
 * indexed by offset from the first modifier code. displayText joins the shortcut's modifiers in a
 * fixed order with the key's name; for a modifier-only shortcut it instead asks the string tables
 * for that key's localized name.
 */
#include "hotkey/InputShortcut.h"

#include "platform/ModifierFlag.h"

#include <algorithm>
#include <string_view>
#include <utility>

namespace orvane::hotkey {

namespace {

using platform::ModifierFlag;

struct KeyNameEntry {
    std::uint16_t keyCode;
    std::string_view name;
};

// Ordinary keys by key code, sorted for lookup.
constexpr KeyNameEntry keyNames[] = {
    {0, "A"},           {1, "S"},           {2, "D"},           {3, "F"},
    {4, "H"},           {5, "G"},           {6, "Z"},           {7, "X"},
    {8, "C"},           {9, "V"},           {11, "B"},          {12, "Q"},
    {13, "W"},          {14, "E"},          {15, "R"},          {16, "Y"},
    {17, "T"},          {18, "1"},          {19, "2"},          {20, "3"},
    {21, "4"},          {22, "6"},          {23, "5"},          {24, "="},
    {25, "9"},          {26, "7"},          {27, "-"},          {28, "8"},
    {29, "0"},          {30, "]"},          {31, "O"},          {32, "U"},
    {33, "["},          {34, "I"},          {35, "P"},          {36, "Return"},
    {37, "L"},          {38, "J"},          {39, "'"},          {40, "K"},
    {41, ";"},          {42, "\\"},         {43, ","},          {44, "/"},
    {45, "N"},          {46, "M"},          {47, "."},          {48, "Tab"},
    {49, "Space"},      {50, "`"},          {51, "Backspace"},  {53, "Escape"},
    {65, "Keypad ."},   {67, "Keypad *"},   {69, "Keypad +"},   {71, "Keypad Clear"},
    {75, "Keypad /"},   {76, "Keypad Enter"}, {78, "Keypad -"}, {81, "Keypad ="},
    {82, "Keypad 0"},   {83, "Keypad 1"},   {84, "Keypad 2"},   {85, "Keypad 3"},
    {86, "Keypad 4"},   {87, "Keypad 5"},   {88, "Keypad 6"},   {89, "Keypad 7"},
    {91, "Keypad 8"},   {92, "Keypad 9"},   {96, "F5"},         {97, "F6"},
    {98, "F7"},         {99, "F3"},         {100, "F8"},        {101, "F9"},
    {103, "F11"},       {105, "F13"},       {106, "F16"},       {107, "F14"},
    {109, "F10"},       {111, "F12"},       {113, "F15"},       {114, "Insert"},
    {115, "Home"},      {116, "Page Up"},   {117, "Delete"},      {118, "F4"},
    {119, "End"},       {120, "F2"},        {121, "Page Down"}, {122, "F1"},
    {123, "Left Arrow"}, {124, "Right Arrow"}, {125, "Down Arrow"}, {126, "Up Arrow"},
};
// The ordering check matters because keyName's lower_bound gives wrong answers on an unsorted
// table.
static_assert(std::size(keyNames) == 96);
static_assert(std::is_sorted(std::begin(keyNames), std::end(keyNames),
                             [](const KeyNameEntry& a, const KeyNameEntry& b) { return a.keyCode < b.keyCode; }));

struct ModifierKey {
    std::uint64_t flag;
    // The key of the name in the string tables.
    std::string_view nameKey;
};

// modifierKeys is indexed from this code, so the table's order must follow the key codes exactly.
constexpr std::uint16_t firstModifierKeyCode = platform::KeyCode::rightCommand;

// Key codes 54 to 63 in order.
// Command is the Super key on Linux keyboards, Option the Alt key.
constexpr ModifierKey modifierKeys[] = {
    {ModifierFlag::command, "shortcut.key.rightSuper"},
    {ModifierFlag::command, "shortcut.key.leftSuper"},
    {ModifierFlag::shift, "shortcut.key.leftShift"},
    {ModifierFlag::capsLock, "shortcut.key.capsLock"},
    {ModifierFlag::option, "shortcut.key.leftAlt"},
    {ModifierFlag::control, "shortcut.key.leftCtrl"},
    {ModifierFlag::shift, "shortcut.key.rightShift"},
    {ModifierFlag::option, "shortcut.key.rightAlt"},
    {ModifierFlag::control, "shortcut.key.rightCtrl"},
    {ModifierFlag::function, "shortcut.key.fn"},
};
// Ties the table's length to the range: its last entry must land on the function key's code.
static_assert(firstModifierKeyCode + std::size(modifierKeys) - 1 == platform::KeyCode::function);

const ModifierKey* modifierKey(std::uint16_t keyCode)
{
    // The first modifier code maps to index 0 and the function key to the last entry; any code
    // outside gives nullptr, and callers then fall back to unnamedKey or nullopt.
    if (keyCode < firstModifierKeyCode || keyCode >= firstModifierKeyCode + std::size(modifierKeys)) return nullptr;
    return &modifierKeys[keyCode - firstModifierKeyCode];
}

// Code 10 has no entry in keyNames, so keyName(10) gives "Key 10".
std::string unnamedKey(std::uint16_t keyCode) { return "Key " + std::to_string(keyCode); }

// The modifiers of a shortcut as Linux desktops write them, in the order they are shown.
constexpr std::pair<std::uint64_t, std::string_view> modifierNames[] = {
    {ModifierFlag::control, "Ctrl"},
    {ModifierFlag::option, "Alt"},
    {ModifierFlag::shift, "Shift"},
    {ModifierFlag::command, "Super"},
    {ModifierFlag::function, "Fn"},
};

} // namespace

std::string InputShortcut::displayText(const platform::StringTables& strings) const
{
    // A modifier-only shortcut shows only its key's name; modifiersRawValue is not consulted.
    if (isModifierOnly) return modifierKeyName(keyCode, strings);
    std::string text;
    for (const auto& [flag, name] : modifierNames) {
        // Names come out in modifierNames order whatever the bit order, each followed by '+':
        // Control and Option flags with Space give "Ctrl+Alt+" and then "Space". Caps Lock has no
        // entry here, so it is never shown.
        if ((modifiersRawValue & flag) != 0) (text += name) += '+';
    }
    return text + keyName(keyCode);
}

std::string InputShortcut::keyName(std::uint16_t keyCode)
{
    // lower_bound finds the first entry whose code is not below the one asked for; the equality
    // test after it rejects codes that fall in a gap, such as 52, between 51 and 53.
    const auto found = std::lower_bound(std::begin(keyNames), std::end(keyNames), keyCode,
                                        [](const KeyNameEntry& entry, std::uint16_t code) { return entry.keyCode < code; });
    if (found != std::end(keyNames) && found->keyCode == keyCode) return std::string(found->name);
    return unnamedKey(keyCode);
}

std::string InputShortcut::modifierKeyName(std::uint16_t keyCode, const platform::StringTables& strings)
{
    if (const auto* key = modifierKey(keyCode)) return strings.text(key->nameKey);
    return unnamedKey(keyCode);
}

std::optional<std::uint64_t> InputShortcut::modifierFlag(std::uint16_t keyCode)
{
    // Caps Lock has an entry in modifierKeys, so it gets a flag here even though it is not in
    // modifierKeyCodes.
    if (const auto* key = modifierKey(keyCode)) return key->flag;
    return std::nullopt;
}

bool InputShortcut::matchesKeyDown(const platform::KeyboardEvent& event) const
{
    // XOR keeps the bits where event and shortcut differ, and the mask drops bits that never
    // count, so any extra or missing relevant modifier fails: for Alt+Space pressed with Shift
    // also held, the Shift bit survives and there is no match.
    return !isModifierOnly && event.keyCode == keyCode
        && ((event.modifierFlags ^ modifiersRawValue) & relevantModifierMask) == 0;
}

bool InputShortcut::isModifierKeyDown(const platform::KeyboardEvent& event) const
{
    if (!isModifierOnly) return false;
    const auto flag = modifierFlag(keyCode);
    // The whole flag must be set; a key code without a modifier flag is never reported down.
    return flag && (event.modifierFlags & *flag) == *flag;
}

} // namespace orvane::hotkey
