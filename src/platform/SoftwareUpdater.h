#pragma once

namespace orvane::platform {

// The software-update service that keeps the application current. It has its own feed, checks
// and user interface; the program only creates it (not started), starts it once, and asks it for
// a check when the user chooses the menu's update item. A platform may have none (packages are
// updated by the system's package manager): then the menu offers no update item. Main thread
// only.
class SoftwareUpdater {
public:
    virtual ~SoftwareUpdater() = default;

    // There is an updater behind this service; without one, starting and checking do nothing.
    [[nodiscard]] virtual bool exists() const = 0;

    // Starts the updater: from now on it may check on its own schedule. Called at most once.
    virtual void start() = 0;

    // A check the user asked for, with the updater's own progress and result display. Only called
    // after `start`.
    virtual void checkForUpdates() = 0;

protected:
    SoftwareUpdater() = default;
    SoftwareUpdater(const SoftwareUpdater&) = default;
    SoftwareUpdater& operator=(const SoftwareUpdater&) = default;
};

} // namespace orvane::platform
