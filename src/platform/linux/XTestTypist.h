#pragma once

#include "async/Executor.h"
#include "async/Published.h"
#include "platform/KeyboardEvent.h"
#include "platform/linux/SpareKeycodePool.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace orvane::platform {

class InjectedKeyRegistry;
class X11Display;
class X11KeyboardWatcher;
class X11Keymap;

// The waits of XTestTypist.
struct XTestTypingTiming {
    // How long a borrowed key keeps its character after its last use.
    async::Duration slotReuse = std::chrono::milliseconds(150);
    // How long after the last use the borrowed keys are emptied again.
    async::Duration restore = std::chrono::seconds(5);
};

// Types text into the focused window with XTEST key events, exactly and in order.
//
// Each character becomes its keysym. A keysym that a key of the current layout and group produces
// (plainly or with Shift) is typed with that key; the others borrow spare keycodes (keys without
// keysyms), two characters per key, written into the keyboard mapping before the batch's key
// events. Clients translate a key event with the mapping they hold when they get to it, so a
// borrowed key is never given another character until `slotReuseDelay` after its last use, and
// the spare keys are emptied again only `restoreDelay` after the last use, and when the typist
// is destroyed. Caps Lock is released for the duration of a batch (and locked again after it),
// so that it cannot change a letter's case.
//
// An injected key combines with the modifiers held on the real keyboard, and XTEST cannot release
// a key that another device holds: while anyone holds a key that changes typed characters (Shift,
// Control, Alt, Super, AltGr, ...; the dictation shortcut's modifier is the common case) the
// typist waits, and types everything queued, in order, the moment the last such key is released.
//
// Every key event is recorded with the InjectedKeyRegistry, so that the keyboard watcher, the
// event tap and the local monitors mark it as the program's own. Main thread only.
class XTestTypist {
public:
    using Completion = std::function<void(std::error_code error)>;

    XTestTypist(X11Display& display, X11Keymap& keymap, X11KeyboardWatcher& watcher, InjectedKeyRegistry& injected,
                async::Executor& mainExecutor, XTestTypingTiming timing = {});
    // Empties the borrowed keys at once. Text still queued is dropped without its completion.
    ~XTestTypist();
    XTestTypist(const XTestTypist&) = delete;
    XTestTypist& operator=(const XTestTypist&) = delete;

    // Queues `text` behind everything queued before. `done` (optional) is called on the main
    // executor, never inside this call, once the text's key events have reached the server
    // (empty error) or when the server refused them (X11Error::requestFailed; the text's
    // remaining characters are dropped). The watchers report its key events with `userData`.
    void type(std::u32string_view text, Completion done = {}, std::int64_t userData = ownEventMarker);

    // Queues a press (`isDown`) or release of the keys `keycodes`, in the order given for a press
    // and in reverse for a release (modifiers first, then the key: a shortcut). A release is
    // never held back behind a modifier the user holds, so that a key pressed by the program is
    // not left down (and repeating) for as long as the user holds it.
    void pressKeys(std::vector<unsigned> keycodes, bool isDown, std::int64_t userData = ownEventMarker);

    // Whether everything queued has been typed.
    [[nodiscard]] bool isIdle() const noexcept { return queue_.empty(); }
    // The time from which emptying the borrowed keys cannot change a character still on its way
    // to a client: the last use plus `slotReuse`; nullopt when no key is borrowed.
    [[nodiscard]] std::optional<async::TimePoint> settledAt() const;

private:
    struct Item {
        // Text to type, or else keys to press or release.
        std::vector<std::uint32_t> keysyms;
        std::size_t next = 0;
        std::vector<unsigned> keycodes;
        bool isText = true;
        bool isDown = true;
        std::int64_t userData = 0;
        Completion done;
    };
    struct Stroke {
        unsigned keycode;
        bool shift;
    };

    void schedulePump(async::Duration delay = async::Duration::zero());
    void pump();
    // Types the next batch of the first item; returns when to try again if it had to stop because
    // every borrowed key is too recently used.
    std::optional<async::TimePoint> typeBatch(Item& item);
    void sendBatch(const std::vector<Stroke>& strokes, const std::vector<unsigned>& remapped, bool unlockCaps,
                   unsigned shiftKeycode, std::int64_t userData);
    void sendKeys(const Item& item);
    void writeKeys(const std::vector<unsigned>& keycodes);
    void verifyBorrowedKeys();
    void scheduleRestore();
    void restoreKeymap();
    void finish(Completion done, std::error_code error);

    X11Display& display_;
    X11Keymap& keymap_;
    X11KeyboardWatcher& watcher_;
    InjectedKeyRegistry& injected_;
    async::Executor& executor_;
    XTestTypingTiming timing_;
    std::optional<SpareKeycodePool> pool_;
    std::uint64_t verifiedGeneration_ = 0;
    std::deque<Item> queue_;
    bool pumpScheduled_ = false;
    bool restoreScheduled_ = false;
    async::Subscription modifierRelease_;
    // Jobs on the executor hold this weakly: they do nothing once the typist is gone.
    std::shared_ptr<XTestTypist*> self_;
};

} // namespace orvane::platform
