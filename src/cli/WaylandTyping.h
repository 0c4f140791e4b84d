#pragma once

#include "platform/KeyboardEventPoster.h"
#include "platform/WindowList.h"
#include "platform/Workspace.h"
#include "speech/TextInsertionMethod.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orvane::platform {
class WaylandDataControlPasteboard;
class WaylandKeyboardEventPoster;
class WaylandToplevels;
} // namespace orvane::platform

namespace orvane::cli {

class ClipboardHandOff;

// Typing on a Wayland session. Wayland's own windows take keys only from the compositor, through
// its virtual keyboard (wlroots compositors: sway, Hyprland, river, labwc, ... offer it; GNOME and
// KDE do not); XWayland's windows keep being typed into through X11, as on an X11 desktop, since
// XWayland reads each key with the X keymap of the moment it gets to it, not with the keymap the
// virtual keyboard sent before the key.

// The compositor's virtual keyboard, when this is a Wayland session whose compositor offers one
// to this program; nullptr otherwise.
[[nodiscard]] std::shared_ptr<platform::WaylandKeyboardEventPoster> waylandKeyboard();

// What a wlroots compositor serves besides keys, on a connection with a thread of its own (the
// clipboard is served while the GUI thread is busy): its clipboard through data-control, and its
// window list through foreign-toplevel, of which one instance numbers the windows for the whole
// program. Each is null where the compositor does not offer it, both outside a Wayland session.
struct WlrootsSession {
    std::shared_ptr<platform::WaylandDataControlPasteboard> pasteboard;
    std::shared_ptr<const platform::WaylandToplevels> toplevels;
};
// `ownAppIds`: the app ids of this program's windows (see WaylandToplevels).
[[nodiscard]] WlrootsSession wlrootsSession(std::vector<std::string> ownAppIds);

// The paste key for Wayland's windows: `keys` (the virtual keyboard), the paste known by the
// window's read of `pasteboard` (WaylandPasteDelivery), the window's app id from `toplevels`
// (may be null: the usual paste key then).
[[nodiscard]] std::shared_ptr<platform::KeyboardEventPoster> waylandPasteKeys(
    std::shared_ptr<platform::KeyboardEventPoster> keys, std::shared_ptr<platform::WaylandDataControlPasteboard> pasteboard,
    std::shared_ptr<const platform::WaylandToplevels> toplevels);

// The workspace of a Wayland session with XWayland: the application in front is the XWayland
// window's while one has the focus (`x11`, the process it names), the Wayland toplevel's
// otherwise (`wayland`). Everything else is `x11`'s.
class SessionWorkspace final : public platform::Workspace {
public:
    SessionWorkspace(std::shared_ptr<platform::Workspace> x11, std::shared_ptr<const platform::Workspace> wayland);

    [[nodiscard]] platform::ProcessIdentifier currentProcessIdentifier() const override;
    [[nodiscard]] std::optional<platform::ProcessIdentifier> frontmostApplicationProcessIdentifier() const override;
    [[nodiscard]] std::vector<std::shared_ptr<platform::RunningApplication>> runningApplications(
        std::string_view bundleIdentifier) const override;
    void openApplication(const std::filesystem::path& applicationURL, const platform::OpenConfiguration& configuration,
                         OpenCompletion completion) override;
    void activateFileViewerSelecting(const std::vector<std::filesystem::path>& urls) override;
    std::error_code unmountAndEjectDevice(const std::filesystem::path& volumeURL) override;
    std::error_code moveToTrash(const std::filesystem::path& url) override;

private:
    std::shared_ptr<platform::Workspace> x11_;
    std::shared_ptr<const platform::Workspace> wayland_;
};

// The window list to match SessionWorkspace: X11's while an XWayland window has the focus
// (`x11Workspace` names its process), the Wayland toplevels' otherwise, so that a window's number
// comes from the list that named its application.
class SessionWindowList final : public platform::WindowList {
public:
    SessionWindowList(std::shared_ptr<const platform::WindowList> x11, std::shared_ptr<const platform::WindowList> wayland,
                      std::shared_ptr<const platform::Workspace> x11Workspace);

    [[nodiscard]] std::optional<std::vector<platform::WindowListEntry>> onScreenWindows() const override;
    [[nodiscard]] std::optional<platform::WindowListEntry> firstOnScreenWindow(
        const std::function<bool(const platform::WindowListEntry&)>& matches) const override;

private:
    [[nodiscard]] const platform::WindowList& current() const;

    std::shared_ptr<const platform::WindowList> x11_;
    std::shared_ptr<const platform::WindowList> wayland_;
    std::shared_ptr<const platform::Workspace> x11Workspace_;
};

// Keyboard events on a Wayland session with XWayland: each post goes to `x11` while an XWayland
// window is in front (the workspace names its process), to `wayland` otherwise.
class SessionKeyboardEventPoster final : public platform::KeyboardEventPoster {
public:
    SessionKeyboardEventPoster(std::shared_ptr<platform::KeyboardEventPoster> x11,
                               std::shared_ptr<platform::KeyboardEventPoster> wayland,
                               std::shared_ptr<const platform::Workspace> workspace);

    [[nodiscard]] std::unique_ptr<platform::KeyboardEventSource> createEventSource(
        platform::EventSourceStateID state) override;
    async::Task<platform::KeyboardEventDelivery> postToProcess(
        platform::KeyboardEventTarget target, std::vector<platform::SyntheticKeyboardEvent> events) override;
    async::Task<platform::KeyboardEventDelivery> post(platform::EventTapLocation location,
                                                      std::vector<platform::SyntheticKeyboardEvent> events) override;
    async::Task<platform::KeyboardEventDelivery> postPaste(platform::PasteShortcut shortcut) override;
    // Both: the window in front may have changed since the last post.
    async::Task<void> whenHandled() override;

private:
    [[nodiscard]] platform::KeyboardEventPoster& current() const;

    std::shared_ptr<platform::KeyboardEventPoster> x11_;
    std::shared_ptr<platform::KeyboardEventPoster> wayland_;
    std::shared_ptr<const platform::Workspace> workspace_;
};

// `orvane insert --method unicode-keyboard-events` on a Wayland session where no XWayland window
// is in front (or there is no XWayland): types `text` through `keyboard`; the command's exit code.
// No accessibility bus serves Wayland's windows here, so the text is always typed.
[[nodiscard]] int typeOnWayland(const std::string& text, platform::KeyboardEventPoster& keyboard);

// `orvane insert --method clipboard-command-v` on a Wayland session where no XWayland window is
// in front, in the child of `handOff`: pastes `text` through the compositor's clipboard
// (data-control) with the virtual keyboard's paste key, puts the user's contents back, reports
// the exit code and serves the clipboard while this process owns it; the command's exit code.
// nullopt, having done nothing, when the compositor offers no data-control or no virtual
// keyboard (the X11 clipboard serves XWayland's windows then).
[[nodiscard]] std::optional<int> pasteOnWayland(const std::string& text, ClipboardHandOff& handOff);

} // namespace orvane::cli
