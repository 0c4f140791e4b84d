/*
 * Checks that UnprivilegedUser runs commands as a separate non-root account, inside its own home,
 * with a private runtime folder, and that destroying it removes both folders and all their
 * contents. SetUp gives each test a fresh user. If creating the user throws, the test is skipped,
 * or failed under CI, through the support macro.
 */
#include "support/RunAsUser.h"

#include "support/Files.h"
#include "support/SkipOrFail.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <sys/stat.h>

namespace orvane::testing {
namespace {

class RunAsUserTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        try {
            // Only runtime_error is caught; any other exception from construction fails the test
            // as usual.
            user = std::make_unique<UnprivilegedUser>();
        } catch (const std::runtime_error& error) {
            ORVANE_SKIP_OR_FAIL_UNDER_CI(error.what());
        }
    }

    static struct stat statusOf(const std::filesystem::path& path)
    {
        struct stat status {};
        // A failed stat is recorded as a non-fatal failure and the zeroed struct is returned, so
        // the caller's comparisons fail as well instead of reading garbage.
        if (::stat(path.c_str(), &status) != 0) ADD_FAILURE() << "cannot stat " << path;
        return status;
    }

    std::unique_ptr<UnprivilegedUser> user;
};

TEST_F(RunAsUserTest, ProgramsRunAsANonRootUserInItsOwnHomeAndRuntimeFolder)
{
    // The command writes its uid into the runtime folder and its physical working folder into the
    // home, so both folders must be writable by that user.
    ASSERT_EQ(user->run({"sh", "-c", R"(id -u > "$XDG_RUNTIME_DIR/uid" && pwd -P > "$HOME/cwd")"}), 0);

    const std::string uid = readFile(user->runtimeDirectory() / "uid");
    EXPECT_NE(uid, "0\n");
    EXPECT_EQ(uid, std::to_string(user->uid()) + "\n");
    EXPECT_EQ(statusOf(user->runtimeDirectory() / "uid").st_uid, user->uid());
    // canonical resolves links on the expected side, matching the -P of pwd.
    EXPECT_EQ(readFile(user->home() / "cwd"), std::filesystem::canonical(user->home()).string() + "\n");

    const struct stat runtime = statusOf(user->runtimeDirectory());
    EXPECT_EQ(runtime.st_uid, user->uid());
    EXPECT_EQ(runtime.st_mode & 0777, 0700u) << "Wayland compositors refuse a runtime folder others may enter";
}

TEST_F(RunAsUserTest, TheFoldersGoAwayWithEverythingTheUserLeftInThem)
{
    ASSERT_EQ(user->run({"sh", "-c", R"(mkdir "$HOME/.config" && touch "$HOME/.config/left" "$XDG_RUNTIME_DIR/left")"}), 0);
    const std::filesystem::path home = user->home();
    const std::filesystem::path runtime = user->runtimeDirectory();

    // Destroying the user is what must remove both folders, including the files the user created
    // in them.
    user.reset();

    EXPECT_FALSE(std::filesystem::exists(home));
    EXPECT_FALSE(std::filesystem::exists(runtime));
}

} // namespace
} // namespace orvane::testing
