#pragma once

#include "relocation/RelocationEnvironment.h"

#include <filesystem>
#include <optional>
#include <string_view>

namespace orvane::relocation {

// Where the bundle at `source` really lives: `source` itself when it is not translocated;
// otherwise the original location that the system reports, when that is an ".app" that exists
// and has the bundle identifier `identifier`; else none.
[[nodiscard]] std::optional<std::filesystem::path> untranslocatedBundleURL(const std::filesystem::path& source,
                                                                           std::string_view identifier,
                                                                           const RelocationEnvironment& environment);

// For a translocated `source` whose original location is unknown: the one mounted volume (an
// entry of the volumes folder, hidden ones skipped) that holds a bundle with `source`'s file name
// and the identifier `identifier` at its top. None when `source` is not translocated, when the
// volumes cannot be listed, or when no volume or more than one volume matches.
[[nodiscard]] std::optional<std::filesystem::path> mountedVolume(const std::filesystem::path& source,
                                                                 std::string_view identifier,
                                                                 const RelocationEnvironment& environment);

} // namespace orvane::relocation
