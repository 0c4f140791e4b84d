/*
 * Carries the cleanup left over after a move across a relaunch. relaunchArguments writes the trash
 * and eject requests as flag–value pairs, and parseCleanupRequest reads them back from the new
 * process's arguments, keeping only values of the right shape. shouldTrashSource then decides
 * whether the old bundle may really be trashed. Relative paths are made absolute against the
 * current folder during parsing.
 */
#include "relocation/MoveCleanupRequest.h"

#include "relocation/DiskImages.h"

namespace orvane::relocation {

namespace {

std::filesystem::path fileURL(const std::string& argument)
{
    std::error_code error;
    std::filesystem::path url = std::filesystem::absolute(argument, error);
    // If making the path absolute fails, the argument is used as given.
    return error ? std::filesystem::path(argument) : url;
}

// The path with "." and ".." removed and without a trailing slash; links are not followed.
std::string standardisedPath(const std::filesystem::path& url)
{
    std::string text = url.lexically_normal().string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

} // namespace

std::vector<std::string> relaunchArguments(const MoveCleanupRequest& request)
{
    std::vector<std::string> arguments;
    if (request.trashSourceURL) {
        arguments.emplace_back(cleanupTrashFlag);
        arguments.push_back(request.trashSourceURL->string());
    }
    if (request.ejectVolumeURL) {
        arguments.emplace_back(cleanupEjectVolumeFlag);
        arguments.push_back(request.ejectVolumeURL->string());
    }
    return arguments;
}

MoveCleanupRequest parseCleanupRequest(const std::vector<std::string>& arguments, const std::filesystem::path& volumesURL)
{
    MoveCleanupRequest request;
    std::size_t i = 0;
    // Each flag needs a following value, so a flag at the very end is ignored. Unknown arguments
    // are skipped one at a time, and a repeated flag overwrites the value accepted earlier.
    while (i + 1 < arguments.size()) {
        if (arguments[i] == cleanupTrashFlag) {
            const std::filesystem::path url = fileURL(arguments[i + 1]);
            // Only a path whose last component has the ".app" extension is kept. A rejected value
            // still uses up both slots.
            if (std::filesystem::path(lastPathComponent(url)).extension() == ".app") request.trashSourceURL = url;
            i += 2;
        } else if (arguments[i] == cleanupEjectVolumeFlag) {
            const std::filesystem::path url = fileURL(arguments[i + 1]);
            const auto root = volumeRoot(url, volumesURL);
            // The value is accepted only when it is itself a volume root. "/Volumes/Disk" passes,
            // but "/Volumes/Disk/Orvane.app" has the root "/Volumes/Disk", which differs from it,
            // so it is dropped.
            if (root && standardisedPath(*root) == standardisedPath(url)) request.ejectVolumeURL = root;
            i += 2;
        } else {
            i += 1;
        }
    }
    return request;
}

bool shouldTrashSource(const std::filesystem::path& source, const std::filesystem::path& runningBundleURL,
                       const RelocationEnvironment& environment)
{
    // Never trashes the bundle that is running, compared after resolution, nor a translocated
    // copy.
    if (resolvedPath(source) == resolvedPath(runningBundleURL) || isTranslocated(source)) return false;
    const auto root = volumeRoot(source, environment.volumesURL);
    // The source is trashed when it lies on no volume, or on a volume that is not an attached disk
    // image's mount point.
    return !root || !isDiskImageMount(*root, environment);
}

} // namespace orvane::relocation
