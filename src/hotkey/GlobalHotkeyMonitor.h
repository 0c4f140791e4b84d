#pragma once

#include "hotkey/InputShortcut.h"
#include "platform/ApplicationState.h"
#include "platform/EventMonitor.h"
#include "platform/EventTap.h"
#include "platform/KeyboardEvent.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace orvane::hotkey {

// Watches the whole desktop's keyboard for the shortcut and tells its owner two things: the
// shortcut went down (press) and came up (release), each once. Two mechanisms work together:
// an event tap, which sees key events before any application and withholds the shortcut's key so
// that it does not also type into the focused window, and event monitors (global and local),
// which only observe; they serve modifier-only shortcuts, which the tap never withholds, and
// ordinary shortcuts whenever the tap lets the key through. Events the program synthesizes
// itself carry `platform::ownEventMarker` and never count as the user pressing the shortcut.
//
// Lives in a std::shared_ptr (the monitors hold it weakly). Events arrive on the main thread and
// the handlers are called there, synchronously; no lock is held while a handler runs, so a
// handler may call `start` or `stop`. The ports must outlive the monitor.
class GlobalHotkeyMonitor : public std::enable_shared_from_this<GlobalHotkeyMonitor> {
    struct Passkey {};

public:
    using Handler = std::function<void()>;

    [[nodiscard]] static std::shared_ptr<GlobalHotkeyMonitor> create(platform::EventTapFactory& eventTaps,
                                                                     platform::EventMonitorFactory& eventMonitors,
                                                                     const platform::ApplicationState& application);
    GlobalHotkeyMonitor(Passkey, platform::EventTapFactory& eventTaps, platform::EventMonitorFactory& eventMonitors,
                        const platform::ApplicationState& application);
    ~GlobalHotkeyMonitor();
    GlobalHotkeyMonitor(const GlobalHotkeyMonitor&) = delete;
    GlobalHotkeyMonitor& operator=(const GlobalHotkeyMonitor&) = delete;

    // Watches `shortcut`, replacing everything the previous start installed. When the shortcut
    // changes while the old one is held, the old release handler is called first; the same
    // shortcut again keeps a held press alive. With `consumeWhileAppIsActive` the tap withholds
    // the shortcut's key even while this application is the active one. Handlers are optional.
    void start(const InputShortcut& shortcut, bool consumeWhileAppIsActive, Handler pressHandler,
               Handler releaseHandler);
    // Removes the tap and the monitors and forgets the shortcut, the handlers and the press,
    // without calling a handler.
    void stop();

    // The tap's callback: the event to pass on, or nullopt to withhold it.
    std::optional<platform::KeyboardEvent> handleTapEvent(const platform::KeyboardEvent& event);
    // The handler of every event monitor.
    void handleMonitorEvent(const platform::KeyboardEvent& event);

    // The shortcut is held, as last reported to the owner. Any thread.
    [[nodiscard]] bool isPressed() const;

private:
    // The one place where the press state changes and handlers are called.
    void setPressed(bool value);
    void installMonitors();
    void installEventTap(const InputShortcut& shortcut);

    platform::EventTapFactory& eventTaps_;
    platform::EventMonitorFactory& eventMonitors_;
    const platform::ApplicationState& application_;

    std::vector<std::unique_ptr<platform::EventMonitor>> monitors_;
    std::unique_ptr<platform::EventTap> eventTap_;

    // Guards the fields below. Held only for short reads and writes, never while a handler runs.
    mutable std::mutex stateLock_;
    std::optional<InputShortcut> shortcut_;
    bool isPressed_ = false;
    // The tap withheld the key-down of the shortcut's key and withholds its key-up too.
    bool isConsumingShortcutKey_ = false;
    Handler pressHandler_;
    Handler releaseHandler_;
    bool consumeWhileAppIsActive_ = false;
};

} // namespace orvane::hotkey
