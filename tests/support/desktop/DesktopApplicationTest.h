#pragma once

#include "support/ChildProcess.h"
#include "support/desktop/DesktopTest.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orvane::testing {

// Where a window lies on the screen.
struct WindowFrame {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// The whole desktop application (`orvane` without arguments) as a user meets it: on the test's X
// server with a window manager, with a home of its own, its microphone and recogniser replaying
// the sample recording.
class DesktopApplicationTest : public DesktopTest {
protected:
    DesktopApplicationTest();
    // Quits the application where a test has not ended it itself.
    ~DesktopApplicationTest() override;

    // The application's settings before it starts: `entries` inside the plist's dictionary.
    void writeSettings(const std::string& entries);
    [[nodiscard]] EnvironmentVariables environment() const;
    void start();
    // Runs `orvane arguments` to its end; its exit code.
    [[nodiscard]] int orvane(const std::vector<std::string>& arguments) const;
    // A window named `title` is on the screen.
    [[nodiscard]] static bool windowShown(const std::string& title);
    // The frame of the recording overlay while it is on the screen: the application's one
    // mapped window that the window manager does not manage.
    [[nodiscard]] std::optional<WindowFrame> overlay();

    std::filesystem::path home = folder / "home";
    std::filesystem::path runtime = folder / "runtime";
    std::unique_ptr<ChildProcess> application;

private:
    void waitForWindowManager();

    std::unique_ptr<ChildProcess> windowManager_;
};

} // namespace orvane::testing
