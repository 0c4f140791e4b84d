/*
 * Tests the shell script that moves a bundle into an applications folder. Text tests compare
 * makeMoveScript output against expected text, using fixed UUIDs from countingUuids. MoveScriptRun
 * runs generated scripts through /bin/sh with a real process runner, and replaces the copy and
 * attribute tools with small shell scripts in the temporary folder. The script copies into a
 * staging folder beside the target, moves any replaced copy into home's .Trash under a unique
 * name, renames the staging folder onto the target, and can change its owner. set -e and the EXIT
 * trap remove the staging folder whenever a step fails.
 */
#include "relocation/MoveScript.h"

#include "platform/posix/PosixProcessRunner.h"
#include "relocation/MoveToApplicationsShellError.h"
#include "relocation/RunProcess.h"
#include "RelocationFixtures.h"
#include "support/ScopedEnvironment.h"
#include "support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace orvane::relocation {
namespace {

namespace fs = std::filesystem;
using testing::ScopedEnvironment;
using testing::TemporaryDirectory;

// UUIDs 00000000-0000-4000-8000-00000000000n, n = 1, 2, ...
std::function<base::Uuid()> countingUuids()
{
    // Each call returns the next UUID in the sequence. In the script, the first call names the
    // staging folder and the second names the trashed copy.
    return [next = std::uint8_t{1}]() mutable {
        base::Uuid::Bytes bytes{};
        bytes[6] = 0x40;
        bytes[8] = 0x80;
        bytes[15] = next++;
        return base::Uuid(bytes);
    };
}

TEST(ShellQuoted, KeepsEveryCharacterInsideOneWord)
{
    // Each string is wrapped in single quotes. A quote inside closes the word, adds an escaped
    // quote and reopens it, so it's becomes 'it'\''s'.
    EXPECT_EQ(shellQuoted("/Applications/Orvane.app"), "'/Applications/Orvane.app'");
    EXPECT_EQ(shellQuoted("it's"), "'it'\\''s'");
    // Empty text still gives an empty quoted word, so it stays one argument to the shell.
    EXPECT_EQ(shellQuoted(""), "''");
    EXPECT_EQ(shellQuoted("''"), "''\\'''\\'''");
    // Inside single quotes, $, backquotes, double quotes and newlines are all literal.
    EXPECT_EQ(shellQuoted("$(x) `y` \"z\"\n"), "'$(x) `y` \"z\"\n'");
}

TEST(MoveScript, WritesEveryLineForAReplacedCopyAndAChangeOfOwner)
{
    // In order: source, target, copies to replace, applications folder, home, and the owner to
    // set.
    const MoveScriptParameters parameters{"/Users/me/Downloads/Orvane.app",
                                          "/Applications/Orvane.app",
                                          {"/Applications/Orvane.app"},
                                          "/Applications",
                                          "/Users/me",
                                          UserIdentity{501, 20}};
    // The staging folder sits in the applications folder, so the final mv is a rename within one
    // folder. "|| true" keeps attribute and owner failures from ending the script under set -e.
    // The -L test also moves a dangling link. The trap is cleared only after the final rename.
    const std::string expected =
        "set -e\n"
        "tmp='/Applications/.Orvane.moving-00000000-0000-4000-8000-000000000001'\n"
        "cleanup() { /bin/rm -rf \"$tmp\"; }\n"
        "trap cleanup EXIT\n"
        "/bin/mkdir -p '/Applications' '/Users/me/.Trash'\n"
        "/usr/bin/ditto --rsrc --extattr --noqtn '/Users/me/Downloads/Orvane.app' \"$tmp\"\n"
        "/usr/bin/xattr -dr com.apple.quarantine \"$tmp\" 2>/dev/null || true\n"
        "if [ -e '/Applications/Orvane.app' ] || [ -L '/Applications/Orvane.app' ]; then /bin/mv "
        "'/Applications/Orvane.app' '/Users/me/.Trash/Orvane.app.moved-00000000-0000-4000-8000-000000000002'; fi\n"
        "/bin/mv \"$tmp\" '/Applications/Orvane.app'\n"
        "/usr/sbin/chown -R 501:20 '/Applications/Orvane.app' || true\n"
        "trap - EXIT";
    // Default tools give the absolute tool paths used in the expected text.
    EXPECT_EQ(makeMoveScript(parameters, MoveToApplicationsTools{}, countingUuids()), expected);
}

TEST(MoveScript, WithoutReplacedCopiesOrChangeOfOwnerLeavesThoseLinesOut)
{
    const MoveScriptParameters parameters{"/Volumes/Orvane/Orvane.app", "/Users/me/Applications/Orvane Beta.app", {},
                                          "/Users/me/Applications", "/Users/me", std::nullopt};
    const std::string script = makeMoveScript(parameters, MoveToApplicationsTools{}, countingUuids());
    // The staging name uses the target's name without ".app", space included: "Orvane Beta".
    EXPECT_NE(script.find("tmp='/Users/me/Applications/.Orvane Beta.moving-00000000-0000-4000-8000-000000000001'\n"),
              std::string::npos);
    // No copies to replace means no trash step, and no identity means no chown line.
    EXPECT_EQ(script.find("if [ -e"), std::string::npos);
    EXPECT_EQ(script.find("chown"), std::string::npos);
    EXPECT_TRUE(script.ends_with("/bin/mv \"$tmp\" '/Users/me/Applications/Orvane Beta.app'\ntrap - EXIT"));
}

TEST(MoveScript, QuotesToolPathsThatTheShellWouldSplit)
{
    MoveToApplicationsTools tools;
    tools.copy = "/opt/my tools/ditto";
    // Only the quoting of the tool path is checked, so the default UUIDs are used.
    const std::string script = makeMoveScript({"/a.app", "/b/c.app", {}, "/b", "/h", std::nullopt}, tools);
    EXPECT_NE(script.find("\n'/opt/my tools/ditto' --rsrc"), std::string::npos);
}

// Runs generated scripts with the real shell against temporary folders; the macOS-only copying
// tool is replaced by a small script with its meaning.
class MoveScriptRun : public ::testing::Test {
protected:
    MoveScriptRun()
    {
        fs::create_directories(applications);
        fs::create_directories(home);
        tools.copy = root / "tools" / "ditto";
        tools.extendedAttributes = root / "tools" / "xattr";
        // chown is the real tool; tests that set an owner pass the current user and group, so it
        // needs no privilege.
        tools.changeOwner = "/bin/chown";
        // ditto --rsrc --extattr --noqtn SOURCE TARGET copies SOURCE's contents into TARGET.
        fixtures::writeTool(tools.copy, "shift 3\n/bin/mkdir -p \"$2\" && /bin/cp -R \"$1/.\" \"$2\"");
        // Quarantine removal does nothing here.
        fixtures::writeTool(tools.extendedAttributes, "exit 0");
    }

