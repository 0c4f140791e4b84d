#pragma once

#include "platform/KeyboardEventPoster.h"
#include "platform/Workspace.h"
#include "speech/TextInsertionMethod.h"

#include <memory>
#include <optional>
#include <string>

namespace orvane::platform {
class WaylandKeyboardEventPoster;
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
