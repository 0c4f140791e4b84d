#pragma once

#include "async/Executor.h"
#include "platform/KeyboardEventPoster.h"
#include "platform/x11/XTestTypist.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace orvane::platform {

class X11Keymap;

// Keyboard events on X11, through the XTEST typist. A key-down that carries a Unicode string
// types exactly that string into the focused window (its key-up types nothing more); the strings
// of successive key-downs of one post are typed as one text. A key-down without one presses the
// key of its virtual key code (the key at that position) with the modifiers of its flags: Command
// means the platform's shortcut modifier, Control, and a shortcut names its letter or digit key
// by character, so that Command-V pastes as Control plus the key that types "v" in the current
// layout (the key at the V position when the layout has no "v"); Option is Alt and Shift is
// Shift; Function has no key. Its key-up releases the same keys. X11 delivers input to the
// keyboard focus only, so posting to a process posts there, checking the target's window when
// one is given; and events carry no user data, so the watchers recognise the injected keys and
// report them with the event's user data (InjectedKeyRegistry).
//
// Any thread: posting hands the events to the main executor, where the typist runs; the posting
// task resumes once the typist has sent them all, or has stopped. Sources may be used on any
// thread. The typist, the keymap and the executor must outlive the poster, and the poster the
// tasks that await its posts.
class X11KeyboardEventPoster final : public KeyboardEventPoster {
public:
    X11KeyboardEventPoster(XTestTypist& typist, X11Keymap& keymap, async::Executor& mainExecutor);
    X11KeyboardEventPoster(const X11KeyboardEventPoster&) = delete;
    X11KeyboardEventPoster& operator=(const X11KeyboardEventPoster&) = delete;

    [[nodiscard]] std::unique_ptr<KeyboardEventSource> createEventSource(EventSourceStateID state) override;
    async::Task<KeyboardEventDelivery> postToProcess(KeyboardEventTarget target,
                                                     std::vector<SyntheticKeyboardEvent> events) override;
    async::Task<KeyboardEventDelivery> post(EventTapLocation location,
                                            std::vector<SyntheticKeyboardEvent> events) override;
    async::Task<KeyboardEventDelivery> postPaste(PasteShortcut shortcut) override;
    async::Task<void> whenHandled() override;

private:
    struct Delivery;
    using Enqueue = std::function<void(X11KeyboardEventPoster& poster, const std::shared_ptr<Delivery>& delivery)>;

    // Runs `enqueue` on the main thread and waits for the delivery it sets up.
    async::Task<KeyboardEventDelivery> deliver(Enqueue enqueue);
    // Main thread: queues the events with the typist.
    void enqueueEvents(const std::vector<SyntheticKeyboardEvent>& events, std::optional<XTestTypist::Target> target,
                       const std::shared_ptr<Delivery>& delivery);
    void enqueuePaste(const PasteShortcut& shortcut, const std::shared_ptr<Delivery>& delivery);
    // The typist's completion of part `index` of `delivery`.
    [[nodiscard]] XTestTypist::Completion completion(const std::shared_ptr<Delivery>& delivery, std::size_t index);
    [[nodiscard]] XTestTypist::PasteChoice choosePaste(const PasteShortcut& shortcut,
                                                       const std::optional<std::string>& windowClass) const;
    [[nodiscard]] std::vector<unsigned> keysFor(std::uint16_t keyCode, std::optional<std::uint64_t> flags) const;

    XTestTypist& typist_;
    X11Keymap& keymap_;
    async::Executor& executor_;
    // The keys pressed for each virtual key code whose key-up is still to come. Main thread.
    std::map<std::uint16_t, std::vector<unsigned>> pressed_;
    // Posted jobs hold this weakly: they do nothing once the poster is gone.
    std::shared_ptr<X11KeyboardEventPoster*> self_;
};

} // namespace orvane::platform
