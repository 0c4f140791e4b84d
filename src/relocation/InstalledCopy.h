#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace orvane::relocation {

// The bundle file name that is always looked at for an installed copy, besides the computed one.
inline constexpr std::string_view fixedBundleName = "Orvane.app";

// An installed bundle with the running bundle's identifier.
struct InstalledCopy {
    std::filesystem::path url;
    // Its bundleVersion.
    std::int64_t version = 0;
    friend bool operator==(const InstalledCopy&, const InstalledCopy&) = default;
};

// The installed copies in `folder`: first `candidate`, then `folder`/Orvane.app (unless that is
// the candidate's path), each when it exists and has the bundle identifier `identifier`.
[[nodiscard]] std::vector<InstalledCopy> installedCopies(const std::filesystem::path& folder,
                                                         const std::filesystem::path& candidate,
                                                         std::string_view identifier);

// The newest installed copy that is newer than `currentVersion`, among those of the system's
// folder and then the user's folder (each with `targetName` as the candidate): the highest
// version; at equal versions one in the system's folder; then the lower path text.
[[nodiscard]] std::optional<InstalledCopy> newestInstalledCopy(const std::filesystem::path& systemApplicationsURL,
                                                               const std::filesystem::path& userApplicationsURL,
                                                               std::string_view targetName,
                                                               std::string_view identifier,
                                                               std::int64_t currentVersion);

} // namespace orvane::relocation
