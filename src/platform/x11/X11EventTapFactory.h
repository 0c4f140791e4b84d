#pragma once

#include "async/Executor.h"
#include "async/Published.h"
#include "platform/EventTap.h"
#include "platform/x11/InjectedKeyRegistry.h"
#include "platform/x11/X11KeyboardWatcher.h"

#include <chrono>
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
// answers nullptr. Main thread only; the factory must outlive its taps.
//
// A frozen keyboard is the whole desktop's: a watchdog thread, on a connection of its own, sees
// the raw presses of the grabbed keys, and when the main thread has not answered one within
// `answerTimeLimit` it lets the press go on itself (on the main connection, as only the grabbing
// client may). Main thread and watchdog claim each press by its server time and its place in that
// millisecond, so exactly one of them answers it. While a withheld key is held its auto-repeats freeze the keyboard too, without
// a raw event to show it: when the main thread has answered none of them for longer than the
// repeat interval plus the limit, the watchdog drops the key's grabs. Either way the taps are
// switched off, and each enabled callback hears so (tap-disabled-by-timeout) once the main thread
// reads the keyboard's events again; the press the watchdog let go never reaches a callback.
class X11EventTapFactory final : public EventTapFactory {
public:
    // Far beyond the main thread's usual answer (well under a millisecond) or a busy turn of its
    // event loop, so that a loaded machine does not switch the taps off; short enough that a
    // stall of the main thread is felt as a lag of the keyboard, not as a hung desktop.
    static constexpr std::chrono::milliseconds answerTimeLimit{250};

    // Opens the watchdog's own connection to the display of `display`. Throws std::system_error
    // (X11Error) when it cannot.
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
    class Watchdog;

    [[nodiscard]] std::optional<std::vector<int>> grabModifiers(std::uint64_t flags);
    [[nodiscard]] bool grab(TapState& state);
    void ungrab(TapState& state);
    void forget(const TapState& state);
    void handleGrabbedPress(_XEvent& event);
    void handleWatchedKey(const X11KeyboardWatcher::KeyEvent& key);
    void withhold(unsigned keycode);
    void endWithholding();
    // Takes over what the watchdog did while the main thread was away.
    void catchUpWithWatchdog();
    // After the watchdog answered for it: the taps are off, and their callbacks hear so.
    void switchOffAfterTimeout();
    void updateWatchedKeys();

    X11Display& display_;
    X11Keymap& keymap_;
    X11KeyboardWatcher& watcher_;
    const async::Executor& clock_;
    std::unique_ptr<InjectedKeyRegistry::Stream> injected_;
    int masterKeyboard_ = 0;
    std::vector<std::shared_ptr<TapState>> taps_;
    // The key whose press a tap withheld, until its release.
    std::optional<unsigned> withheld_;
    // Whether the withheld key is grabbed with any modifiers (the watchdog may have dropped it).
    bool repeatsGrabbed_ = false;
    async::Subscription grabbedEvents_;
    async::Subscription watchedKeys_;
    std::unique_ptr<Watchdog> watchdog_;
};

} // namespace orvane::platform
