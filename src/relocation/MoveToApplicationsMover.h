#pragma once

#include "async/Executor.h"
#include "async/Task.h"
#include "platform/Workspace.h"
#include "relocation/MoveResult.h"
#include "relocation/MoveScript.h"
#include "relocation/RelocationEnvironment.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace orvane::relocation {

namespace detail {
struct MoverState;
}

// The folders a move works with.
struct MoveToApplicationsFolders {
    std::filesystem::path systemApplicationsURL;
    std::filesystem::path userApplicationsURL;
    std::filesystem::path homeDirectoryURL;

    // "/Applications", the home folder's "Applications", and the home folder.
    [[nodiscard]] static MoveToApplicationsFolders forHome(const std::filesystem::path& homeDirectoryURL);
};

// Moves the running application bundle into an Applications folder and starts the new copy.
//
// `move` copies the bundle with a generated shell script: into the system's Applications folder
// as the user, then with administrator rights, last into the user's own Applications folder. An
// installed copy newer than the running bundle is used instead of copying; installed copies that
// are not newer go to the Trash. The result tells the new copy what to clean up behind the move
// (the old bundle, or the disk image it came from).
//
// Copies share one mover. `move` runs on the mover's own executor: by default a thread of its
// own, because a tool run blocks it (the administrator-rights dialog as long as it is open).
// `terminateOtherInstances` and `relaunch` run on the calling task's executor (the main thread)
// and only suspend it.
class MoveToApplicationsMover {
public:
    // Waiting for other instances to quit: the interval and the number of waits after the
    // normal request and after the forced one.
    static constexpr std::chrono::milliseconds terminationPollInterval{100};
    static constexpr int normalTerminationPolls = 20;
    static constexpr int forcedTerminationPolls = 10;

    // `user` owns a copy installed with administrator rights. `terminateApplication` asks this
    // application to quit (after a successful relaunch). `executor` runs the moves; when null the
    // mover starts a thread of its own. The workspace and the executor must outlive the mover and
    // its operations.
    MoveToApplicationsMover(MoveToApplicationsFolders folders, RelocationEnvironment environment, UserIdentity user,
                            platform::Workspace& workspace, std::function<void()> terminateApplication,
                            async::Executor* executor = nullptr);

    [[nodiscard]] const MoveToApplicationsFolders& folders() const noexcept;
    [[nodiscard]] const RelocationEnvironment& environment() const noexcept;

    // Installs the bundle at `source` (see above). Throws MoveToApplicationsFailure:
    // invalidSource (no bundle, or no identifier), conflictingApplication (the name is taken by
    // something else in the system's folder, or in the user's folder at the last attempt),
    // copyFailed (every attempt failed).
    [[nodiscard]] async::Task<MoveResult> move(std::filesystem::path source) const;

    // Asks every other running instance with `bundleIdentifier` to quit, forces those that have
    // not after 2 s, and throws copyFailed when one still runs 1 s later.
    [[nodiscard]] async::Task<void> terminateOtherInstances(std::string bundleIdentifier) const;

    // Starts the bundle of `result` as a new instance (not activated) with the cleanup flags, and
    // when that is the expected bundle in another process, asks this application to quit.
    // Throws launchFailed otherwise; this application then keeps running.
    [[nodiscard]] async::Task<void> relaunch(MoveResult result) const;

private:
    std::shared_ptr<const detail::MoverState> state_;
};

} // namespace orvane::relocation
