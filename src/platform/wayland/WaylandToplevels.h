#pragma once

#include "platform/RunningApplication.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orvane::platform {

class WaylandClientThread;

// One toplevel window as the compositor describes it.
struct WaylandToplevel {
    // Numbers the handle the compositor gave for the window: counted from 1 in the order the
    // windows were announced, never reused while the list exists.
    std::int64_t windowNumber = 0;
    std::string appId;
    std::string title;
    // The window has the keyboard focus.
    bool isActivated = false;
    // The application the window belongs to. Wayland gives no process id: this process's own for
    // the app ids it goes by, otherwise a stand-in, one per app id, negative so that it never
    // names a real process (and from -2 on, since -1 names every process to kill()).
    ProcessIdentifier application = 0;

    friend bool operator==(const WaylandToplevel&, const WaylandToplevel&) = default;
};

// The compositor's toplevel windows, through the foreign-toplevel protocol of wlroots
// compositors (sway, Hyprland, river, labwc, Wayfire): kept current on the connection's thread
// as the compositor announces each change.
//
// Any thread.
class WaylandToplevels {
public:
    // Asks the compositor for the list and waits for its first answer. `ownAppIds` are the app
    // ids of this program's windows (its desktop file's name on Wayland, its window class under
    // XWayland).
    WaylandToplevels(std::shared_ptr<WaylandClientThread> connection, std::vector<std::string> ownAppIds);
    WaylandToplevels(const WaylandToplevels&) = delete;
    WaylandToplevels& operator=(const WaylandToplevels&) = delete;
    ~WaylandToplevels();

    // The windows front to back: the activated one, then the others by when they last were
    // activated, most recently first (windows never activated last, newest first). The protocol
    // tells no stacking order, only which window is active. nullopt when the compositor offers
    // no list, or has stopped giving it.
    [[nodiscard]] std::optional<std::vector<WaylandToplevel>> windows() const;

private:
    struct State;

    std::shared_ptr<WaylandClientThread> connection_;
    std::unique_ptr<State> state_;
};

} // namespace orvane::platform
