#pragma once

#include "platform/RunningApplication.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace orvane::platform {

// How the workspace is to open an application.
struct OpenConfiguration {
    // Bring the application to the front.
    bool activates = true;
    // Start another process even when the application is already running.
    bool createsNewApplicationInstance = false;
    // Command-line arguments given to the new process (after its own path).
    std::vector<std::string> arguments;
};

// The desktop's workspace: the running applications and which one is in front, opening
// applications, showing files in the file viewer, and ejecting volumes. Main thread only, except
// where an operation says otherwise.
class Workspace {
public:
    // The answer to openApplication: the application that was started (or reached), or an error.
    // Both may be empty, which counts as a failure to the caller.
    using OpenCompletion = std::function<void(std::shared_ptr<RunningApplication> application, std::error_code error)>;

    virtual ~Workspace() = default;

    // The identifier of this program's own process.
    [[nodiscard]] virtual ProcessIdentifier currentProcessIdentifier() const = 0;

    // The process of the frontmost application, the one that receives keyboard input (on X11 the
    // owner of the active window); nullopt when no application is in front. Any thread: typing
    // asks afresh before every chunk it posts from a background executor, so adapters make this
    // one query safe to call concurrently with the main thread.
    [[nodiscard]] virtual std::optional<ProcessIdentifier> frontmostApplicationProcessIdentifier() const = 0;

    // Every running application whose bundle has the identifier `bundleIdentifier`, this process
    // included when it matches.
    [[nodiscard]] virtual std::vector<std::shared_ptr<RunningApplication>> runningApplications(
        std::string_view bundleIdentifier) const = 0;

    // Starts the application bundle at `applicationURL`. Returns at once; `completion` is called
    // exactly once, on any thread, when the workspace has an answer.
    virtual void openApplication(const std::filesystem::path& applicationURL, const OpenConfiguration& configuration,
                                 OpenCompletion completion) = 0;

    // Opens the file viewer with the given items selected. Failures are not reported.
    virtual void activateFileViewerSelecting(const std::vector<std::filesystem::path>& urls) = 0;

    // Unmounts the volume whose root folder is `volumeURL` and ejects its device (a disk image is
    // detached). An empty code on success.
    virtual std::error_code unmountAndEjectDevice(const std::filesystem::path& volumeURL) = 0;

    // Moves the item at `url` to the user's Trash. An empty code on success.
    virtual std::error_code moveToTrash(const std::filesystem::path& url) = 0;

protected:
    Workspace() = default;
    Workspace(const Workspace&) = default;
    Workspace& operator=(const Workspace&) = default;
};

} // namespace orvane::platform
