#include "platform/posix/ResourcesDirectory.h"

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <system_error>

namespace orvane::platform {

std::filesystem::path resourcesDirectory()
{
    const char* configured = std::getenv("ORVANE_RESOURCES_DIR");
    return resourcesDirectory(configured != nullptr ? configured : "", runningExecutable());
}

std::filesystem::path runningExecutable()
{
    std::error_code error;
    const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return {};
    // A program replaced while it runs (a rebuild, a package upgrade) is named with this mark;
    // its path now holds the new program, the one to start next time.
    constexpr std::string_view replacedMark = " (deleted)";
    const std::string path = executable.string();
    if (path.ends_with(replacedMark)) return path.substr(0, path.size() - replacedMark.size());
    return executable;
}

bool isInBuildOutput(const std::filesystem::path& executable)
{
    std::error_code error;
    // equivalent() sees through symbolic links in either path.
    return !executable.empty() && std::filesystem::equivalent(executable.parent_path(), buildOutputDirectory(), error);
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
    if (isInBuildOutput(executable)) return sourceResourcesDirectory();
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
