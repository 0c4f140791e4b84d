#pragma once

#include "async/Executor.h"
#include "async/Published.h"
#include "platform/StringTables.h"
#include "platform/Workspace.h"
#include "relocation/MoveToApplicationsMover.h"

#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace orvane::relocation {

// The logic of the prompt that offers to move the application into an Applications folder: it
// runs an accepted move (end the other instances, copy, relaunch), publishes its progress and
// the message of a failure, declines, and reveals the application for a move by hand.
//
// Main thread only: `mainExecutor` is the main thread's executor, and the published values
// change on it. The move task holds the controller weakly.
class MoveToApplicationsController : public std::enable_shared_from_this<MoveToApplicationsController> {
public:
    // The string-table keys of the failure messages.
    static constexpr std::string_view launchFailureKey = "moveToApplications.error.launch";
    static constexpr std::string_view conflictFailureKey = "moveToApplications.error.conflict";
    static constexpr std::string_view copyFailureKey = "moveToApplications.error.copy";

    // `sourceURL` is the running bundle and `mainBundleIdentifier` its identifier (none when it
    // has none); `onDismiss` is called when the user declines. The workspace, the string tables
    // and the executor must outlive the controller.
    [[nodiscard]] static std::shared_ptr<MoveToApplicationsController> create(
        std::filesystem::path sourceURL, std::optional<std::string> mainBundleIdentifier,
        std::function<void()> onDismiss, MoveToApplicationsMover mover, platform::Workspace& workspace,
        const platform::StringTables& strings, async::Executor& mainExecutor);

    // True while a move runs. Observe it; do not set it.
    [[nodiscard]] async::Published<bool>& isMoving() noexcept { return isMoving_; }
    // The localized message of the last failure, cleared when a move starts.
    [[nodiscard]] async::Published<std::optional<std::string>>& failureMessage() noexcept { return failureMessage_; }

    [[nodiscard]] const std::filesystem::path& sourceURL() const noexcept { return sourceURL_; }
    [[nodiscard]] const MoveToApplicationsMover& mover() const noexcept { return mover_; }

    // The move button: starts a move unless one runs. On success this process quits; on failure
    // `isMoving` becomes false and `failureMessage` tells why.
    void startMove();
    // The decline button: calls `onDismiss`, except while a move runs.
    void dontMove();
    // Shows the bundle in the file viewer: its original location when it is translocated, and the
    // whole volume when it is on one (a disk image).
    void openInFinder();

    // The string-table key of the message for `error`.
    [[nodiscard]] static std::string_view failureKey(const std::exception_ptr& error);
    // The localized message for `error`.
    [[nodiscard]] std::string failureText(const std::exception_ptr& error) const;

private:
    struct CreationToken {};

public:
    MoveToApplicationsController(CreationToken, std::filesystem::path sourceURL,
                                 std::optional<std::string> mainBundleIdentifier, std::function<void()> onDismiss,
                                 MoveToApplicationsMover mover, platform::Workspace& workspace,
                                 const platform::StringTables& strings, async::Executor& mainExecutor);

private:
    static async::Task<void> runMove(std::weak_ptr<MoveToApplicationsController> weakSelf);

    async::Published<bool> isMoving_{false};
    async::Published<std::optional<std::string>> failureMessage_;
    std::filesystem::path sourceURL_;
    std::optional<std::string> mainBundleIdentifier_;
    std::function<void()> onDismiss_;
    MoveToApplicationsMover mover_;
    platform::Workspace* workspace_;
    const platform::StringTables* strings_;
    async::Executor* mainExecutor_;
};

} // namespace orvane::relocation
