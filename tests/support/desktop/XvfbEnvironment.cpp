#include "support/desktop/XvfbEnvironment.h"

#include <QGuiApplication>

#include <cstdlib>

namespace orvane::testing {

namespace {

std::string displayName;

} // namespace

void XvfbEnvironment::SetUp()
{
    // A binary that needs another screen names it before its tests start.
    const char* screen = std::getenv("ORVANE_TEST_SCREEN");
    server_ = std::make_unique<XvfbServer>(screen ? screen : "1280x800x24");
    displayName = server_->display();
    ::setenv("DISPLAY", displayName.c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);

    static int argc = 1;
    static char name[] = "x11_tests";
    static char* argv[] = {name, nullptr};
    application_ = std::make_unique<QGuiApplication>(argc, argv);
}

void XvfbEnvironment::TearDown()
{
    application_.reset();
    server_.reset();
}

const std::string& XvfbEnvironment::display()
{
    return displayName;
}

// Every x11 test runs against this server.
[[maybe_unused]] const auto* const environment = ::testing::AddGlobalTestEnvironment(new XvfbEnvironment);

} // namespace orvane::testing
