#pragma once

#include "platform/Workspace.h"
#include "platform/x11/X11Display.h"

#include <mutex>

namespace orvane::platform {

// The workspace of an X11 desktop as far as it exists there: this process, and the frontmost
// application, the owner of the active window (EWMH's _NET_ACTIVE_WINDOW, or without a window
// manager the top-level window that has the input focus; its process from _NET_WM_PID or the
// X-Resource extension). Bundles, volumes and the Trash belong to moving the application into an
// Applications folder, which does not apply on Linux: those calls answer
// std::errc::operation_not_supported (running applications: none) and do nothing.
//
// Any thread: it asks on an X connection of its own (DISPLAY), one call at a time.
class X11Workspace final : public Workspace {
public:
    // Connects to DISPLAY; throws std::system_error (X11Error) when that fails.
    X11Workspace();

    [[nodiscard]] ProcessIdentifier currentProcessIdentifier() const override;
    [[nodiscard]] std::optional<ProcessIdentifier> frontmostApplicationProcessIdentifier() const override;

    [[nodiscard]] std::vector<std::shared_ptr<RunningApplication>> runningApplications(
        std::string_view bundleIdentifier) const override;
    void openApplication(const std::filesystem::path& applicationURL, const OpenConfiguration& configuration,
                         OpenCompletion completion) override;
    void activateFileViewerSelecting(const std::vector<std::filesystem::path>& urls) override;
    std::error_code unmountAndEjectDevice(const std::filesystem::path& volumeURL) override;
    std::error_code moveToTrash(const std::filesystem::path& url) override;

private:
    mutable std::mutex mutex_;
    mutable X11Display display_;
};

} // namespace orvane::platform
