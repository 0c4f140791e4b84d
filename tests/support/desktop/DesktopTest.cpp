/*
 * Starts real target windows in other processes for the X11 tests and feeds them keys. A terminal
 * (xterm or LXTerminal) or the text-window helper is launched, and the code waits for its window
 * id to appear through a ready file. The window is then given the keyboard focus, and what it
 * received is read back from an output file. Every wait turns the Qt event loop in 5 ms slices
 * until a condition holds or a deadline passes, so the test's own X connection keeps dispatching
 * events meanwhile. InjectingClient fakes keys through XTEST on a separate connection, and
 * DesktopTest wraps waiting, settling and xdotool runs for fixtures.
 */
#include "support/desktop/DesktopTest.h"

#include "support/Files.h"

#include <QEventLoop>
#include <QTimer>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace orvane::testing {

namespace {

// Runs the event loop for a short while: long enough for a real client to make progress.
void turnEventLoop()
{
    QEventLoop loop;
    // The timer quits the loop after 5 ms, so each call dispatches whatever events arrive in that
    // slice and returns; callers re-check their condition between calls.
    QTimer::singleShot(std::chrono::milliseconds(5), &loop, &QEventLoop::quit);
    loop.exec();
}

// The viewable client window of class `className` among the root window's children and their
// children (a window manager's frames hold their clients one level down); 0 when there is none.
unsigned long viewableWindowOfClass(platform::X11Display& display, const std::string& className)
{
    Display* connection = display.handle();
    const auto matches = [&](Window window) {
        XWindowAttributes attributes{};
        XClassHint hint{};
        // Windows that are not viewable are skipped before their class is read, and any failed
        // query counts as no match.
        if (!XGetWindowAttributes(connection, window, &attributes) || attributes.map_state != IsViewable ||
            !XGetClassHint(connection, window, &hint))
            return false;
        const bool found = hint.res_class && className == hint.res_class;
        // Both strings that Xlib allocated for the hint are freed on every path that got this far,
        // matched or not.
        XFree(hint.res_name);
        XFree(hint.res_class);
        return found;
    };
    const auto children = [&](Window parent) {
        Window root = None;
        Window ignored = None;
        Window* list = nullptr;
        unsigned int count = 0;
        std::vector<Window> found;
        if (XQueryTree(connection, parent, &root, &ignored, &list, &count) && list) {
            // The children are copied out so that the Xlib-owned list can be freed at once;
            // XQueryTree gives them in stacking order, bottom-most first.
            found.assign(list, list + count);
            XFree(list);
        }
        return found;
    };
    // Only two levels are searched: top-level windows and their direct children.
    for (const Window top : children(display.rootWindow())) {
        if (matches(top)) return top;
        for (const Window client : children(top))
            if (matches(client)) return client;
    }
    // Window id 0 is None in X, so callers read it as "not there yet".
    return 0;
}

} // namespace

TerminalTarget::TerminalTarget(platform::X11Display& display, const std::filesystem::path& folder, Terminal terminal)
    : output_(folder / "typed")
{
    // The shell writes the id to "terminal-window.part" and renames it, so exists() never sees a
    // half-written file.
    const auto ready = folder / "terminal-window";
    // xterm names its window to the shell; LXTerminal is found by its class once its shell runs.
    const std::string script = "stty raw -echo icrnl && printf %s \"$WINDOWID\" > '" + ready.string() + ".part' && mv '"
                             + ready.string() + ".part' '" + ready.string() + "' && exec cat > '" + output_.string() + "'";
    // A UTF-8 locale is forced so that multibyte text typed into the terminal reaches cat
    // unchanged.
    std::vector<std::string> command{"env", "LANG=C.UTF-8", "LC_ALL=C.UTF-8"};
    if (terminal == Terminal::xterm) {
        command.insert(command.end(), {"xterm", "-u8", "-geometry", "80x24+0+0", "-e", "sh", "-c", script});
    } else {
        command.insert(command.end(), {"lxterminal", "--no-remote", "--geometry=80x24", "-e", "sh", "-c", script});
    }
    process_ = std::make_unique<ChildProcess>(command);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    const auto started = [&] {
        if (!std::filesystem::exists(ready)) return false;
        // For xterm the file holds $WINDOWID. For LXTerminal the file only signals that the shell
        // runs, and the window is looked up by class; that lookup gives 0 until the window is
        // viewable, which keeps the loop going.
        window_ = terminal == Terminal::xterm ? std::stoul(readFile(ready)) : viewableWindowOfClass(display, "Lxterminal");
        return window_ != 0;
    };
    while (!started()) {
        // The 20 s deadline covers both the file and the window lookup.
        if (std::chrono::steady_clock::now() > deadline) throw std::runtime_error("the terminal did not start");
        turnEventLoop();
    }
    focus(display);
}

