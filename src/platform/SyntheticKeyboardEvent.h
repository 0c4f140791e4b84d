#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace orvane::platform {

// A keyboard event that the program made to post (KeyboardEventPoster.h). Made by an event
// source, which stamps it with its user data; the maker then sets the Unicode string and flags.
struct SyntheticKeyboardEvent {
    // The virtual key code (KeyCode.h): 0 A, 9 V, ...
    std::uint16_t keyCode = 0;
    bool isKeyDown = true;
    // UTF-16 code units that the event types in place of the character the key would produce;
    // empty: the key's own character. Set on the key-down and the key-up of one press alike; the
    // text arrives once per press.
    std::u16string unicodeString;
    // The modifier flags (ModifierFlag.h) posted with the event; nullopt: whatever the state
    // table of the source gives (the modifiers held on the keyboard, for the HID system state).
    std::optional<std::uint64_t> flags;
    // The user data of the source at the moment the event was made. Keyboard code that watches
    // events finds it as KeyboardEvent::sourceUserData: the program's events carry
    // `ownEventMarker` (KeyboardEvent.h) this way. An adapter whose window system carries no user
    // data with events recognises its own injected events when they come back and reports them
    // with this value.
    std::int64_t sourceUserData = 0;

    friend bool operator==(const SyntheticKeyboardEvent&, const SyntheticKeyboardEvent&) = default;
};

} // namespace orvane::platform
