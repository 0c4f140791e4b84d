#include "platform/x11/X11Workspace.h"

#include "platform/x11/X11ActiveWindow.h"

#include <unistd.h>

namespace orvane::platform {

X11Workspace::X11Workspace() = default;

ProcessIdentifier X11Workspace::currentProcessIdentifier() const
{
    return static_cast<ProcessIdentifier>(getpid());
}

std::optional<ProcessIdentifier> X11Workspace::frontmostApplicationProcessIdentifier() const
{
    const std::lock_guard lock(mutex_);
    return activeWindowProcess(display_);
}

std::vector<std::shared_ptr<RunningApplication>> X11Workspace::runningApplications(std::string_view) const
{
    return {};
}

void X11Workspace::openApplication(const std::filesystem::path&, const OpenConfiguration&, OpenCompletion completion)
{
    completion(nullptr, std::make_error_code(std::errc::operation_not_supported));
}

void X11Workspace::activateFileViewerSelecting(const std::vector<std::filesystem::path>&) {}

std::error_code X11Workspace::unmountAndEjectDevice(const std::filesystem::path&)
{
    return std::make_error_code(std::errc::operation_not_supported);
}

std::error_code X11Workspace::moveToTrash(const std::filesystem::path&)
{
    return std::make_error_code(std::errc::operation_not_supported);
}

} // namespace orvane::platform
