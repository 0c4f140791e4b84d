#pragma once

#include "async/Published.h"
#include "platform/LoginItem.h"

#include <functional>
#include <optional>
#include <string>
#include <system_error>

namespace orvane::app {

// "Start at login" as the settings and the onboarding show it: whether the system's login record
// starts the application, published for the views, and the switch that writes or removes that
// record. The record is the only truth. The value is read from it at `refresh` and after every
// change and kept nowhere else, so a record the user removed elsewhere reads as off at the next
// refresh, and a change that failed shows as the switch going back.
//
// Main thread only.
class StartAtLoginSetting {
public:
    // Reads the record at once.
    explicit StartAtLoginSetting(platform::LoginItem& item);
    StartAtLoginSetting(const StartAtLoginSetting&) = delete;
    StartAtLoginSetting& operator=(const StartAtLoginSetting&) = delete;

    [[nodiscard]] bool isEnabled() const noexcept { return isEnabled_.get(); }
    [[nodiscard]] async::Subscription observeIsEnabled(std::function<void(const bool&)> observer);

    // Reads the record afresh and publishes what it says.
    void refresh();

    // Writes or removes the record, then reads it back. The error of a change that failed.
    std::error_code setEnabled(bool enabled);

    // The program login starts when that is a build in its build folder, for a note beside the
    // switch; nullopt for an installed program.
    [[nodiscard]] std::optional<std::string> developmentBuild() const { return item_.developmentBuild(); }

private:
    platform::LoginItem& item_;
    async::Published<bool> isEnabled_{false};
};

} // namespace orvane::app
