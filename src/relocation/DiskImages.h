#pragma once

#include "relocation/RelocationEnvironment.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::relocation {

// The mount points in the disk-image utility's listing of attached images (a property list
// whose "images" hold "system-entities" with a "mount-point" each), in listing order. Entries of
// another shape are skipped; bytes that are no property list give none.
[[nodiscard]] std::vector<std::string> diskImageMountPoints(std::string_view propertyList);

// Whether `folderURL` is the mount point of an attached disk image, by the disk-image utility's
// listing ("info", "-plist"). Waits for the utility on the calling thread; when it cannot be run
// or fails, the answer is false.
[[nodiscard]] bool isDiskImageMount(const std::filesystem::path& folderURL, const RelocationEnvironment& environment);

} // namespace orvane::relocation
