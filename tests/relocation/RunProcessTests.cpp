/*
 * Checks runProcess against the real PosixProcessRunner. It sends the tool's standard output and
 * standard error to two owner-only files in the given folder and returns both as strings. A
 * non-zero exit or a death by signal throws MoveToApplicationsShellError with the status and the
 * standard error, while a tool that cannot start or a folder that cannot hold the files throws
 * std::system_error. Most tests then check that the folder is empty again.
 */
#include "relocation/RunProcess.h"

#include "base/Uuid.h"
#include "platform/posix/PosixProcessRunner.h"
#include "relocation/MoveToApplicationsShellError.h"
#include "RelocationFixtures.h"
#include "support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <sstream>

namespace orvane::relocation {
namespace {

namespace fs = std::filesystem;
using testing::TemporaryDirectory;

class RunProcessTest : public ::testing::Test {
protected:
    [[nodiscard]] bool temporaryFolderIsEmpty() const { return fs::is_empty(temporary.path()); }

    TemporaryDirectory temporary;
    platform::PosixProcessRunner runner;
};

TEST_F(RunProcessTest, GivesBothOutputsOfASuccessfulRunAndDeletesTheFiles)
{
    // The output contains a NUL byte and must come back byte for byte, 7 bytes long.
    const auto output = runProcess(runner, temporary.path(), "/bin/sh", {"-c", "printf 'out\\0put'; printf err >&2"});
    EXPECT_EQ(output.standardOutput, std::string("out\0put", 7));
    EXPECT_EQ(output.standardError, "err");
    EXPECT_TRUE(temporaryFolderIsEmpty());
}

TEST_F(RunProcessTest, KeepsTheOutputInTwoOwnerOnlyFilesNamedWithNewUuids)
{
    // The tool lists the folder while it runs: its own two output files are there.
    const auto output = runProcess(runner, temporary.path(), "/bin/sh",
                                   {"-c", "cd \"$1\" && for f in *; do stat -c '%a %n' \"$f\"; done", "sh",
                                    temporary.path().string()});
    std::istringstream lines(output.standardOutput);
    std::vector<std::string> names;
    for (std::string line; std::getline(lines, line);) {
        // Mode 600: only the owner can read and write.
        EXPECT_TRUE(line.starts_with("600 ")) << line;
        names.push_back(line.substr(4));
    }
    ASSERT_EQ(names.size(), 2U) << output.standardOutput;
    std::string outputName;
    std::string errorName;
    // The files are told apart by prefix; the one without the output prefix must then carry the
    // error prefix.
    for (const auto& name : names) (name.starts_with(standardOutputFilePrefix) ? outputName : errorName) = name;
    ASSERT_TRUE(errorName.starts_with(standardErrorFilePrefix)) << errorName;
    // The rest of each name must parse as a UUID, and the two must differ.
    const auto first = base::Uuid::parse(outputName.substr(standardOutputFilePrefix.size()));
    const auto second = base::Uuid::parse(errorName.substr(standardErrorFilePrefix.size()));
    ASSERT_TRUE(first && second);
    EXPECT_NE(*first, *second);
    EXPECT_TRUE(outputName.ends_with(first->uuidString())) << "upper-case canonical form";
    EXPECT_TRUE(temporaryFolderIsEmpty());
}

TEST_F(RunProcessTest, ANonZeroStatusThrowsTheStatusAndTheStandardError)
{
    try {
        runProcess(runner, temporary.path(), "/bin/sh", {"-c", "echo partial; echo 'no permission' >&2; exit 3"});
        FAIL() << "no error";
    } catch (const MoveToApplicationsShellError& error) {
        EXPECT_EQ(error.status(), 3);
        // Only the standard error is reported; "partial" on the standard output is not.
        EXPECT_EQ(error.output(), "no permission\n");
    }
    EXPECT_TRUE(temporaryFolderIsEmpty());
}

TEST_F(RunProcessTest, StandardErrorThatIsNotUtf8IsReportedEmpty)
{
    try {
        runProcess(runner, temporary.path(), "/bin/sh", {"-c", "printf '\\377\\376' >&2; exit 1"});
        FAIL() << "no error";
    } catch (const MoveToApplicationsShellError& error) {
        EXPECT_EQ(error.status(), 1);
        // The bytes are not valid UTF-8, so the output is empty while the status still comes
        // through.
        EXPECT_EQ(error.output(), "");
    }
}

TEST_F(RunProcessTest, AProcessEndedByASignalIsAFailure)
{
    try {
        runProcess(runner, temporary.path(), "/bin/sh", {"-c", "kill -KILL $$"});
        FAIL() << "no error";
    } catch (const MoveToApplicationsShellError& error) {
        // Signal 9 is reported as 128 + 9 = 137.
        EXPECT_EQ(error.status(), 128 + 9);
    }
    EXPECT_TRUE(temporaryFolderIsEmpty());
}

TEST_F(RunProcessTest, AToolThatCannotStartPassesItsErrorOnAndLeavesNoFiles)
{
    EXPECT_THROW(runProcess(runner, temporary.path(), temporary / "no-such-tool", {}), std::system_error);
    EXPECT_TRUE(temporaryFolderIsEmpty());
}

TEST_F(RunProcessTest, AnOutputFileThatCannotBeCreatedPassesItsErrorOn)
{
    const fs::path missing = temporary / "missing";
    // The folder does not exist, so the output files cannot be created.
    EXPECT_THROW(runProcess(runner, missing, "/bin/sh", {"-c", "exit 0"}), std::system_error);
    EXPECT_TRUE(temporaryFolderIsEmpty());
}

TEST_F(RunProcessTest, TheToolSeesNoOtherOpenFileAndAnEmptyInput)
{
    const auto output =
        runProcess(runner, temporary.path(), "/bin/sh", {"-c", "ls /proc/self/fd | wc -l; cat | wc -c"});
    // 0, 1, 2 and the descriptor that ls opens to read the folder.
    EXPECT_EQ(output.standardOutput, "4\n0\n");
}

} // namespace
} // namespace orvane::relocation
