#pragma once

#include "platform/qt/QtMainExecutor.h"
#include "platform/qt/X11EventPump.h"
#include "platform/x11/InjectedKeyRegistry.h"
#include "platform/x11/X11Display.h"
#include "platform/x11/X11KeyboardWatcher.h"
#include "platform/x11/X11Keymap.h"
#include "support/ChildProcess.h"
#include "support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace orvane::testing {

// A terminal whose shell copies every byte typed or pasted into it to a file (raw mode, no echo,
// carriage returns read as line feeds), focused and ready: xterm by default, or LXTerminal (VTE).
class TerminalTarget {
public:
    enum class Terminal { xterm, lxterminal };

    TerminalTarget(platform::X11Display& display, const std::filesystem::path& folder,
                   Terminal terminal = Terminal::xterm);

    [[nodiscard]] unsigned long window() const noexcept { return window_; }
    // What has arrived so far.
    [[nodiscard]] std::string text() const;
    // Gives it the keyboard focus.
    void focus(platform::X11Display& display) const;

private:
    std::filesystem::path output_;
    std::unique_ptr<ChildProcess> process_;
    unsigned long window_ = 0;
};

// A Qt window of another process (orvane_test_text_window) that collects what is typed into it,
// focused and ready; with `delayPerKey` it takes that long over each key press, as a busy
// application does.
class TextWindowTarget {
public:
    TextWindowTarget(platform::X11Display& display, const std::filesystem::path& folder,
                     std::chrono::milliseconds delayPerKey = {});

    [[nodiscard]] unsigned long window() const noexcept { return window_; }
    [[nodiscard]] std::string text() const;

private:
    std::filesystem::path output_;
    std::unique_ptr<ChildProcess> process_;
    unsigned long window_ = 0;
};

// Gives `window` the keyboard focus, waiting until it can take it.
void focusWindow(platform::X11Display& display, unsigned long window);

// Another program that injects key events through XTEST, on a connection of its own.
class InjectingClient {
public:
    InjectingClient();
    ~InjectingClient();
    InjectingClient(const InjectingClient&) = delete;
    InjectingClient& operator=(const InjectingClient&) = delete;

    // Presses or releases the first key that has the keysym named `key` ("Alt_R", "a"), and waits
    // until the server has handled it.
    void press(const char* key);
    void release(const char* key);
    void tap(const char* key);

private:
    void send(const char* key, bool press);
    _XDisplay* display_;
};

// The adapters of the X11 desktop on the test's Xvfb, driven by the real Qt event loop.
class DesktopTest : public ::testing::Test {
protected:
    // Runs the event loop until `done` holds; false when `limit` passed first.
    bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10));
    // Runs the event loop until the X server has handled everything sent so far (by this
    // connection) and the events that caused have been handed out.
    void settle();
    // Runs xdotool with `arguments` to its end; it presses keys as another program would.
    void xdotool(const std::vector<std::string>& arguments);

    TemporaryDirectory folder;
    platform::QtMainExecutor executor;
    platform::X11Display display;
    platform::X11EventPump pump{display};
    platform::X11Keymap keymap{display};
    platform::InjectedKeyRegistry injected;
    platform::X11KeyboardWatcher watcher{display, keymap, injected, executor};
};

} // namespace orvane::testing
