#pragma once

#include "app/AppPlatform.h"
#include "app/FocusLocationService.h"
#include "async/ThreadPool.h"
#include "ui/FocusScreen.h"
#include "ui/RecordingOverlayPanel.h"

#include <filesystem>
#include <memory>
#include <optional>

namespace orvane::platform {
class CurlHttpClient;
class WaylandDataControlPasteboard;
class WaylandToplevels;
class WebSocketClient;
class XTestTypist;
} // namespace orvane::platform

namespace orvane::cli {

struct X11Desktop;

// The platform of the desktop application: one adapter per service the application model
// uses, on the X11 desktop and the Qt event loop; on a Wayland session whose compositor offers a
// virtual keyboard, keys for Wayland's windows go through it (SessionKeyboardEventPoster), where
// it offers data-control the clipboard is the compositor's (XWayland passes it on to its
// windows), and where it offers its toplevel list, Wayland's windows can be the target of a
// dictation (SessionWorkspace, SessionWindowList). Which adapter serves which service is decided
// here alone.
//
// The microphones are the sound server's and the recogniser is the speech server of the
// settings, unless ORVANE_REPLAY_AUDIO and ORVANE_REPLAY_RESULTS name a sound file and the
// recogniser results recorded for it (demonstrations, end-to-end tests): the file is then the
// one microphone and the results are replayed.
//
// Make it on the GUI thread after the QApplication; it must outlive the application model built
// from it. As it goes, the main executor gets a last turn for what the model left due. Throws
// std::system_error when there is no usable X display.
class DesktopPlatform {
public:
    DesktopPlatform();
    ~DesktopPlatform();
    DesktopPlatform(const DesktopPlatform&) = delete;
    DesktopPlatform& operator=(const DesktopPlatform&) = delete;

    [[nodiscard]] async::Executor& mainExecutor() noexcept;
    [[nodiscard]] const std::shared_ptr<const platform::StringTables>& strings() const noexcept { return strings_; }
    [[nodiscard]] const std::shared_ptr<platform::Pasteboard>& pasteboard() const noexcept { return pasteboard_; }

    // What the recording overlay asks of this desktop.
    [[nodiscard]] ui::RecordingOverlayPanel::Environment overlayEnvironment();
    // Where the user works, for the windows and the overlay that come onto the desktop.
    [[nodiscard]] ui::LocateFocus locateFocus() const;

    // The application model's platform: these adapters with the shell's overlay and windows.
    [[nodiscard]] app::AppPlatform appPlatform(std::shared_ptr<pipeline::OverlayController> overlay,
                                             std::shared_ptr<app::WindowFactory> windows);

    // A sound file and the recogniser results recorded for it, standing in for microphone and
    // recogniser.
    struct Replay {
        std::filesystem::path audio;
        std::filesystem::path results;
    };
    // The replay the environment names, if it names both files.
    [[nodiscard]] static std::optional<Replay> replayFromEnvironment();

private:
    // Microphones, their capture, access to them, and the recogniser.
    struct SpeechInput;
    [[nodiscard]] SpeechInput liveSpeechInput();
    [[nodiscard]] SpeechInput replayedSpeechInput(const Replay& replay);

    std::shared_ptr<X11Desktop> desktop_;
    async::ThreadPool background_{2};
    std::unique_ptr<platform::XTestTypist> typist_;
    std::unique_ptr<platform::CurlHttpClient> httpClient_;
    std::unique_ptr<platform::WebSocketClient> speechServerClient_;
    std::shared_ptr<platform::UserDefaults> defaults_;
    std::shared_ptr<const platform::StringTables> strings_;
    // Null unless a wlroots compositor offers them (see WlrootsSession).
    std::shared_ptr<platform::WaylandDataControlPasteboard> waylandPasteboard_;
    std::shared_ptr<const platform::WaylandToplevels> toplevels_;
    std::shared_ptr<platform::Pasteboard> pasteboard_;
    // X11's: the accessibility bus and the routing of keys ask it which XWayland window is in
    // front.
    std::shared_ptr<platform::Workspace> workspace_;
    // A thread of its own, so that the question where the user works never waits behind a
    // dictation's work when a window or the overlay is about to appear.
    async::ThreadPool focusQueries_{1};
    std::shared_ptr<app::FocusLocationService> focus_;
};

} // namespace orvane::cli
