/*
 * Checks how the insertion target is found on the test's X display:
 * FrontmostInsertionTarget::current combines X11Workspace with X11WindowList, and each test
 * compares the result with a field's process and window. Tests run with and without a
 * WindowManager, with a window kept above the others, with nothing focused and with this process's
 * own QWindow in front. They also check the front-to-back window list, its walk and the JSON that
 * `orvane target` prints.
 */
#include "desktop/DesktopPeers.h"
#include "pipeline/FrontmostInsertionTarget.h"
#include "platform/x11/X11WindowList.h"
#include "platform/x11/X11Workspace.h"
#include "support/desktop/DesktopTest.h"
#include "support/RunOrvane.h"

#include <QWindow>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <unistd.h>

#include <algorithm>
#include <optional>
#include <vector>

namespace orvane::platform {
namespace {

using pipeline::FrontmostInsertionTarget;

class InsertionTarget : public testing::DesktopTest {
protected:
    // Asked anew at each call, so waitUntil can poll it until a window manager's change shows.
    [[nodiscard]] std::optional<FrontmostInsertionTarget> current() const
    {
        return FrontmostInsertionTarget::current(workspace, windowList);
    }

    static FrontmostInsertionTarget targetOf(const testing::ExternalTextField& field)
    {
        // The target a field should give: its process and its X window id, as the int64 window
        // number.
        return {static_cast<ProcessIdentifier>(field.pid()), static_cast<std::int64_t>(field.window())};
    }

    // What `orvane target` prints.
    static nlohmann::json printedTarget()
    {
        // Runs the command and parses its output as JSON; a JSON null stands for no target, as the
        // test without a window manager expects.
        const auto run = testing::runOrvane({"target"});
        EXPECT_EQ(run.exitCode, 0) << run.errors;
        return nlohmann::json::parse(run.output);
    }

