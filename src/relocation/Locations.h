#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// Where a bundle is, and whether the move is worth offering.
namespace orvane::relocation {

// The system's Applications folder.
inline constexpr std::string_view systemApplicationsFolder = "/Applications";
// The name of the user's own Applications folder in the home folder.
inline constexpr std::string_view userApplicationsFolderName = "Applications";
// The folder under which removable volumes and disk images are mounted.
inline constexpr std::string_view volumesFolder = "/Volumes";
// The path component that marks a bundle the system runs from a randomised read-only copy.
inline constexpr std::string_view translocationComponent = "AppTranslocation";

// The text by which two locations are the same: the absolute path with "." and ".." removed,
// then symbolic links resolved as far as the path exists (the rest may not exist yet), without
// a trailing slash.
[[nodiscard]] std::string resolvedPath(const std::filesystem::path& url);

// The last component of `url`'s path text, trailing slashes ignored ("" for the root).
[[nodiscard]] std::string lastPathComponent(const std::filesystem::path& url);

// The root folder of the volume that holds `url`: `volumesURL` followed by the first component
// below it, when `url` lies inside such a folder. /Volumes/Disk/Orvane.app gives /Volumes/Disk;
// /Volumes itself or anything outside it gives none.
[[nodiscard]] std::optional<std::filesystem::path> volumeRoot(
    const std::filesystem::path& url, const std::filesystem::path& volumesURL = volumesFolder);

// True when a component of `url`'s resolved path is the translocation marker.
[[nodiscard]] bool isTranslocated(const std::filesystem::path& url);

// Whether to offer moving the bundle at `bundleURL`: not when it already is in (or is) the
// system's Applications folder or the user's (`homeDirectoryURL`/Applications). Nothing else
// counts, so every launch from anywhere else offers the move again.
[[nodiscard]] bool shouldOfferMove(const std::filesystem::path& bundleURL, const std::filesystem::path& homeDirectoryURL,
                                   const std::filesystem::path& systemApplicationsURL = systemApplicationsFolder);

} // namespace orvane::relocation
