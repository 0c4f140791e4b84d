#pragma once

#include "platform/Workspace.h"

#include <memory>

namespace orvane::platform {

class WaylandToplevels;

// The workspace of a wlroots compositor as far as its toplevel list tells it: the frontmost
// application is the application of the activated toplevel (this process for its own app ids,
// a stand-in identifier for any other: see WaylandToplevel). Without the list (a compositor that
// does not offer it) no application counts as frontmost, so nothing is typed into a window that
// cannot be told. Bundles, volumes and the Trash do not apply on Linux: those calls answer
// std::errc::operation_not_supported (running applications: none) and do nothing.
//
// Any thread.
class WaylandToplevelWorkspace final : public Workspace {
public:
    explicit WaylandToplevelWorkspace(std::shared_ptr<const WaylandToplevels> toplevels);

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
    std::shared_ptr<const WaylandToplevels> toplevels_;
};

} // namespace orvane::platform
