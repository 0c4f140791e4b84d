#pragma once

#include <cstdint>

namespace orvane::platform {

// The kinds of keyboard events, numbered as the event systems of the program's first platform
// number them; adapters of other platforms translate to these numbers.
enum class KeyboardEventType : std::uint32_t {
    keyDown = 10,
    keyUp = 11,
    // A modifier key (Shift, Control, Option, Command, Function, Caps Lock) went down or up.
    flagsChanged = 12,
    // Delivered to an event tap's callback when the system has switched the tap off because the
    // callback answered too slowly, or because of user input. The tap stays off until re-enabled.
    tapDisabledByTimeout = 0xFFFFFFFE,
    tapDisabledByUserInput = 0xFFFFFFFF,
};

// The bit of `type` in an event mask: keyDown | keyUp | flagsChanged is 0x1C00. The tap-disabled
// events have none (0).
constexpr std::uint64_t eventMaskBit(KeyboardEventType type) noexcept
{
    const auto number = static_cast<std::uint32_t>(type);
    return number < 64 ? std::uint64_t{1} << number : 0;
}

// The user data of the event source of every keyboard event the program synthesizes: the ASCII
// letters "ORVP" read big-endian. The hotkey code ignores events that carry it, so that typed
// text never looks like the user pressing the shortcut.
inline constexpr std::int64_t ownEventMarker = 0x4F525650;

// One keyboard event as the keyboard ports deliver it. Key codes are the virtual key codes of
// KeyCode.h and flags the bits of ModifierFlag.h, whatever the platform: adapters translate.
struct KeyboardEvent {
    KeyboardEventType type = KeyboardEventType::keyDown;
    // The hardware-independent number of the key, e.g. 49 Space, 61 right Option.
    std::uint16_t keyCode = 0;
    // The modifier flags in effect with the event; for flags-changed, the state after the change.
    std::uint64_t modifierFlags = 0;
    // A key-down that the key's auto-repeat produced.
    bool isRepeat = false;
    // The user data of the source that produced the event: `ownEventMarker` for the program's own
    // synthesized events, 0 for the keyboard's.
    std::int64_t sourceUserData = 0;

    friend bool operator==(const KeyboardEvent&, const KeyboardEvent&) = default;
};

} // namespace orvane::platform
