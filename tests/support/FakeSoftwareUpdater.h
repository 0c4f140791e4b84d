#pragma once

#include "platform/SoftwareUpdater.h"

#include <string>
#include <vector>

namespace orvane::testing {

// A software updater that records the calls it receives, in order ("start", "check"); it exists
// unless the test says otherwise.
class FakeSoftwareUpdater final : public platform::SoftwareUpdater {
public:
    std::vector<std::string> calls;
    bool present = true;

    [[nodiscard]] bool exists() const override { return present; }

    void start() override { calls.emplace_back("start"); }
    void checkForUpdates() override { calls.emplace_back("check"); }
};

} // namespace orvane::testing