    X11Workspace workspace;
    X11WindowList windowList;
};

TEST_F(InsertionTarget, FollowsTheActiveWindowOfTheWindowManager)
{
    const testing::WindowManager manager(display);
    const testing::ExternalTextField first(testing::ExternalTextField::Toolkit::qt, display, folder.path() / "");
    // Each field gets a folder of its own, hence the second field's subdirectory.
    std::filesystem::create_directories(folder.path() / "second");
    const testing::ExternalTextField second(testing::ExternalTextField::Toolkit::qt, display, folder.path() / "second");

    xdotool({"windowactivate", "--sync", std::to_string(first.window())});
    EXPECT_TRUE(waitUntil([&] { return current() == targetOf(first); }));
    const auto windows = windowList.onScreenWindows();
    ASSERT_TRUE(windows);
    // The list may hold more windows than the two fields; only its first two entries are checked.
    ASSERT_GE(windows->size(), 2U);
    // Front to back: the active window first.
    EXPECT_EQ(windows->at(0), (WindowListEntry{0, first.pid(), static_cast<std::int64_t>(first.window())}));
    EXPECT_EQ(windows->at(1), (WindowListEntry{0, second.pid(), static_cast<std::int64_t>(second.window())}));
    // The walk hands out the same windows in the same order, and stops at the first that matches.
    std::vector<WindowListEntry> walked;
    // The predicate matches only the second field, so the walk must visit exactly the first two
    // entries, in list order, and return the second.
    const auto ofSecond = windowList.firstOnScreenWindow([&](const WindowListEntry& window) {
        walked.push_back(window);
        return window.ownerProcessIdentifier == second.pid();
    });
    EXPECT_EQ(ofSecond, windows->at(1));
    EXPECT_EQ(walked, std::vector<WindowListEntry>(windows->begin(), windows->begin() + 2));
    // When nothing matches, the walk gives nullopt.
    EXPECT_EQ(windowList.firstOnScreenWindow([](const WindowListEntry&) { return false; }), std::nullopt);

    xdotool({"windowactivate", "--sync", std::to_string(second.window())});
    EXPECT_TRUE(waitUntil([&] { return current() == targetOf(second); }));
    EXPECT_EQ(printedTarget(), (nlohmann::json{{"processIdentifier", second.pid()},
                                               {"windowNumber", second.window()}}));

    // A minimized window is not on screen.
    xdotool({"windowminimize", "--sync", std::to_string(second.window())});
    // The list is polled until the second field's window has left it, since minimizing need not
    // show at once.
    EXPECT_TRUE(waitUntil([&] {
        const auto shown = windowList.onScreenWindows();
        return shown && std::none_of(shown->begin(), shown->end(), [&](const WindowListEntry& window) {
                   return window.windowNumber == static_cast<std::int64_t>(second.window());
               });
    }));
}

TEST_F(InsertionTarget, AWindowKeptAboveTheOthersIsStillATarget)
{
    const testing::WindowManager manager(display);
    const testing::ExternalTextField field(testing::ExternalTextField::Toolkit::qt, display, folder.path());
    xdotool({"windowactivate", "--sync", std::to_string(field.window())});

    // What a window manager's "Always on Top" does: asks for _NET_WM_STATE_ABOVE.
    Display* connection = display.handle();
    const Atom state = XInternAtom(connection, "_NET_WM_STATE", False);
    const Atom above = XInternAtom(connection, "_NET_WM_STATE_ABOVE", False);
    XEvent request{};
    request.xclient.type = ClientMessage;
    request.xclient.window = field.window();
    request.xclient.message_type = state;
    request.xclient.format = 32;
    request.xclient.data.l[0] = 1; // add
    // l[2], the second state to change, stays 0, so only the ABOVE state is added.
    request.xclient.data.l[1] = static_cast<long>(above);
    request.xclient.data.l[3] = 1; // from an application
    // Sent to the root window with these masks, as EWMH asks, so that the window manager acts on
    // it.
    XSendEvent(connection, display.rootWindow(), False, SubstructureRedirectMask | SubstructureNotifyMask, &request);
    XFlush(connection);
    const auto isKeptAbove = [&] {
        Atom type = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long remaining = 0;
        unsigned char* data = nullptr;
        // Reads up to 64 atoms of the state list; a failed read or a missing property counts as
        // not kept above.
        if (XGetWindowProperty(connection, field.window(), state, 0, 64, False, XA_ATOM, &type, &format, &count,
                               &remaining, &data) != Success || !data)
            return false;
        // Xlib hands format-32 property data back as an array of unsigned long, hence the cast.
        const auto* states = reinterpret_cast<const unsigned long*>(data);
        const bool found = format == 32 && std::find(states, states + count, above) != states + count;
        XFree(data);
        return found;
    };
    ASSERT_TRUE(waitUntil(isKeptAbove));

    EXPECT_EQ(current(), targetOf(field));
}

TEST_F(InsertionTarget, WithoutAWindowManagerTheFocusedTopLevelWindowIsTheTarget)
{
    const testing::ExternalTextField field(testing::ExternalTextField::Toolkit::qt, display, folder.path());
    // No WindowManager runs here, so the target comes from focus alone, and the list holds only
    // the field.
    EXPECT_TRUE(waitUntil([&] { return current() == targetOf(field); }));
    EXPECT_EQ(windowList.onScreenWindows(),
              (std::vector<WindowListEntry>{{0, field.pid(), static_cast<std::int64_t>(field.window())}}));
    EXPECT_EQ(windowList.firstOnScreenWindow([](const WindowListEntry&) { return true; }),
              (WindowListEntry{0, field.pid(), static_cast<std::int64_t>(field.window())}));

    // Nothing focused: no target, and the command says so.
    XSetInputFocus(display.handle(), None, RevertToNone, CurrentTime);
    // There is no value to poll for the focus change, so settle() waits instead of waitUntil.
    settle();
    EXPECT_EQ(current(), std::nullopt);
    EXPECT_EQ(printedTarget(), nullptr);
}

TEST_F(InsertionTarget, ThisProgramsOwnWindowIsNoTarget)
{
    const testing::WindowManager manager(display);
    const testing::ExternalTextField field(testing::ExternalTextField::Toolkit::qt, display, folder.path());
    ASSERT_TRUE(waitUntil([&] { return current() == targetOf(field); }));

    // A window of this very process is made active: the workspace then reports this process in
    // front, yet current() must give no target.
    QWindow own;
    own.resize(200, 100);
    own.show();
    // Activation waits for exposure, so the window is on screen first.
    ASSERT_TRUE(waitUntil([&] { return own.isExposed(); }));
    xdotool({"windowactivate", "--sync", std::to_string(own.winId())});
    EXPECT_TRUE(waitUntil([&] { return workspace.frontmostApplicationProcessIdentifier() == getpid(); }));
    EXPECT_EQ(current(), std::nullopt);
}

} // namespace
} // namespace orvane::platform
