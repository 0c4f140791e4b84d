#pragma once

#include "platform/SoftwareUpdater.h"

namespace orvane::platform {

// The software updater on Linux: there is none. The program is installed and updated by the
// distribution's package manager (or rebuilt from source), which the program does not drive, so
// it says so, and the menu offers no check.
class NoSoftwareUpdater final : public SoftwareUpdater {
public:
    [[nodiscard]] bool exists() const override { return false; }
    void start() override {}
    void checkForUpdates() override {}
};

} // namespace orvane::platform
