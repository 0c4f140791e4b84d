#pragma once

#include "relocation/Locations.h"
#include "relocation/RelocationEnvironment.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::relocation {

// What a copy started after a move is to clean up behind it.
struct MoveCleanupRequest {
    // An application bundle left behind by the move, to be moved to the Trash.
    std::optional<std::filesystem::path> trashSourceURL;
    // The root folder of a mounted disk image, to be unmounted and ejected.
    std::optional<std::filesystem::path> ejectVolumeURL;

    [[nodiscard]] bool isEmpty() const noexcept { return !trashSourceURL && !ejectVolumeURL; }
    friend bool operator==(const MoveCleanupRequest&, const MoveCleanupRequest&) = default;
};

// The command-line flags that carry a request to the started copy.
inline constexpr std::string_view cleanupTrashFlag = "--orv-move-cleanup-trash";
inline constexpr std::string_view cleanupEjectVolumeFlag = "--orv-move-cleanup-eject-volume";

// The arguments for the started copy: the trash flag and path, then the eject flag and path, each
// when present.
[[nodiscard]] std::vector<std::string> relaunchArguments(const MoveCleanupRequest& request);

// The request in this process's arguments (the program's path first). A flag takes the next
// argument as its value; the last of each flag counts. A trash value without the "app" extension
// and an eject value that is not exactly a volume root (under `volumesURL`) are ignored, as is a
// flag without a value. Relative paths are taken from the current folder.
[[nodiscard]] MoveCleanupRequest parseCleanupRequest(const std::vector<std::string>& arguments,
                                                     const std::filesystem::path& volumesURL = volumesFolder);

// Whether the bundle `source` that a request names may be moved to the Trash by the copy running
// from `runningBundleURL`: never the running bundle itself nor a translocated path, and a bundle
// on a volume only when that volume is no attached disk image (a disk image is ejected, not
// emptied). May wait for the disk-image utility.
[[nodiscard]] bool shouldTrashSource(const std::filesystem::path& source, const std::filesystem::path& runningBundleURL,
                                     const RelocationEnvironment& environment);

} // namespace orvane::relocation
