/*
 * Checks the POSIX file manager: created folders and files must be owner-only whatever the umask,
 * atomic writes must replace a file whole and leave no other entry, reads are bounded by a size,
 * and removal reports a missing file. Each call returns an error code that is false on success.
 * The fixture gives each test a fresh temporary folder; the last test checks the XDG data folder
 * rule.
 */
#include "platform/posix/PosixFileManager.h"
#include "platform/xdg/XdgDirectories.h"
#include "support/Files.h"
#include "support/ScopedEnvironment.h"
#include "support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>

namespace orvane::platform {
namespace {

using testing::ScopedEnvironment;
using testing::TemporaryDirectory;
using testing::readFile;

unsigned mode(const std::filesystem::path& path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return 0;
    return info.st_mode & 07777;
}

// Sets the process's umask for the test's duration.
class ScopedUmask {
public:
    // umask returns the old mask, which is kept so the destructor can put it back; copying is
    // deleted so it is restored only once.
    explicit ScopedUmask(mode_t mask) : previous_(::umask(mask)) {}
    ~ScopedUmask() { ::umask(previous_); }
    ScopedUmask(const ScopedUmask&) = delete;
    ScopedUmask& operator=(const ScopedUmask&) = delete;

private:
    mode_t previous_;
};

class PosixFileManagerTest : public ::testing::Test {
protected:
    TemporaryDirectory temporary;
    PosixFileManager files;
};

TEST_F(PosixFileManagerTest, WhatItCreatesIsPrivateWhateverTheUmask)
{
    // 0 lets every bit through, 022 is a common mask, and 0277 would leave a new folder readable
    // by its owner only; the modes must come out the same for all three.
    for (const mode_t mask : {mode_t{0}, mode_t{022}, mode_t{0277}}) {
        const ScopedUmask umask(mask);
        // Each mask gets its own folder (to_string(022) gives "18"), and two new levels show that
        // parents are made private too.
        const auto folder = temporary / ("umask" + std::to_string(mask)) / "a" / "b";
        ASSERT_FALSE(files.createDirectory(folder));
        EXPECT_EQ(mode(folder), 0700u);
        EXPECT_EQ(mode(folder.parent_path()), 0700u);
        ASSERT_FALSE(files.writeAtomically(folder / "file", "contents"));
        EXPECT_EQ(mode(folder / "file"), 0600u);
        EXPECT_EQ(readFile(folder / "file"), "contents");
    }
}

TEST_F(PosixFileManagerTest, AnExistingFolderIsLeftAsItIs)
{
    const auto folder = temporary / "shared";
    std::filesystem::create_directory(folder);
    std::filesystem::permissions(folder, std::filesystem::perms(0755));
    EXPECT_FALSE(files.createDirectory(folder));
    EXPECT_EQ(mode(folder), 0755u);

    // A plain file where a folder is asked for, or above it, gives not_a_directory rather than
    // being replaced.
    std::ofstream(temporary / "plain") << "x";
    EXPECT_EQ(files.createDirectory(temporary / "plain"), std::errc::not_a_directory);
    EXPECT_EQ(files.createDirectory(temporary / "plain" / "below"), std::errc::not_a_directory);
}

TEST_F(PosixFileManagerTest, AnAtomicWriteReplacesTheWholeFileAndLeavesNothingElse)
{
    const auto file = temporary / "data.json";
    // A 100000-byte write followed by a 5-byte one must leave exactly "short", with no tail of the
    // first contents.
    ASSERT_FALSE(files.writeAtomically(file, std::string(100'000, 'a')));
    ASSERT_FALSE(files.writeAtomically(file, "short"));
    EXPECT_EQ(readFile(file), "short");
    // One entry in the folder: the data file and nothing else.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(temporary.path()), std::filesystem::directory_iterator()), 1);

    // The target cannot be replaced (a folder holds its name): the error, and no temporary file.
    const auto blocked = temporary / "blocked";
    std::filesystem::create_directories(blocked / "inside");
    // The write fails because a non-empty folder holds the name; the count of two, data.json and
    // blocked, shows nothing was left behind. A missing parent folder is an error as well, not
    // created on the way.
    EXPECT_TRUE(files.writeAtomically(blocked, "x"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(temporary.path()), std::filesystem::directory_iterator()), 2);
    EXPECT_TRUE(files.writeAtomically(temporary / "missing" / "file", "x"));
}

TEST_F(PosixFileManagerTest, ReadsRegularFilesUpToTheGivenSize)
{
    const auto file = temporary / "file";
    ASSERT_FALSE(files.writeAtomically(file, "12345"));
    EXPECT_EQ(files.contents(file, 5), "12345");
    // A 5-byte file with a limit of 4 gives nothing at all, not the first four bytes.
    EXPECT_EQ(files.contents(file, 4), std::nullopt);
    ASSERT_FALSE(files.writeAtomically(file, ""));
    EXPECT_EQ(files.contents(file, 0), "");

    EXPECT_EQ(files.contents(temporary / "missing", 100), std::nullopt);
    // A folder, and a FIFO with no writer that an ordinary read-only open would wait on, give
    // nothing too.
    EXPECT_EQ(files.contents(temporary.path(), 100), std::nullopt);
    ASSERT_EQ(::mkfifo((temporary / "fifo").c_str(), 0600), 0);
    EXPECT_EQ(files.contents(temporary / "fifo", 100), std::nullopt);
}

TEST_F(PosixFileManagerTest, RemovingAMissingFileIsAnError)
{
    const auto file = temporary / "file";
    ASSERT_FALSE(files.writeAtomically(file, "x"));
    // The first removal succeeds; the second, on the now-missing file, reports
    // no_such_file_or_directory.
    EXPECT_FALSE(files.removeFile(file));
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_EQ(files.removeFile(file), std::errc::no_such_file_or_directory);
}

TEST(ApplicationDataDirectory, FollowsTheXdgDataFolder)
{
    // Same rule as the config folder: an absolute XDG_DATA_HOME is used as is, and otherwise the
    // folder lies under HOME/.local/share.
    const ScopedEnvironment home("HOME", "/home/someone");
    {
        const ScopedEnvironment data("XDG_DATA_HOME", "/custom/data");
        EXPECT_EQ(xdgDataHome(), "/custom/data");
        EXPECT_EQ(applicationDataDirectory(), "/custom/data/app.orvane.Orvane");
    }
    {
        const ScopedEnvironment data("XDG_DATA_HOME", "relative/data"); // ignored, as the rules say
        EXPECT_EQ(applicationDataDirectory(), "/home/someone/.local/share/app.orvane.Orvane");
    }
    {
        const ScopedEnvironment data("XDG_DATA_HOME", std::nullopt);
        EXPECT_EQ(applicationDataDirectory(), "/home/someone/.local/share/app.orvane.Orvane");
    }
}

} // namespace
} // namespace orvane::platform
