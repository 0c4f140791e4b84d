/*
 * Drives the whole desktop application for tests. The constructor makes a private runtime folder,
 * then starts openbox and waits until it marks the root window. start launches the application
 * with an environment built from the test's home and the sample replay files. orvane runs one-off
 * commands with that same environment, and the destructor uses it to send quit. overlay searches
 * the X server's top-level windows for the application's unmanaged overlay.
 */
#include "support/desktop/DesktopApplicationTest.h"

#include "support/RunOrvane.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>

namespace orvane::testing {

using namespace std::chrono_literals;

DesktopApplicationTest::DesktopApplicationTest()
{
    // The runtime folder must exist and be closed to others (owner-only after the replacing
    // permissions call) before anything is given it as XDG_RUNTIME_DIR.
    std::filesystem::create_directories(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    // Tests then begin on a desktop whose windows are already managed.
    waitForWindowManager();
}

DesktopApplicationTest::~DesktopApplicationTest()
{
    // Only a started application is told to quit; the quit command's exit code is ignored, and the
    // wait gives it up to 10 seconds.
    if (application) {
        (void)orvane({"quit"});
        application->wait(10s);
    }
}

void DesktopApplicationTest::writeSettings(const std::string& entries)
{
    // The same folder that environment() names as XDG_CONFIG_HOME, so the application finds these
    // settings.
    const auto settings = home / ".config" / "app.orvane.Orvane";
    std::filesystem::create_directories(settings);
    // `entries` is written verbatim inside the dictionary, so it must already be valid plist
    // content such as key and value elements.
    std::ofstream(settings / "defaults.plist") << R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict>)" << entries << "</dict></plist>\n";
}

EnvironmentVariables DesktopApplicationTest::environment() const
{
    const std::filesystem::path samples = std::filesystem::path(std::getenv("ORVANE_SOURCE_DIR")) / "resources" / "samples";
    // The empty values override the test process's own locale and desktop variables, so LANG alone
    // governs, and the two ORVANE_REPLAY_ variables point the application at the sample recording
    // and its recognition results.
    return {{"LANG", "C.UTF-8"},
            {"LC_ALL", ""},
            {"LC_MESSAGES", ""},
            {"HOME", home.string()},
            {"XDG_CONFIG_HOME", (home / ".config").string()},
            {"XDG_DATA_HOME", (home / ".local" / "share").string()},
            {"XDG_RUNTIME_DIR", runtime.string()},
            {"XDG_CURRENT_DESKTOP", ""},
            {"ORVANE_REPLAY_AUDIO", (samples / "tenki.wav").string()},
            {"ORVANE_REPLAY_RESULTS", (samples / "tenki.json").string()}};
}

void DesktopApplicationTest::start()
{
    application = std::make_unique<ChildProcess>(std::vector{orvaneExecutable()}, std::vector<std::pair<int, int>>{},
                                                 environment());
}

int DesktopApplicationTest::orvane(const std::vector<std::string>& arguments) const
{
    return runOrvane(arguments, {}, environment()).exitCode;
}

bool DesktopApplicationTest::windowShown(const std::string& title)
{
    // The ^ and $ anchors make xdotool match the whole window name, not part of it; `title` is
    // still read as a pattern, and exit code 0 means a visible window matched.
    return run({"xdotool", "search", "--onlyvisible", "--name", "^" + title + "$"}) == 0;
}

std::optional<WindowFrame> DesktopApplicationTest::overlay()
{
    Display* connection = display.handle();
    Window root = None;
    Window parent = None;
    Window* children = nullptr;
    unsigned int count = 0;
    std::optional<WindowFrame> found;
    // If the query fails, the result is nothing found and there is no list to free.
    if (!XQueryTree(connection, display.rootWindow(), &root, &parent, &children, &count)) return found;
    for (unsigned int i = 0; i < count && !found; ++i) {
        XWindowAttributes attributes{};
        if (!XGetWindowAttributes(connection, children[i], &attributes)) continue;
        // Override-redirect windows are the ones the window manager does not manage, so only a
        // mapped one of those can be the overlay.
        if (attributes.map_state != IsViewable || !attributes.override_redirect) continue;
        XClassHint hint{};
        if (!XGetClassHint(connection, children[i], &hint)) continue;
        const bool ours = std::string(hint.res_class ? hint.res_class : "") == "Orvane";
        // Both class strings are freed before the match is acted on; the loop stops at the first
        // match.
        if (hint.res_name) XFree(hint.res_name);
        if (hint.res_class) XFree(hint.res_class);
        if (ours) found = WindowFrame{attributes.x, attributes.y, attributes.width, attributes.height};
    }
    if (children) XFree(children);
    return found;
}

void DesktopApplicationTest::waitForWindowManager()
{
    windowManager_ = std::make_unique<ChildProcess>(std::vector<std::string>{"openbox", "--sm-disable"});
    const Atom check = XInternAtom(display.handle(), "_NET_SUPPORTING_WM_CHECK", False);
    // The property holds one window once openbox is up; a failed read leaves `items` at 0, so the
    // check simply tries again.
    if (!waitUntil([&] {
            Atom type = None;
            int format = 0;
            unsigned long items = 0;
            unsigned long remaining = 0;
            unsigned char* data = nullptr;
            XGetWindowProperty(display.handle(), display.rootWindow(), check, 0, 1, False, AnyPropertyType, &type,
                               &format, &items, &remaining, &data);
            if (data) XFree(data);
            return items == 1;
        }))
        throw std::runtime_error("the window manager did not start");
}

} // namespace orvane::testing