    ProcessOutput runScript(const MoveScriptParameters& parameters)
    {
        // Runs in the temporary root; a failing script comes back as a thrown
        // MoveToApplicationsShellError, as the failing-copy test expects.
        return runProcess(runner, root.path(), "/bin/sh", {"-c", makeMoveScript(parameters, tools)});
    }

    [[nodiscard]] std::vector<std::string> entries(const fs::path& folder) const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
        // Directory order is unspecified, so names are sorted before comparing.
        std::sort(names.begin(), names.end());
        return names;
    }

    TemporaryDirectory root;
    fs::path applications = root / "Applications";
    fs::path home = root / "home";
    MoveToApplicationsTools tools;
    platform::PosixProcessRunner runner;
};

TEST_F(MoveScriptRun, InstallsTheCopyAndMovesTheReplacedOneToTheTrash)
{
    const fs::path source = root / "Downloads" / "Orvane.app";
    const fs::path target = applications / "Orvane.app";
    fixtures::writeBundle(source, "app.orvane.Orvane", base::PropertyValue("2"));
    fixtures::writeBundle(target, "app.orvane.Orvane", base::PropertyValue("1"));

    // The current user and group let chown succeed.
    runScript({source, target, {target}, applications, home, UserIdentity{::getuid(), ::getgid()}});

    EXPECT_EQ(fixtures::readFile(target / "Contents" / "MacOS" / "Orvane"), "binary of Orvane.app");
    EXPECT_NE(fixtures::readFile(target / "Contents" / "Info.plist").find("<string>2</string>"), std::string::npos);
    EXPECT_EQ(entries(applications), std::vector<std::string>{"Orvane.app"}) << "no staging folder is left";
    const auto trashed = entries(home / ".Trash");
    ASSERT_EQ(trashed.size(), 1U);
    EXPECT_TRUE(trashed[0].starts_with("Orvane.app.moved-"));
    // The trashed name comes from the default generator, so the test only checks that the suffix
    // after "moved-" parses as a UUID.
    EXPECT_TRUE(base::Uuid::parse(trashed[0].substr(std::string("Orvane.app.moved-").size())));
    EXPECT_NE(fixtures::readFile(home / ".Trash" / trashed[0] / "Contents" / "Info.plist").find("<string>1</string>"),
              std::string::npos);
    EXPECT_TRUE(fs::exists(source)) << "the source stays until the new copy cleans up";
}

