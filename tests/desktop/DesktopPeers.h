#pragma once

#include "platform/x11/X11Display.h"
#include "support/ChildProcess.h"
#include "support/RunAsUser.h"
#include "support/ScopedEnvironment.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orvane::testing {

// A text field in another process, on screen and focused: a Qt one (orvane_test_text_field,
// which pastes on Control+V) or a GTK one (gtk-text-field.py). `environment` adds variables for
// that process ("NAME=value"); with a `user` it runs as that user, and `folder` must be the user's.
class ExternalTextField {
public:
    enum class Toolkit { qt, gtk };

    ExternalTextField(Toolkit toolkit, platform::X11Display& display, const std::filesystem::path& folder,
                      const std::vector<std::string>& environment = {}, const UnprivilegedUser* user = nullptr);

    [[nodiscard]] unsigned long window() const noexcept { return window_; }
    [[nodiscard]] pid_t pid() const noexcept { return process_->pid(); }
    // The field's text as it last wrote it.
    [[nodiscard]] std::string text() const;
    // What an input method composes in it, as it last wrote it (empty when nothing is composed).
    [[nodiscard]] std::string preedit() const;

private:
    std::filesystem::path output_;
    std::unique_ptr<ChildProcess> process_;
    unsigned long window_ = 0;
};

// openbox, running: it names the active window and keeps the client list.
class WindowManager {
public:
    explicit WindowManager(platform::X11Display& display);

private:
    ChildProcess process_{{"openbox", "--sm-disable"}};
};

// A session bus of the test's own with the accessibility bus launched on it, as a desktop
// session has: DBUS_SESSION_BUS_ADDRESS points at it while it exists, and the launcher names
// the accessibility bus on the X display.
class AccessibilityBus {
public:
    explicit AccessibilityBus(platform::X11Display& display);
    ~AccessibilityBus();
    AccessibilityBus(const AccessibilityBus&) = delete;
    AccessibilityBus& operator=(const AccessibilityBus&) = delete;

private:
    platform::X11Display& display_;
    std::unique_ptr<ChildProcess> session_;
    std::optional<ScopedEnvironment> address_;
    std::unique_ptr<ChildProcess> launcher_;
};

// Runs the Qt event loop until `done` holds; false when `limit` passed first.
bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10));

// What `xclip -o` prints for the CLIPBOARD's `type`; nullopt when it fails (nothing owns the
// clipboard, or the owner does not offer the type).
std::optional<std::string> clipboardContents(const std::string& type);

// Another program's copy of a plain and an HTML text (orvane_test_clipboard_owner), served until
// something else copies; each delivery takes `perRead`. Returns once it owns the clipboard;
// destroying it ends the program.
std::unique_ptr<ChildProcess> copyFromAnotherProgram(const std::string& plain, const std::string& html,
                                                     const std::filesystem::path& folder,
                                                     std::chrono::milliseconds perRead = std::chrono::milliseconds(0));

// Makes xclip own the CLIPBOARD with `text` (as UTF8_STRING), as another program's copy.
void copyWithXclip(const std::string& text, const std::filesystem::path& folder);

} // namespace orvane::testing
