#include "platform/posix/ResourcesDirectory.h"

#include <cstdlib>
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
    if (!executable.empty()) {
        auto installed = executable.parent_path().parent_path() / "share" / "orvane" / "resources";
        std::error_code error;
        if (std::filesystem::is_directory(installed, error)) return installed;
    }
    return sourceResourcesDirectory();
}

std::filesystem::path sourceResourcesDirectory()
{
    return ORVANE_SOURCE_RESOURCES_DIR;
}

} // namespace orvane::platform
