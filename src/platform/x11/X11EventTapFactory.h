#pragma once

#include "async/Executor.h"
#include "async/Published.h"
#include "platform/EventTap.h"
#include "platform/x11/InjectedKeyRegistry.h"
#include "platform/x11/X11KeyboardWatcher.h"

#include <memory>
#include <optional>
#include <vector>

union _XEvent;

namespace orvane::platform {

class X11Display;
class X11Keymap;

// Event taps on X11: XInputExtension passive grabs of the one key a tap may withhold, with
// exactly its modifiers (and every combination of the lock modifiers: Caps Lock, Num Lock, Scroll
// Lock). The grab freezes the keyboard at the key's press until the tap answers, which it does
// in the same turn: the press either goes on to the focused window as if nothing had grabbed it
// (replayed), or is withheld. A withheld press ends the grab at once, so that everything typed
// afterwards, the program's own typing included, goes to the focused window; until its release
// the key is grabbed with any modifiers, so that its auto-repeats come to the tap (which withholds
// them) even after a modifier of the shortcut was let go; and its release, which the application
// then receives without a press, comes to the tap from the raw event stream, together with the
// modifier changes while it is held.
//
// A tap without a key to withhold sees nothing (the event monitors observe everything else); a
// key that needs Function, or modifiers that no key of the layout sets, cannot be grabbed, and
// neither can a key that another client has grabbed with the same modifiers: createEventTap then
// answers nullptr. X11 never switches a tap off by itself. Main thread only; the factory must
// outlive its taps.
class X11EventTapFactory final : public EventTapFactory {
public:
    X11EventTapFactory(X11Display& display, X11Keymap& keymap, X11KeyboardWatcher& watcher,
                       InjectedKeyRegistry& injected, const async::Executor& clock);
    ~X11EventTapFactory() override;
    X11EventTapFactory(const X11EventTapFactory&) = delete;
    X11EventTapFactory& operator=(const X11EventTapFactory&) = delete;

    [[nodiscard]] std::unique_ptr<EventTap> createEventTap(const EventTapOptions& options,
                                                           EventTapCallback callback) override;

private:
    class Tap;
    struct TapState;

    [[nodiscard]] std::optional<std::vector<int>> grabModifiers(std::uint64_t flags);
    [[nodiscard]] bool grab(TapState& state);
    void ungrab(TapState& state);
    void forget(const TapState& state);
    void handleGrabbedPress(_XEvent& event);
    void handleWatchedKey(const X11KeyboardWatcher::KeyEvent& key);
    void withhold(unsigned keycode);
    void endWithholding();

    X11Display& display_;
    X11Keymap& keymap_;
    X11KeyboardWatcher& watcher_;
    const async::Executor& clock_;
    std::unique_ptr<InjectedKeyRegistry::Stream> injected_;
    int masterKeyboard_ = 0;
    std::vector<std::shared_ptr<TapState>> taps_;
    // The key whose press a tap withheld, until its release.
    std::optional<unsigned> withheld_;
    async::Subscription grabbedEvents_;
    async::Subscription watchedKeys_;
};

} // namespace orvane::platform
