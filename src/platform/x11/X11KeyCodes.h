#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace orvane::platform {

// X keycodes and the program's virtual key codes (platform/KeyCode.h), matched by the key's
// physical position, whatever the layout: X servers number keys as the kernel's evdev codes plus
// 8. Letters, digits, punctuation, function keys F1-F20, the editing and arrow keys, the keypad,
// the JIS keys (Eisu, Kana, Yen, Ro) and the modifiers have the codes of the program's first
// platform (right Alt 61, left Alt 58, Super 55/54, Shift 56/60, Control 59/62, Caps Lock 57).
// Keys without such a code get `unmappedKeyCodeBase` plus their X keycode, so that every key can
// still be watched and chosen as a shortcut.
inline constexpr std::uint16_t unmappedKeyCodeBase = 0x1000;

// The virtual key code of the key with X keycode `keycode` (8-255).
[[nodiscard]] std::uint16_t virtualKeyCode(unsigned keycode);

// The X keycodes of the key (or keys: Kana and Eisu have two, for the JIS and the Korean
// keyboards' positions) with `virtualKeyCode`; empty when no X keycode has it (Function).
[[nodiscard]] std::vector<unsigned> x11Keycodes(std::uint16_t virtualKeyCode);

// Whether the key is a modifier key (54-63 with Caps Lock): its changes are flags-changed events.
[[nodiscard]] bool isModifierKey(std::uint16_t virtualKeyCode);

// The flag bit (platform/ModifierFlag.h) that holding the key sets: Shift, Control, Option (Alt)
// or Command (Super); 0 for every other key, Caps Lock included (its flag follows its lock).
[[nodiscard]] std::uint64_t heldModifierFlag(std::uint16_t virtualKeyCode);

// The character (as a keysym: its ASCII code) that the key at `virtualKeyCode` types on a US
// layout, for the letter and digit keys: what a shortcut on that key means (Command-V is "the key
// with V" on every layout that has a V). nullopt for every other key.
[[nodiscard]] std::optional<std::uint32_t> usLayoutCharacter(std::uint16_t virtualKeyCode);

} // namespace orvane::platform
