#pragma once

#include "platform/KeyCode.h"
#include "platform/KeyboardEvent.h"
#include "platform/StringTables.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace orvane::hotkey {

// The global dictation shortcut: one key with an exact set of modifiers (Option+Space), or one
// modifier key pressed alone (the right Option key). A plain value; every operation is pure and
// may be called from any thread.
struct InputShortcut {
    // The virtual key code (platform/KeyCode.h).
    std::uint16_t keyCode = 0;
    // The modifier flags the shortcut needs, within `relevantModifierMask`; 0 when modifier-only.
    std::uint64_t modifiersRawValue = 0;
    // The shortcut is the modifier key `keyCode` pressed alone.
    bool isModifierOnly = false;

    // Shift, Control, Option, Command and Function: the flags that take part in matching and
    // storing. Caps Lock and every other bit never do.
    static constexpr std::uint64_t relevantModifierMask = 0x9E0000;
    // Right Option (right Alt) alone: the shortcut whenever no valid one is stored.
    static const InputShortcut defaultShortcut;
    // The keys that may form a modifier-only shortcut. Caps Lock is not one of them.
    static constexpr std::array<std::uint16_t, 9> modifierKeyCodes{
        platform::KeyCode::rightCommand, platform::KeyCode::command,     platform::KeyCode::shift,
        platform::KeyCode::option,       platform::KeyCode::control,     platform::KeyCode::rightShift,
        platform::KeyCode::rightOption,  platform::KeyCode::rightControl, platform::KeyCode::function,
    };

    // What the settings show, in the names of Linux keyboards and desktops: a modifier alone by
    // its name in `strings` ("Right Alt"; "右Alt" in Japanese), a shortcut as its modifiers and
    // key joined with "+" ("Ctrl+Alt+Space", "Fn+F5"), "Key 10" for a key without a name.
    [[nodiscard]] std::string displayText(const platform::StringTables& strings) const;

    // The name of an ordinary key ("A", "Space", "Keypad 8"), or "Key <code>" for a key without
    // one (the modifier keys among them).
    [[nodiscard]] static std::string keyName(std::uint16_t keyCode);
    // The name of a modifier key in `strings` ("Right Alt"), or "Key <code>" for any other key.
    [[nodiscard]] static std::string modifierKeyName(std::uint16_t keyCode, const platform::StringTables& strings);
    // The flag bit of a modifier key (Caps Lock included); nullopt for any other key.
    [[nodiscard]] static std::optional<std::uint64_t> modifierFlag(std::uint16_t keyCode);

    // For a key-down: an ordinary shortcut's key with exactly its modifiers (within the mask;
    // extra modifiers prevent a match).
    [[nodiscard]] bool matchesKeyDown(const platform::KeyboardEvent& event) const;
    // For a flags-changed event: a modifier-only shortcut's flag is among the event's flags.
    // The event's key code is the caller's to check.
    [[nodiscard]] bool isModifierKeyDown(const platform::KeyboardEvent& event) const;

    friend bool operator==(const InputShortcut&, const InputShortcut&) = default;
};

inline constexpr InputShortcut InputShortcut::defaultShortcut{platform::KeyCode::rightOption, 0, true};

} // namespace orvane::hotkey
