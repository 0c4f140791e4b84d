#pragma once

#include <filesystem>
#include <string_view>

namespace orvane::platform {

// The folder of the application's resources (string tables, icons), found at run time by the
// first rule that applies:
// 1. $ORVANE_RESOURCES_DIR, when set and not empty;
// 2. <folder of the running executable>/../share/orvane/resources, when that folder exists
//    (an installed program: /usr/bin/orvane finds /usr/share/orvane/resources);
// 3. the source tree's resources folder, compiled in, only for a program run from the folder
//    its build wrote it to (build/bin): an installed or copied program never reads the sources,
//    which may have changed or gone since.
// Throws std::runtime_error naming the folder of rule 2 when no rule applies.
[[nodiscard]] std::filesystem::path resourcesDirectory();

// The same rules over given values: `configured` for the variable ("" when unset) and the
// executable's path (empty when unknown).
[[nodiscard]] std::filesystem::path resourcesDirectory(std::string_view configured,
                                                       const std::filesystem::path& executable);

// The running program's own path (of the file now at that path, when the program was replaced
// while it runs); empty when the system does not tell it.
[[nodiscard]] std::filesystem::path runningExecutable();

// Whether `executable` lies in the folder its build wrote it to: a build run from its build
// folder, not an installed or copied program.
[[nodiscard]] bool isInBuildOutput(const std::filesystem::path& executable);

// The compiled-in folder of rule 3, and the build's output folder that rule 3 is limited to.
[[nodiscard]] std::filesystem::path sourceResourcesDirectory();
[[nodiscard]] std::filesystem::path buildOutputDirectory();

} // namespace orvane::platform
