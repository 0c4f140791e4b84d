/*
 * Drives the move prompt. startMove spawns runMove on the main executor, which ends other
 * instances, moves, and relaunches through the mover, and publishes a localized message on
 * failure. The controller lives only in a shared_ptr made by create, so the task can hold it
 * weakly. The task copies what it needs before its first suspension, so the controller may be
 * destroyed while a move runs.
 */
#include "relocation/MoveToApplicationsController.h"

#include "async/ErrorCategory.h"
#include "async/Spawn.h"
#include "relocation/Locations.h"
#include "relocation/MoveToApplicationsFailure.h"

#include <utility>

namespace orvane::relocation {

std::shared_ptr<MoveToApplicationsController> MoveToApplicationsController::create(
    std::filesystem::path sourceURL, std::optional<std::string> mainBundleIdentifier, std::function<void()> onDismiss,
    MoveToApplicationsMover mover, platform::Workspace& workspace, const platform::StringTables& strings,
    async::Executor& mainExecutor)
{
    // make_shared needs a public constructor. Because CreationToken is private, only members can
    // call it, so every controller is owned by a shared_ptr.
    return std::make_shared<MoveToApplicationsController>(CreationToken{}, std::move(sourceURL),
                                                          std::move(mainBundleIdentifier), std::move(onDismiss),
                                                          std::move(mover), workspace, strings, mainExecutor);
}

MoveToApplicationsController::MoveToApplicationsController(CreationToken, std::filesystem::path sourceURL,
                                                           std::optional<std::string> mainBundleIdentifier,
                                                           std::function<void()> onDismiss,
                                                           MoveToApplicationsMover mover,
                                                           platform::Workspace& workspace,
                                                           const platform::StringTables& strings,
                                                           async::Executor& mainExecutor)
    : sourceURL_(std::move(sourceURL)),
      mainBundleIdentifier_(std::move(mainBundleIdentifier)),
      onDismiss_(std::move(onDismiss)),
      mover_(std::move(mover)),
      workspace_(&workspace),
      strings_(&strings),
      mainExecutor_(&mainExecutor)
{
}

void MoveToApplicationsController::startMove()
{
    // A second click while a move runs does nothing.
    if (isMoving_.get()) return;
    isMoving_.set(true);
    failureMessage_.set(std::nullopt);
    // weak_from_this works because create is the only way to make a controller.
    async::spawn(*mainExecutor_, [weakSelf = weak_from_this()] { return runMove(weakSelf); });
}

async::Task<void> MoveToApplicationsController::runMove(std::weak_ptr<MoveToApplicationsController> weakSelf)
{
    std::optional<std::string> bundleIdentifier;
    std::filesystem::path source;
    std::optional<MoveToApplicationsMover> mover;
    {
        // The controller is locked only for this block. Copying the mover copies its shared state
        // pointer, so the task keeps working if the controller goes away.
        const auto self = weakSelf.lock();
        if (!self) co_return;
        bundleIdentifier = self->mainBundleIdentifier_;
        source = self->sourceURL_;
        mover.emplace(self->mover_);
    }

    std::exception_ptr failure;
    try {
        // With no identifier, no other instances are looked for.
        if (bundleIdentifier) co_await mover->terminateOtherInstances(*bundleIdentifier);
        MoveResult result = co_await mover->move(source);
        // On success the application quits from here on; the prompt stays in its moving state.
        co_await mover->relaunch(std::move(result));
        co_return;
    } catch (...) {
        // Every exception, of any type, is kept here and turned into a message below.
        failure = std::current_exception();
    }
    // If the controller is gone, the failure is dropped silently.
    if (const auto self = weakSelf.lock()) {
        self->isMoving_.set(false);
        self->failureMessage_.set(self->failureText(failure));
    }
}

void MoveToApplicationsController::dontMove()
{
    // Declining is ignored while a move runs.
    if (isMoving_.get()) return;
    if (onDismiss_) onDismiss_();
}

void MoveToApplicationsController::openInFinder()
{
    const auto& environment = mover_.environment();
    // A translocated bundle is shown at its original location; otherwise at sourceURL itself.
    const std::filesystem::path location = environment.translocation.originalURL(sourceURL_).value_or(sourceURL_);
    // For a location inside a volume under volumesURL, the volume's root is shown instead of the
    // bundle.
    const std::filesystem::path shown = volumeRoot(location, environment.volumesURL).value_or(location);
    workspace_->activateFileViewerSelecting({shown});
}

std::string_view MoveToApplicationsController::failureKey(const std::exception_ptr& error)
{
    // Only launchFailed and conflictingApplication get messages of their own. Every other error,
    // including invalidSource and copyFailed, gets the copy message.
    if (async::holdsError(error, MoveToApplicationsFailure::launchFailed)) return launchFailureKey;
    if (async::holdsError(error, MoveToApplicationsFailure::conflictingApplication)) return conflictFailureKey;
    return copyFailureKey;
}

std::string MoveToApplicationsController::failureText(const std::exception_ptr& error) const
{
    return strings_->text(failureKey(error));
}

} // namespace orvane::relocation
