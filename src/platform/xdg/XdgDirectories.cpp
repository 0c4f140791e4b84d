/*
 * Finds the user's XDG configuration and data folders from environment variables, falling back to
 * the home folder, which comes from HOME or else from the password database entry for the real
 * user ID. One helper turns an unset or relative variable into an empty path, so an empty path
 * means "not given" in every lookup. Each call reads the environment again; nothing is cached.
 */
#include "platform/xdg/XdgDirectories.h"

#include "platform/BundleIdentifier.h"

#include <cstdlib>
#include <pwd.h>
#include <stdexcept>
#include <unistd.h>
#include <vector>

namespace orvane::platform {

namespace {

// The variable's value when it holds an absolute path; the XDG rules ignore relative ones.
std::filesystem::path absoluteFromEnvironment(const char* name)
{
    const char* value = std::getenv(name);
    if (value == nullptr) return {};
    std::filesystem::path path(value);
    return path.is_absolute() ? path : std::filesystem::path{};
}

std::filesystem::path homeFolder()
{
    if (auto home = absoluteFromEnvironment("HOME"); !home.empty()) return home;
    // sysconf gives -1 when the system states no limit; a 16384-byte buffer is then used instead.
    const long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 16384);
    passwd entry{};
    passwd* result = nullptr;
    // Success needs a zero return and a non-null result, because zero with a null result means the
    // user ID has no entry. pw_dir must also begin with '/', so an empty or relative home is
    // rejected, just as a relative HOME is.
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &result) == 0 && result != nullptr
        && result->pw_dir != nullptr && result->pw_dir[0] == '/') {
        return result->pw_dir;
    }
    throw std::runtime_error("cannot find the home folder: HOME is unset and the user has no home in the password database");
}

} // namespace

std::filesystem::path xdgConfigHome()
{
    if (auto configHome = absoluteFromEnvironment("XDG_CONFIG_HOME"); !configHome.empty()) return configHome;
    return homeFolder() / ".config";
}

std::filesystem::path xdgDataHome()
{
    if (auto dataHome = absoluteFromEnvironment("XDG_DATA_HOME"); !dataHome.empty()) return dataHome;
    return homeFolder() / ".local" / "share";
}

std::filesystem::path applicationDataDirectory()
{
    return xdgDataHome() / bundleIdentifier;
}

} // namespace orvane::platform
