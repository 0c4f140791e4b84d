#pragma once

#include "async/Executor.h"
#include "async/Published.h"
#include "platform/KeyboardEvent.h"
#include "platform/RunningApplication.h"
#include "platform/x11/SpareKeycodePool.h"
#include "platform/x11/X11Keymap.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <variant>
#include <vector>

union _XEvent;

namespace orvane::platform {

class InjectedKeyRegistry;
class X11Display;
class X11KeyboardWatcher;

// The waits of XTestTypist.
struct XTestTypingTiming {
    // How long a borrowed key keeps its character after its last use when the window that got the
    // keys cannot say when it has handled them (it does not answer pings, as xterm). A guess that
    // must cover how far such a window falls behind: xterm on a machine with seven runnable jobs
    // per core fell more than 250 ms behind a burst of typing.
    async::Duration slotReuse = std::chrono::milliseconds(500);
    // How long to wait for the answer of a window that does answer pings before taking its
    // silence as a hang and going on.
    async::Duration unansweredPing = std::chrono::seconds(2);
    // How long after the last use the borrowed keys are emptied again.
    async::Duration restore = std::chrono::seconds(5);
};

// Types text into the focused window with XTEST key events, exactly and in order.
//
// Each character becomes its keysym. A keysym that a key of the current layout and group produces
// (plainly or with Shift) is typed with that key; the others borrow spare keycodes (keys without
// keysyms), one character per level (four levels where the layout has a third-level key, AltGr,
// else two), written into the keyboard mapping before the batch's key events, in one change per
// batch (clients read the keymap again after every change). Caps Lock is released for the duration of
// a batch (and locked again after it), so that it cannot change a letter's case.
//
// Clients translate a key event with the mapping they hold when they get to it, which may be
// long after it was sent, so a borrowed key is never given another character while its last
// character may still be waiting in the window's queue: after each batch the typist pings the
// focused window (_NET_WM_PING, which toolkits answer in turn with their other events), and a
// key's last use counts as handled once the window has answered a later ping; for windows that
// do not answer pings, once `slotReuse` has passed. The spare keys are emptied again only
// `restore` after the last use, once handled, and when the typist is destroyed.
//
// An injected key combines with the modifiers held on the real keyboard, and XTEST cannot release
// a key that another device holds: while anyone holds a key that changes typed characters (Shift,
// Control, Alt, Super, AltGr, ...; the dictation shortcut's modifier is the common case) the
// typist waits, and types everything queued, in order, the moment the last such key is released.
//
// Text may be bound to a target window: right before each batch of it the typist compares the
// target with the active window and its process, and once they differ the rest is not typed.
// A paste keystroke is chosen when it is sent, from the class of the window that has the focus
// then.
//
// Every key event is recorded with the InjectedKeyRegistry, so that the keyboard watcher, the
// event tap and the local monitors recognise it as the program's own. Main thread only.
class XTestTypist {
public:
    // Called once an item has gone out: an empty error when all of it reached the server, else
    // why it stopped (X11Error::requestFailed: the server refused the events or no key was left
    // for a character; KeyboardEventError::targetChanged), with how many characters (code
    // points) of a text had been typed before.
    using Completion = std::function<void(std::error_code error, std::size_t typedCharacters)>;
    // Identifies a queued item for `withdraw`.
    using Ticket = std::uint64_t;
    // The window text must go to, and the process that owns it.
    struct Target {
        unsigned long window = 0;
        ProcessIdentifier process = 0;
    };
    // A paste keystroke: the keys to press together (modifiers first) and release, or a text to
    // type instead.
    using PasteChoice = std::variant<std::vector<unsigned>, std::u32string>;
    // Chooses the keystroke for the class of the focused window (nullopt when it cannot be read).
    using ChoosePaste = std::function<PasteChoice(const std::optional<std::string>& windowClass)>;

    XTestTypist(X11Display& display, X11Keymap& keymap, X11KeyboardWatcher& watcher, InjectedKeyRegistry& injected,
                async::Executor& mainExecutor, XTestTypingTiming timing = {});
    // Empties the borrowed keys at once. Text still queued is dropped without its completion.
    ~XTestTypist();
    XTestTypist(const XTestTypist&) = delete;
    XTestTypist& operator=(const XTestTypist&) = delete;

    // Queues `text` behind everything queued before, for `target`'s window only when one is
    // given. `done` (optional) is called on the main executor, never inside this call, once the
    // text's key events have reached the server or typing stopped (the text's remaining
    // characters are dropped). The watchers report its key events with `userData`.
    Ticket type(std::u32string_view text, Completion done = {}, std::int64_t userData = ownEventMarker,
                std::optional<Target> target = std::nullopt);

    // Queues a press (`isDown`) or release of the keys `keycodes`, in the order given for a press
    // and in reverse for a release (modifiers first, then the key: a shortcut). A release is
    // never held back behind a modifier the user holds, so that a key pressed by the program is
    // not left down (and repeating) for as long as the user holds it.
    Ticket pressKeys(std::vector<unsigned> keycodes, bool isDown, std::int64_t userData = ownEventMarker,
                     Completion done = {});

