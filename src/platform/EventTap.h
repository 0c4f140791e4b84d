#pragma once

#include "platform/KeyboardEvent.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace orvane::platform {

// A key pressed together with an exact set of modifiers.
struct KeyCombination {
    std::uint16_t keyCode = 0;
    // Exactly these of Shift, Control, Option, Command and Function are held; Caps Lock and the
    // other flag bits do not matter.
    std::uint64_t modifierFlags = 0;

    friend bool operator==(const KeyCombination&, const KeyCombination&) = default;
};

// What an event tap is asked to watch.
struct EventTapOptions {
    // The event types the callback receives, as a mask of eventMaskBit(type).
    std::uint64_t eventMask = 0;
    // The only key whose events the callback may withhold: its key-downs with exactly these
    // modifiers and, after it withheld such a key-down (it or an earlier tap with the same
    // options), that key's auto-repeats and its key-up, whatever modifiers are held by then.
    // Every other event the callback passes on; with nullopt it passes on everything. A tap that sees all keys anyway may ignore this; a tap
    // that must claim a key to be able to withhold it (a passive grab) claims exactly this one.
    std::optional<KeyCombination> consumableKey;
};

// The tap's callback: returns the event to let it go on to the applications, or nullopt to
// withhold it. What goes on is the event the tap received (a tap may only be able to replay or
// drop it), so a callback returns the event it was given unchanged.
using EventTapCallback = std::function<std::optional<KeyboardEvent>(const KeyboardEvent& event)>;

// An installed keyboard event tap: it shows keyboard events to its callback before any
// application receives them. Destroying it removes the tap; no callback starts after the
// destructor has returned. It may be destroyed from inside its own callback: the event at hand
// is then finished with the callback's answer. Main thread only.
class EventTap {
public:
    virtual ~EventTap() = default;

    // A new tap is off: events pass it untouched until it is enabled. The system may switch it
    // off too, telling the callback with a tap-disabled event.
    virtual void setEnabled(bool enabled) = 0;

protected:
    EventTap() = default;
    EventTap(const EventTap&) = delete;
    EventTap& operator=(const EventTap&) = delete;
};

// Creates event taps. Main thread only; callbacks run on the main thread.
class EventTapFactory {
public:
    virtual ~EventTapFactory() = default;

    // The new tap, off; nullptr when it cannot be created (typically because the program may not
    // watch the keyboard, or another program holds the key). The callback receives the events
    // of `options.eventMask` and the two tap-disabled events.
    [[nodiscard]] virtual std::unique_ptr<EventTap> createEventTap(const EventTapOptions& options,
                                                                   EventTapCallback callback) = 0;

protected:
    EventTapFactory() = default;
    EventTapFactory(const EventTapFactory&) = default;
    EventTapFactory& operator=(const EventTapFactory&) = default;
};

} // namespace orvane::platform
