#pragma once

#include "async/Executor.h"
#include "async/Published.h"
#include "base/ListenerList.h"
#include "platform/EventMonitor.h"
#include "platform/KeyboardEvent.h"
#include "platform/x11/InjectedKeyRegistry.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <set>
#include <vector>

union _XEvent;

namespace orvane::platform {

class X11Display;
class X11Keymap;

// Watches every key of the desktop through XInputExtension raw events, which the server sends
// whoever has the focus or a grab, and keeps track of which keys are held by which device.
// Each raw event becomes a key-down, key-up or (for modifier keys) flags-changed event with the
// program's virtual key code, the modifier flags of the keys held (plus Caps Lock from its lock),
// the repeat flag (a press of a key already down), and the own-event marker when the event is one
// the program injected. Global event monitors are views of this stream. Main thread only.
class X11KeyboardWatcher {
public:
    // A translated event with the X keycode it came from.
    struct KeyEvent {
        KeyboardEvent event;
        unsigned keycode = 0;
        // The program injected it (its user data is in the event).
        bool injected = false;
    };

    X11KeyboardWatcher(X11Display& display, X11Keymap& keymap, InjectedKeyRegistry& injected,
                       const async::Executor& clock);
    X11KeyboardWatcher(const X11KeyboardWatcher&) = delete;
    X11KeyboardWatcher& operator=(const X11KeyboardWatcher&) = delete;

    // Every event, until the subscription ends.
    [[nodiscard]] async::Subscription addListener(std::function<void(const KeyEvent&)> listener);
    // A global event monitor: the events of `eventMask` (a mask of eventMaskBit(type)).
    [[nodiscard]] std::unique_ptr<EventMonitor> addMonitor(std::uint64_t eventMask,
                                                           EventMonitorFactory::GlobalHandler handler);

    // The modifier flags of the keys held as last seen.
    [[nodiscard]] std::uint64_t modifierFlags() const;
    // The modifier flags of the keys held right after the press or release of `keycode` at
    // server time `time` (in milliseconds): for key events read on another connection (the
    // toolkit's), which may reach the program before or after this watcher has seen them and
    // after the keys have changed again. It first catches up with the server (one round trip).
    [[nodiscard]] std::uint64_t modifierFlagsAfter(unsigned keycode, bool isPress, unsigned long time);
    // Whether `deviceId` is a device through which programs inject key events (XTEST).
    [[nodiscard]] bool isInjectingDevice(int deviceId) const { return injectingDevices_.contains(deviceId); }

    // Whether someone holds a key that changes what typed keys produce (Shift, Control, Alt,
    // Super, AltGr, ...); the program's own injected keys do not count.
    [[nodiscard]] bool isTypingModifierHeld() const { return typingModifierHeld_.get(); }
    [[nodiscard]] async::Subscription observeTypingModifierHeld(async::Published<bool>::Observer observer)
    {
        return typingModifierHeld_.observe(std::move(observer));
    }
    // Compares the held keys with the server's key state and forgets the keys that are up, in
    // case a release went unseen (a device that disappeared while a key was down).
    void resynchronize();

private:
    struct Hold {
        int device;
        unsigned keycode;
        bool injected;
    };
    struct FlagsChange {
        unsigned long time;
        unsigned keycode;
        bool isPress;
        std::uint64_t flags;
    };
    // The device of keys found held when watching started.
    static constexpr int unknownDevice = -1;

    void selectEvents();
    void readDevices();
    void handle(_XEvent& event);
    void handleRawKey(int device, unsigned keycode, bool isPress, unsigned long time);
    void updateTypingModifierHeld();
    [[nodiscard]] std::uint64_t flagsOf(const std::vector<unsigned>& heldKeycodes) const;

    X11Display& display_;
    X11Keymap& keymap_;
    const async::Executor& clock_;
    std::unique_ptr<InjectedKeyRegistry::Stream> injected_;
    async::Subscription events_;
    std::set<int> masterDevices_;
    std::set<int> injectingDevices_;
    std::vector<Hold> holds_;
    // The flags after each of the latest key events.
    std::deque<FlagsChange> history_;
    bool capsLocked_ = false;
    async::Published<bool> typingModifierHeld_{false};
    base::ListenerList<const KeyEvent&> listeners_;
};

} // namespace orvane::platform
