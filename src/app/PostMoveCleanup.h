#pragma once

#include "async/Executor.h"
#include "async/Task.h"
#include "platform/Workspace.h"
#include "relocation/MoveCleanupRequest.h"
#include "relocation/RelocationEnvironment.h"

#include <chrono>
#include <filesystem>
#include <memory>

namespace orvane::app {

// The copy started after a move tidies up behind it: the bundle left behind goes to the Trash
// and the disk image it came from is ejected.
struct PostMoveCleanup {
    // Gives the old instance time to quit and let go of its bundle and volume.
    static constexpr std::chrono::milliseconds startDelay{700};
    // The wait after every failed eject (a volume may stay busy for a moment).
    static constexpr std::chrono::seconds ejectRetryDelay{1};
    static constexpr int maximumEjectAttempts = 3;

    // Waits `startDelay`; moves `request.trashSourceURL` to the Trash when shouldTrashSource
    // allows it for the bundle running at `runningBundleURL`; then ejects
    // `request.ejectVolumeURL` when it is an attached disk image, trying up to
    // `maximumEjectAttempts` times with `ejectRetryDelay` after every failure. Never fails:
    // nothing of the cleanup is reported.
    //
    // Runs on the main executor (the workspace is used there); the checks that wait for the
    // disk-image utility run on `background`. Holds nothing but what it is given; `environment`'s
    // services and `background` must outlive the task.
    [[nodiscard]] static async::Task<void> run(relocation::MoveCleanupRequest request,
                                               std::filesystem::path runningBundleURL,
                                               std::shared_ptr<platform::Workspace> workspace,
                                               relocation::RelocationEnvironment environment,
                                               async::Executor* background);
};

} // namespace orvane::app
