#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string_view>

namespace orvane::testing {

// CI (CI=true) installs every peer the tests drive, so there a peer that cannot run is a fault.
inline bool runsUnderCi()
{
    const char* ci = std::getenv("CI");
    return ci != nullptr && std::string_view(ci) == "true";
}

} // namespace orvane::testing

// Ends the test for a missing or unusable peer: skipped on a developer's machine, failed under CI.
#define ORVANE_SKIP_OR_FAIL_UNDER_CI(message)                                                               \
    do {                                                                                                    \
        if (::orvane::testing::runsUnderCi()) FAIL() << (message);                                          \
        GTEST_SKIP() << (message);                                                                          \
    } while (false)
