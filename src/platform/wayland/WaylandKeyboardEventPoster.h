#pragma once

#include "async/ThreadPool.h"
#include "platform/KeyboardEventPoster.h"

#include <memory>
#include <string>

namespace orvane::platform {

class WaylandConnection;
class WaylandVirtualKeyboard;

// Keyboard events on a Wayland compositor, through its virtual keyboard (WaylandVirtualKeyboard):
// the keys reach whichever surface has the keyboard focus, Wayland's own windows and XWayland's
// alike. A key-down that carries a Unicode string types exactly that string (its key-up types
// nothing more); the strings of successive key-downs of one post are typed as one text, line
// breaks as Return and tabs as Tab. A key-down without one types the key that its virtual key
// code names on a US layout (the letter and digit keys: what shortcuts name), pressed and
// released at once with the modifiers of its flags held: Command and Control as Control, Option as
// Alt, Shift as Shift; its key-up sends nothing more. Other keys cannot be posted: such a post
// fails with KeyboardEventError::deliveryFailed before any of it is typed.
//
// Wayland tells a client nothing about other clients' windows, so posts to a process go to the
// keyboard focus, unchecked; the paste shortcut is always its own keys (Command-V as Control-V),
// since no rule can name the focused window's class. The keys do not combine with the modifiers
// held on the real keyboard: the compositor sends each keyboard's own modifiers with its keys.
//
// A post resumes its task once the compositor has handled all of it and the seat has its keymap
// back. Any thread: the typing runs on a thread of the poster's own, one post after the other, in
// order. Cancelling withdraws what of the post is not typed yet. A broken connection fails the
// post (and every later one) with KeyboardEventError::deliveryFailed and the whole post's text as
// not delivered: how much arrived is not known.
class WaylandKeyboardEventPoster final : public KeyboardEventPoster {
public:
    // Connects to the compositor `displayName`, or WAYLAND_DISPLAY's, and makes the virtual
    // keyboard. Throws std::system_error with a WaylandError when no compositor answers or it
    // offers no virtual keyboard to this program.
    explicit WaylandKeyboardEventPoster(const std::string& displayName = {});
    ~WaylandKeyboardEventPoster() override;
    WaylandKeyboardEventPoster(const WaylandKeyboardEventPoster&) = delete;
    WaylandKeyboardEventPoster& operator=(const WaylandKeyboardEventPoster&) = delete;

    // Whether the seat gets its own keymap back after typing (else a US keymap: the compositor
    // announced none, having no keyboard when the poster was made).
    [[nodiscard]] bool restoresSeatKeymap() const;

    [[nodiscard]] std::unique_ptr<KeyboardEventSource> createEventSource(EventSourceStateID state) override;
    async::Task<KeyboardEventDelivery> postToProcess(KeyboardEventTarget target,
                                                     std::vector<SyntheticKeyboardEvent> events) override;
    async::Task<KeyboardEventDelivery> post(EventTapLocation location,
                                            std::vector<SyntheticKeyboardEvent> events) override;
    async::Task<KeyboardEventDelivery> postPaste(PasteShortcut shortcut) override;
    // Wayland lets no one ask a client whether it has read its keys: once the compositor has
    // taken them (each batch ends in a round trip), this resumes at once.
    async::Task<void> whenHandled() override;

private:
    struct Job;
    async::Task<KeyboardEventDelivery> deliver(std::vector<SyntheticKeyboardEvent> events);
    // On the typing thread.
    [[nodiscard]] KeyboardEventDelivery type(const std::vector<SyntheticKeyboardEvent>& events, const Job& job);

    std::unique_ptr<WaylandConnection> connection_;
    std::unique_ptr<WaylandVirtualKeyboard> keyboard_;
    // Last, so that it ends (and its jobs with it) before the keyboard and the connection go.
    async::ThreadPool thread_{1};
};

} // namespace orvane::platform
