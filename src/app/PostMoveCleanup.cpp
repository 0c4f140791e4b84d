#include "app/PostMoveCleanup.h"

#include "async/Background.h"
#include "async/Sleep.h"
#include "relocation/DiskImages.h"

#include <exception>
#include <utility>

namespace orvane::app {

namespace {

// The safety checks read the file system and may run the disk-image utility; a check that
// fails for any reason counts as "no", so nothing is touched.
bool mayTrash(const std::filesystem::path& source, const std::filesystem::path& runningBundleURL,
              const relocation::RelocationEnvironment& environment) noexcept
{
    try {
        return relocation::shouldTrashSource(source, runningBundleURL, environment);
    } catch (const std::exception&) {
        return false;
    }
}

bool isAttachedDiskImage(const std::filesystem::path& volume,
                         const relocation::RelocationEnvironment& environment) noexcept
{
    try {
        return relocation::isDiskImageMount(volume, environment);
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace

async::Task<void> PostMoveCleanup::run(relocation::MoveCleanupRequest request, std::filesystem::path runningBundleURL,
                                       std::shared_ptr<platform::Workspace> workspace,
                                       relocation::RelocationEnvironment environment, async::Executor* background)
{
    co_await async::sleepFor(startDelay);

    if (const auto& source = request.trashSourceURL) {
        auto check = [&] { return mayTrash(*source, runningBundleURL, environment); };
        const bool allowed = co_await async::runInBackground(*background, std::move(check));
        // A failure leaves the old bundle where it is; the user can remove it by hand.
        if (allowed) (void)workspace->moveToTrash(*source);
    }

    if (const auto& volume = request.ejectVolumeURL) {
        auto check = [&] { return isAttachedDiskImage(*volume, environment); };
        const bool isDiskImage = co_await async::runInBackground(*background, std::move(check));
        if (!isDiskImage) co_return;
        for (int attempt = 0; attempt < maximumEjectAttempts; ++attempt) {
            if (!workspace->unmountAndEjectDevice(*volume)) break;
            co_await async::sleepFor(ejectRetryDelay);
        }
    }
}

} // namespace orvane::app