TEST_F(MoveScriptRun, AFailingCopyEndsTheScriptAndLeavesNoStagingFolder)
{
    const fs::path source = root / "Downloads" / "Orvane.app";
    const fs::path target = applications / "Orvane.app";
    fixtures::writeBundle(source, "app.orvane.Orvane");
    fixtures::writeBundle(target, "app.orvane.Orvane");
    // Copies part of the bundle, then fails.
    fixtures::writeTool(tools.copy, "shift 3\n/bin/mkdir -p \"$2/Contents\"\necho 'disk full' >&2\nexit 5");

    try {
        runScript({source, target, {target}, applications, home, std::nullopt});
        FAIL() << "the script succeeded";
    } catch (const MoveToApplicationsShellError& error) {
        // The failing tool's status and error output reach the caller unchanged.
        EXPECT_EQ(error.status(), 5);
        EXPECT_EQ(error.output(), "disk full\n");
    }
    EXPECT_EQ(entries(applications), std::vector<std::string>{"Orvane.app"});
    EXPECT_EQ(fixtures::readFile(target / "Contents" / "MacOS" / "Orvane"), "binary of Orvane.app")
        << "the installed copy was not touched";
    // The .Trash folder exists because mkdir -p runs before the copy, but it stays empty.
    EXPECT_TRUE(entries(home / ".Trash").empty());
}

TEST_F(MoveScriptRun, PathsWithQuotesSpacesSubstitutionsAndNewlinesAreCopiedWholeAndNothingElseRuns)
{
    const fs::path sentinel = root / "sentinel";
    fs::create_directories(sentinel);
    // HOME points at an empty folder, so any command that escaped a path's quotes would leave a
    // file there.
    const ScopedEnvironment homeVariable("HOME", sentinel.string());
    // Each command, were it run, would leave a file in $HOME ("cd" alone goes there).
    const std::string hostile = "Or'vane $(cd; touch substituted) `cd; touch backquoted`\n; cd; touch separated";
    // The hostile text appears in the source folder, the source name and the target. This
    // exercises the quoting of source, target, staging folder and copy arguments together.
    const fs::path source = root / ("Down'loads " + hostile) / (hostile + ".app");
    const fs::path target = applications / (hostile + ".app");
    fixtures::writeBundle(source, "app.orvane.Orvane");

    runScript({source, target, {target}, applications, home, std::nullopt});

    EXPECT_EQ(fixtures::readFile(target / "Contents" / "MacOS" / "Orvane"), "binary of " + hostile + ".app");
    EXPECT_EQ(entries(applications), std::vector<std::string>{hostile + ".app"});
    EXPECT_TRUE(entries(sentinel).empty()) << "a command inside a path ran";
}

} // namespace
} // namespace orvane::relocation
