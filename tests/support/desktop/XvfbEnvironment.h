#pragma once

#include "support/XvfbServer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

class QGuiApplication;

namespace orvane::testing {

// The X server of the tests against a real desktop: an Xvfb on a free display, started before the
// first test of the process and stopped after the last, with DISPLAY pointing at it and a
// QGuiApplication on it (Qt's xcb platform), so that tests can open real windows. Registered by
// XvfbEnvironment.cpp in every binary that links orvane_test_desktop.
class XvfbEnvironment final : public ::testing::Environment {
public:
    void SetUp() override;
    void TearDown() override;

    // The DISPLAY value, e.g. ":3".
    [[nodiscard]] static const std::string& display();

private:
    std::unique_ptr<XvfbServer> server_;
    std::unique_ptr<QGuiApplication> application_;
};

} // namespace orvane::testing
