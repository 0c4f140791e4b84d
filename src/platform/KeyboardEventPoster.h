#pragma once

#include "async/Task.h"
#include "platform/PasteKey.h"
#include "platform/RunningApplication.h"
#include "platform/SyntheticKeyboardEvent.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <type_traits>
#include <vector>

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

// A source whose events carry the key, the direction and the user data, and no modifier state:
// what an adapter that takes its modifiers from each event's flags hands out.
[[nodiscard]] std::unique_ptr<KeyboardEventSource> makePlainKeyboardEventSource();

// Why posted events did not all reach the window system.
enum class KeyboardEventError {
    // The target's window no longer had the keyboard focus when the events came to be delivered.
    targetChanged = 1,
    // The window system refused the events, or has no way to produce one of them (no key left
    // for a character).
    deliveryFailed,
};

const std::error_category& keyboardEventErrorCategory() noexcept;

inline std::error_code make_error_code(KeyboardEventError e) noexcept
{
    return {static_cast<int>(e), keyboardEventErrorCategory()};
}

// Where events posted to a process must go.
struct KeyboardEventTarget {
    ProcessIdentifier processIdentifier = 0;
    // The window (the window server's number) that must have the keyboard focus when the events
    // are delivered; nullopt: wherever the keyboard focus is.
    std::optional<std::int64_t> windowNumber;

    friend bool operator==(const KeyboardEventTarget&, const KeyboardEventTarget&) = default;
};

// What came of posting events.
struct KeyboardEventDelivery {
    // Empty when every event was delivered; a KeyboardEventError otherwise.
    std::error_code error;
    // The text that did not arrive: the Unicode strings of the key-downs not delivered, in order,
    // beginning with the part of the string that had not been typed yet when delivery stopped.
    std::u16string undeliveredText;

    [[nodiscard]] bool delivered() const noexcept { return !error; }
};

// The paste shortcut (Command-V) for whatever window has the keyboard focus when it is
// delivered, pressed the way that window pastes: with the key of the first rule that names the
// window's class, with Command-V's own keys when none does. PasteKey::type types `text` instead,
// with every line break as a space, so that a terminal never runs a line of it.
struct PasteShortcut {
    SyntheticKeyboardEvent keyDown;
    SyntheticKeyboardEvent keyUp;
    std::vector<PasteKeyRule> rules;
    // The pasted text (UTF-16), for the windows that type it.
    std::u16string text;
};

// Makes keyboard events and posts them as if the user typed them.
//
// Threads: any thread. A source and the events made from it serve one task at a time; separate
// tasks use separate sources. Posting hands the events over at once; the task that awaits the
// post resumes once the window system has every event, or once delivery has stopped (the
// delivery tells why and what did not arrive). An adapter may hold events back (on X11, typing
// waits while the user holds a modifier that would change the typed characters) but delivers
// the events of one post, and of successive posts, in order. Cancelling the awaiting task
// withdraws the events not yet delivered and ends the wait with the cancellation error.
class KeyboardEventPoster {
public:
    virtual ~KeyboardEventPoster() = default;

    // A new source with the given state table and user data 0; nullptr when none can be made (no
    // connection to the window system, or no way to synthesize input on it).
    [[nodiscard]] virtual std::unique_ptr<KeyboardEventSource> createEventSource(EventSourceStateID state) = 0;

    // Posts `events` to the application of the target's process, for its focused window. With a
    // window given, each part is delivered only while that window has the keyboard focus: once
    // it has not, the rest fails with KeyboardEventError::targetChanged. An adapter that can
    // only post to the keyboard focus posts there.
    virtual async::Task<KeyboardEventDelivery> postToProcess(KeyboardEventTarget target,
                                                             std::vector<SyntheticKeyboardEvent> events) = 0;

    // Posts `events` at `location` of the system's event stream.
    virtual async::Task<KeyboardEventDelivery> post(EventTapLocation location,
                                                    std::vector<SyntheticKeyboardEvent> events) = 0;

    // Posts the paste shortcut at the HID event tap (see PasteShortcut).
    virtual async::Task<KeyboardEventDelivery> postPaste(PasteShortcut shortcut) = 0;

    // Resumes once the windows that got the events posted so far have handled them, as far as
    // they can tell (a window that cannot is given a while); never fails.
    virtual async::Task<void> whenHandled() = 0;

protected:
    KeyboardEventPoster() = default;
    KeyboardEventPoster(const KeyboardEventPoster&) = default;
    KeyboardEventPoster& operator=(const KeyboardEventPoster&) = default;
};

} // namespace orvane::platform

template <>
struct std::is_error_code_enum<orvane::platform::KeyboardEventError> : std::true_type {};
