#pragma once

#include "platform/SoftwareUpdater.h"

namespace orvane::platform {

// The software updater on Linux: there is none. The program is installed and updated by the
// distribution's package manager (or rebuilt from source), which the program does not drive, so
// starting does nothing and a check requested from the menu does nothing either.
class NoSoftwareUpdater final : public SoftwareUpdater {
public:
    void start() override {}
    void checkForUpdates() override {}
};

} // namespace orvane::platform
