#pragma once

#include <filesystem>
#include <string>
#include <sys/types.h>
#include <vector>

namespace orvane::testing {

// The user that peers refusing root (sway, Mozc, fcitx5, IBus) run as: under root (as CI runs)
// the throwaway system account orvane-test, created on first use; otherwise the current user.
// Each instance gives the user a fresh home and runtime folder (XDG_RUNTIME_DIR), owned by the
// user and removed with everything in them when the instance goes away.
class UnprivilegedUser {
public:
    // Throws std::runtime_error saying why when the account cannot be had or switched to.
    UnprivilegedUser();
    ~UnprivilegedUser();
    UnprivilegedUser(const UnprivilegedUser&) = delete;
    UnprivilegedUser& operator=(const UnprivilegedUser&) = delete;

    [[nodiscard]] uid_t uid() const noexcept { return uid_; }
    [[nodiscard]] const std::filesystem::path& home() const noexcept { return home_; }
    [[nodiscard]] const std::filesystem::path& runtimeDirectory() const noexcept { return runtimeDirectory_; }

    // The command line that runs `arguments` as the user, in its home and runtime folder, for a
    // ChildProcess.
    [[nodiscard]] std::vector<std::string> command(const std::vector<std::string>& arguments) const;
    // Runs `arguments` as the user to its end; its exit code (-1 when it was ended by a signal).
    // Throws std::runtime_error when it cannot be started.
    int run(const std::vector<std::string>& arguments) const;

private:
    uid_t uid_ = 0;
    gid_t gid_ = 0;
    std::string name_;
    bool switches_ = false;
    std::filesystem::path folder_;
    std::filesystem::path home_;
    std::filesystem::path runtimeDirectory_;
};

} // namespace orvane::testing
