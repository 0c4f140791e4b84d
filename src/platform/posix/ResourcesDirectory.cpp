#include "platform/posix/ResourcesDirectory.h"

#include <cstdlib>
#include <stdexcept>
#include <system_error>

namespace orvane::platform {

std::filesystem::path resourcesDirectory()
{
    const char* configured = std::getenv("ORVANE_RESOURCES_DIR");
    std::error_code error;
    const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    return resourcesDirectory(configured != nullptr ? configured : "", error ? std::filesystem::path{} : executable);
}

std::filesystem::path resourcesDirectory(std::string_view configured, const std::filesystem::path& executable)
{
    if (!configured.empty()) return configured;
    if (executable.empty()) {
        throw std::runtime_error("the program's own path is unknown; ORVANE_RESOURCES_DIR names its resources folder");
    }
    const auto folder = executable.parent_path();
    const auto installed = folder.parent_path() / "share" / "orvane" / "resources";
    std::error_code error;
    if (std::filesystem::is_directory(installed, error)) return installed;
    // equivalent() sees through symbolic links in either path.
    if (std::filesystem::equivalent(folder, buildOutputDirectory(), error)) return sourceResourcesDirectory();
    throw std::runtime_error("the resources folder " + installed.string() + " is missing");
}

std::filesystem::path sourceResourcesDirectory()
{
    return ORVANE_SOURCE_RESOURCES_DIR;
}

std::filesystem::path buildOutputDirectory()
{
    return ORVANE_BUILD_OUTPUT_DIR;
}

} // namespace orvane::platform
