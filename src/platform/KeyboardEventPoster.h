#pragma once

#include "platform/RunningApplication.h"
#include "platform/SyntheticKeyboardEvent.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace orvane::platform {

// The state table an event source consults for the modifiers and keys that its events combine
// with, numbered as the program's first platform numbers them.
enum class EventSourceStateID : std::int32_t {
    // The state of the hardware keyboards: events combine with what the user holds.
    hidSystemState = 1,
};

// Where posted events enter the system's event stream.
enum class EventTapLocation : std::uint32_t {
    // Where the keyboard's own events enter: every event tap, monitor and the frontmost
    // application's focused window see the event as if it came from the keyboard.
    hid = 0,
};

// A source of synthesized keyboard events. Every event made from it carries the source's user
// data at that moment.
class KeyboardEventSource {
public:
    virtual ~KeyboardEventSource() = default;

    virtual void setUserData(std::int64_t userData) = 0;
    [[nodiscard]] virtual std::int64_t userData() const = 0;

    // A key-down or key-up event for the virtual key `keyCode`, with no Unicode string and the
    // source state's flags; nullopt when the event cannot be made.
    [[nodiscard]] virtual std::optional<SyntheticKeyboardEvent> createKeyboardEvent(std::uint16_t keyCode,
                                                                                 bool isKeyDown) = 0;

protected:
    KeyboardEventSource() = default;
    KeyboardEventSource(const KeyboardEventSource&) = delete;
    KeyboardEventSource& operator=(const KeyboardEventSource&) = delete;
};

// Makes keyboard events and posts them as if the user typed them.
//
// Threads: any thread. A source and the events made from it serve one task at a time; separate
// tasks use separate sources. Posting hands the event over and returns: an adapter may deliver
// it later (on X11, typing waits while the user holds a modifier that would change the typed
// characters), but delivers every event, in the order of posting.
class KeyboardEventPoster {
public:
    virtual ~KeyboardEventPoster() = default;

    // A new source with the given state table and user data 0; nullptr when none can be made (no
    // connection to the window system, or no way to synthesize input on it).
    [[nodiscard]] virtual std::unique_ptr<KeyboardEventSource> createEventSource(EventSourceStateID state) = 0;

    // Posts `event` to the application of process `processIdentifier`, for its focused window.
    // An adapter that can only post to the keyboard focus posts there.
    virtual void postToProcess(ProcessIdentifier processIdentifier, const SyntheticKeyboardEvent& event) = 0;

    // Posts `event` at `location` of the system's event stream.
    virtual void post(EventTapLocation location, const SyntheticKeyboardEvent& event) = 0;

protected:
    KeyboardEventPoster() = default;
    KeyboardEventPoster(const KeyboardEventPoster&) = default;
    KeyboardEventPoster& operator=(const KeyboardEventPoster&) = default;
};

} // namespace orvane::platform
