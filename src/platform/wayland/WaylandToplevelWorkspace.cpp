/*
 * Answers Workspace queries from the toplevel list where it can: the frontmost application is that
 * of the first window WaylandToplevels::windows() returns, which sorts the activated one first.
 * The other calls do no work: running applications are an empty list, and opening, unmounting and
 * trashing report operation_not_supported, opening through its completion with a null application.
 */
#include "platform/wayland/WaylandToplevelWorkspace.h"

#include "platform/wayland/WaylandToplevels.h"

#include <unistd.h>

namespace orvane::platform {

WaylandToplevelWorkspace::WaylandToplevelWorkspace(std::shared_ptr<const WaylandToplevels> toplevels)
    : toplevels_(std::move(toplevels))
{
}

ProcessIdentifier WaylandToplevelWorkspace::currentProcessIdentifier() const
{
    return static_cast<ProcessIdentifier>(getpid());
}

std::optional<ProcessIdentifier> WaylandToplevelWorkspace::frontmostApplicationProcessIdentifier() const
{
    const auto windows = toplevels_->windows();
    // The activated check matters because with no window active the front one is only the most
    // recently activated; an empty or missing list also gives nullopt.
    if (!windows || windows->empty() || !windows->front().isActivated) return std::nullopt;
    return windows->front().application;
}

std::vector<std::shared_ptr<RunningApplication>> WaylandToplevelWorkspace::runningApplications(std::string_view) const
{
    return {};
}

void WaylandToplevelWorkspace::openApplication(const std::filesystem::path&, const OpenConfiguration&,
                                               OpenCompletion completion)
{
    completion(nullptr, std::make_error_code(std::errc::operation_not_supported));
}

// Ignores its paths and reports nothing back.
void WaylandToplevelWorkspace::activateFileViewerSelecting(const std::vector<std::filesystem::path>&) {}

std::error_code WaylandToplevelWorkspace::unmountAndEjectDevice(const std::filesystem::path&)
{
    return std::make_error_code(std::errc::operation_not_supported);
}

std::error_code WaylandToplevelWorkspace::moveToTrash(const std::filesystem::path&)
{
    return std::make_error_code(std::errc::operation_not_supported);
}

} // namespace orvane::platform
