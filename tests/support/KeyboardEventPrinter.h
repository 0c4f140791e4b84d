/*
 * Prints a keyboard event for GoogleTest's messages: its type name, key code and modifier flags in
 * hex, then whether it repeats and whether its source data is this program's marker or some other
 * value.
 */
#pragma once

#include "platform/KeyboardEvent.h"

#include <ios>
#include <ostream>

namespace orvane::platform {

// Lets GoogleTest show keyboard events readably ("flagsChanged 61 flags 0x80000 marked").
// Header-only; found by argument-dependent lookup.
inline void PrintTo(const KeyboardEvent& event, std::ostream* out)
{
    switch (event.type) {
    case KeyboardEventType::keyDown: *out << "keyDown"; break;
    case KeyboardEventType::keyUp: *out << "keyUp"; break;
    case KeyboardEventType::flagsChanged: *out << "flagsChanged"; break;
    // A type with no name here prints as its number, so unexpected values still show.
    default: *out << "type " << static_cast<std::uint32_t>(event.type); break;
    }
    *out << ' ' << event.keyCode << " flags 0x" << std::hex << event.modifierFlags << std::dec;
    if (event.isRepeat) *out << " repeat";
    // Zero user data prints nothing.
    if (event.sourceUserData == ownEventMarker) {
        *out << " marked";
    } else if (event.sourceUserData != 0) {
        *out << " user data " << event.sourceUserData;
    }
}

} // namespace orvane::platform