    // Queues a paste keystroke, chosen by `choose` when it is sent: keys are pressed and
    // released at once, a text is typed as `type` types it.
    Ticket paste(ChoosePaste choose, Completion done, std::int64_t userData = ownEventMarker);

    // Drops what of the item is still queued, without calling its completion; what has gone out
    // stays. An item that has gone out entirely is not affected.
    void withdraw(Ticket ticket);

    // Whether everything queued has been typed.
    [[nodiscard]] bool isIdle() const noexcept { return queue_.empty(); }
    // Calls `settled` on the main executor once everything queued now has been typed and handled
    // by the windows that got it (as far as they tell), so that the borrowed keys can be emptied
    // without changing a character still on its way: what the program waits for before it ends.
    void whenSettled(std::function<void()> settled);
    // Calls `handled` on the main executor once everything queued now has been typed and the
    // window that got the last of it has handled it: it answered a later ping, or did not answer
    // pings and `slotReuse` passed (`unansweredPing` for one that stopped answering).
    void whenHandled(std::function<void()> handled);

private:
    struct Item {
        Ticket ticket = 0;
        // Text to type, or else keys to press or release, or a paste keystroke still to choose.
        std::u32string text;
        std::vector<std::uint32_t> keysyms;
        std::size_t next = 0;
        std::vector<unsigned> keycodes;
        bool isText = true;
        bool isDown = true;
        // Keys pressed and released at once.
        bool isTap = false;
        ChoosePaste choosePaste;
        std::optional<Target> target;
        std::int64_t userData = 0;
        Completion done;
    };
    struct Stroke {
        unsigned keycode;
        bool shift;
        bool levelThree;
    };
    // A batch of key events sent, and the window it went to if that window answers pings.
    struct Batch {
        async::TimePoint sent;
        std::optional<unsigned long> pingedWindow;
        bool answered = false;
    };

    Ticket enqueue(Item item);
    void schedulePump(async::Duration delay = async::Duration::zero());
    void pump();
    // Makes the paste item at the front of the queue a press of keys or a text, for the window
    // focused now.
    void choosePaste(Item& item);
    // Whether the target of the item at the front (if any) has the focus.
    [[nodiscard]] bool frontTargetHasFocus();
    // Ends the item at the front of the queue.
    void finishFront(std::error_code error);
    // Types the next batch of the queued texts; returns when to try again if it had to stop
    // because every borrowed key was still in use.
    std::optional<async::TimePoint> typeBatch();
    void sendBatch(const std::vector<Stroke>& strokes, const std::vector<unsigned>& remapped, bool unlockCaps,
                   unsigned shiftKeycode, std::int64_t userData);
    // Sets up the borrowed keys for the layout in effect (again after a change of layout).
    void preparePool();
    void sendKeys(const Item& item);
    void writeKeys(const std::vector<unsigned>& keycodes);
    void verifyBorrowedKeys();
    // From when a key last used as `use` may take another character.
    [[nodiscard]] async::TimePoint reusableFrom(const SlotUse& use) const;
    // The focused window's client window if it answers pings.
    [[nodiscard]] std::optional<unsigned long> pingableFocusedWindow();
    // Asks `window` to answer once it has handled everything before (the batch's key events).
    void ping(unsigned long window, std::uint64_t batch);
    void forgetOldBatches(async::TimePoint now);
    void handlePong(_XEvent& event);
    void checkSettled();
    void checkHandled();
    void scheduleRestore();
    void restoreKeymap();
    void finish(Completion done, std::error_code error, std::size_t typedCharacters);

    X11Display& display_;
    X11Keymap& keymap_;
    X11KeyboardWatcher& watcher_;
    InjectedKeyRegistry& injected_;
    async::Executor& executor_;
    XTestTypingTiming timing_;
    std::vector<unsigned> spareKeys_;
    std::optional<LevelThree> levelThree_;
    std::optional<SpareKeycodePool> pool_;
    std::uint64_t verifiedGeneration_ = 0;
    std::deque<Item> queue_;
    Ticket lastTicket_ = 0;
    bool pumpScheduled_ = false;
    bool restoreScheduled_ = false;
    unsigned long protocolsAtom_ = 0;
    unsigned long pingAtom_ = 0;
    std::uint64_t lastBatch_ = 0;
    std::optional<async::TimePoint> lastTyped_;
    std::map<std::uint64_t, Batch> batches_;
    // The focused window last looked at and the window of its client that answers pings.
    std::optional<std::pair<unsigned long, std::optional<unsigned long>>> pingTarget_;
    std::vector<std::function<void()>> settledCallbacks_;
    bool settledCheckScheduled_ = false;
    std::vector<std::function<void()>> handledCallbacks_;
    bool handledCheckScheduled_ = false;
    async::Subscription modifierRelease_;
    async::Subscription pongs_;
    // Jobs on the executor hold this weakly: they do nothing once the typist is gone.
    std::shared_ptr<XTestTypist*> self_;
};

} // namespace orvane::platform
