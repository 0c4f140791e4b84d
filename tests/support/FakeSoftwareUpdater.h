#pragma once

#include "platform/SoftwareUpdater.h"

#include <string>
#include <vector>

namespace orvane::testing {

// A software updater that records the calls it receives, in order ("start", "check").
class FakeSoftwareUpdater final : public platform::SoftwareUpdater {
public:
    std::vector<std::string> calls;

    void start() override { calls.emplace_back("start"); }
    void checkForUpdates() override { calls.emplace_back("check"); }
};

} // namespace orvane::testing