std::string TerminalTarget::text() const
{
    // Returns the bytes cat has written so far; because the tty is raw, they are the typed bytes
    // with carriage returns turned into line feeds.
    return readFile(output_);
}

void TerminalTarget::focus(platform::X11Display& display) const
{
    focusWindow(display, window_);
}

TextWindowTarget::TextWindowTarget(platform::X11Display& display, const std::filesystem::path& folder,
                                   std::chrono::milliseconds delayPerKey)
    : output_(folder / "window-typed")
{
    const auto ready = folder / "text-window";
    // Gives the helper 3 or 5 arguments, which are the only argument counts its main accepts.
    std::vector<std::string> command{ORVANE_TEST_TEXT_WINDOW, output_.string(), ready.string()};
    if (delayPerKey.count() > 0) {
        command.push_back("--delay-ms");
        command.push_back(std::to_string(delayPerKey.count()));
    }
    process_ = std::make_unique<ChildProcess>(command);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The helper writes the ready file through QSaveFile only after its window is exposed, so the
    // id read below is complete.
    while (!std::filesystem::exists(ready)) {
        if (std::chrono::steady_clock::now() > deadline) throw std::runtime_error("the text window did not start");
        turnEventLoop();
    }
    window_ = std::stoul(readFile(ready));
    focusWindow(display, window_);
}

std::string TextWindowTarget::text() const
{
    return readFile(output_);
}

void focusWindow(platform::X11Display& display, unsigned long window)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
        Window focused = None;
        int revert = 0;
        try {
            // A std::system_error from these calls is treated as the window not being mapped yet;
            // focused then stays None and the loop retries until the 10 s deadline.
            display.checked("focusing the terminal", [&] {
                XSetInputFocus(display.handle(), window, RevertToPointerRoot, CurrentTime);
                // Reading the focus back confirms the server applied it, rather than trusting the
                // request.
                XGetInputFocus(display.handle(), &focused, &revert);
            });
        } catch (const std::system_error&) {
            // Not mapped yet.
        }
        if (focused == window) return;
        if (std::chrono::steady_clock::now() > deadline) throw std::runtime_error("the window did not take the focus");
        turnEventLoop();
    }
}

// Uses a connection of its own, so its syncs and fake events do not pass through the test's
// display.
InjectingClient::InjectingClient() : display_(XOpenDisplay(nullptr))
{
    if (!display_) throw std::runtime_error("cannot connect to the test's X server");
}

InjectingClient::~InjectingClient()
{
    XCloseDisplay(display_);
}

void InjectingClient::press(const char* key)
{
    send(key, true);
}

void InjectingClient::release(const char* key)
{
    send(key, false);
}

void InjectingClient::tap(const char* key)
{
    send(key, true);
    send(key, false);
}

void InjectingClient::send(const char* key, bool press)
{
    // An unknown name gives NoSymbol, and a keysym on no key of the current keymap gives keycode
    // 0; both end in the throw.
    const KeyCode keycode = XKeysymToKeycode(display_, XStringToKeysym(key));
    if (keycode == 0) throw std::runtime_error(std::string("no key has ") + key);
    XTestFakeKeyEvent(display_, keycode, press ? True : False, CurrentTime);
    // XSync returns only after the server has handled the fake event, so callers can look for its
    // effects right away.
    XSync(display_, False);
}

bool DesktopTest::waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        // The condition is checked before the deadline, so a condition that already holds returns
        // true even with a zero limit.
        if (std::chrono::steady_clock::now() > deadline) return false;
        turnEventLoop();
    }
    return true;
}

void DesktopTest::settle()
{
    // The round trip makes the server handle this connection's requests; the pending X events are
    // then pumped and Qt's queue is drained once, with no waiting.
    XSync(display.handle(), False);
    display.processPendingEvents();
    QEventLoop loop;
    loop.processEvents();
}

void DesktopTest::xdotool(const std::vector<std::string>& arguments)
{
    std::vector<std::string> command{"xdotool"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    // ASSERT_EQ returns only from this helper on failure, so callers continue unless they check
    // HasFatalFailure.
    ASSERT_EQ(run(command), 0) << "xdotool " << arguments.front();
}

} // namespace orvane::testing
