#include "support/RunAsUser.h"

#include "support/ChildProcess.h"

#include <cerrno>
#include <cstdlib>
#include <pwd.h>
#include <stdexcept>
#include <system_error>
#include <unistd.h>

namespace orvane::testing {

namespace {

constexpr const char* throwawayAccountName = "orvane-test";

// The throwaway account, created when missing. Test binaries running side by side may both try;
// the one whose useradd loses finds the account that the other made.
passwd throwawayAccount()
{
    if (const passwd* entry = ::getpwnam(throwawayAccountName)) return *entry;
    // Its home stays unused: every UnprivilegedUser brings a fresh one.
    const int status = run({"useradd", "--system", "--user-group", "--no-create-home", "--home-dir", "/nonexistent",
                            "--shell", "/usr/sbin/nologin", throwawayAccountName});
    if (const passwd* entry = ::getpwnam(throwawayAccountName)) return *entry;
    throw std::runtime_error(std::string("useradd cannot create the account ") + throwawayAccountName + " (exit " +
                             std::to_string(status) + ")");
}

} // namespace

UnprivilegedUser::UnprivilegedUser() : switches_(::geteuid() == 0)
{
    if (switches_) {
        const passwd account = throwawayAccount();
        uid_ = account.pw_uid;
        gid_ = account.pw_gid;
        name_ = account.pw_name;
    } else {
        uid_ = ::getuid();
        gid_ = ::getgid();
        const passwd* account = ::getpwuid(uid_);
        name_ = account != nullptr ? account->pw_name : std::to_string(uid_);
    }

    std::string pattern = (std::filesystem::temp_directory_path() / "orvane-user-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::system_error(errno, std::system_category(), "mkdtemp " + pattern);
    }
    folder_ = pattern;
    home_ = folder_ / "home";
    runtimeDirectory_ = folder_ / "runtime";
    try {
        for (const auto& folder : {home_, runtimeDirectory_}) {
            std::filesystem::create_directory(folder);
            // Wayland compositors and D-Bus refuse a runtime folder that others can enter.
            std::filesystem::permissions(folder, std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::replace);
        }
        if (switches_) {
            for (const auto& folder : {folder_, home_, runtimeDirectory_}) {
                if (::chown(folder.c_str(), uid_, gid_) != 0) {
                    throw std::system_error(errno, std::system_category(), "chown " + folder.string());
                }
            }
            if (run({"true"}) != 0) throw std::runtime_error("setpriv cannot run programs as " + name_);
        }
    } catch (...) {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
        throw;
    }
}

UnprivilegedUser::~UnprivilegedUser()
{
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
}

std::vector<std::string> UnprivilegedUser::command(const std::vector<std::string>& arguments) const
{
    std::vector<std::string> line;
    if (switches_) {
        line = {"setpriv", "--reuid=" + std::to_string(uid_), "--regid=" + std::to_string(gid_), "--clear-groups", "--"};
    }
    // The test's own folder may be closed to the user, and the XDG variables may name root's
    // folders: the user starts in its home, and the base folders follow from it.
    line.insert(line.end(), {"env", "--chdir=" + home_.string(), "-u", "XDG_CONFIG_HOME", "-u", "XDG_DATA_HOME",
                             "-u", "XDG_CACHE_HOME", "-u", "XDG_STATE_HOME", "HOME=" + home_.string(),
                             "XDG_RUNTIME_DIR=" + runtimeDirectory_.string(), "USER=" + name_, "LOGNAME=" + name_});
    line.insert(line.end(), arguments.begin(), arguments.end());
    return line;
}

int UnprivilegedUser::run(const std::vector<std::string>& arguments) const
{
    return testing::run(command(arguments));
}

} // namespace orvane::testing
