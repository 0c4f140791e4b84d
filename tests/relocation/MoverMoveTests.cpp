/*
 * Exercises MoveToApplicationsMover end to end in two ways. MoverTest drives it through a
 * FakeProcessRunner whose handler answers disk-image listings from attachedImages and script runs
 * from the scriptStatuses queue, then reads back the recorded runs and their shell text.
 * MoverRealRun instead uses PosixProcessRunner with shell-script tools written under the temporary
 * root, so the copy, the trash and the privileged retry really happen on disk. Each test writes
 * bundles with fixtures::writeBundle, runs a move on a ManualExecutor and checks either the
 * MoveResult or the failure code.
 */
#include "relocation/MoveToApplicationsMover.h"

#include "platform/posix/PosixProcessRunner.h"
#include "relocation/MoveToApplicationsFailure.h"
#include "RelocationFixtures.h"
#include "support/FakeProcessRunner.h"
#include "support/FakeTranslocationLookup.h"
#include "support/FakeWorkspace.h"
#include "support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <deque>
#include <iterator>
#include <unistd.h>

namespace orvane::relocation {
namespace {

namespace fs = std::filesystem;
using base::PropertyValue;
using testing::FakeProcessRunner;
using testing::FakeTranslocationLookup;
using testing::FakeWorkspace;
using testing::TemporaryDirectory;

// The identifier every matching bundle here carries; a bundle written with any other identifier
// counts as a different application.
constexpr const char* identifier = "app.orvane.Orvane";

// Builds the XML property list the fake disk-image utility prints. It holds one images entry per
// mount point, each with a single system-entities element naming that mount-point. An empty vector
// yields an empty images array, which the tests use as "no disk image attached".
std::string listingOf(const std::vector<fs::path>& mountPoints)
{
    PropertyValue::Array images;
    for (const auto& mountPoint : mountPoints) {
        // Each image gets exactly one entity, so a mount point appears once per image.
        const PropertyValue::Array entities{PropertyValue::Dictionary{{"mount-point", mountPoint.string()}}};
        images.emplace_back(PropertyValue::Dictionary{{"system-entities", entities}});
    }
    return base::xmlPropertyList(PropertyValue::Dictionary{{"images", images}});
}

// A mover over temporary folders whose tools are answered by the test: the disk-image utility
// lists `attachedImages`, and script runs exit with the statuses in `scriptStatuses` (0 once
// they are used up).
class MoverTest : public ::testing::Test {
protected:
    MoverTest()
    {
        fs::create_directories(temporary);
        // The disk-image utility always succeeds and prints attachedImages as they are at call
        // time, so a test may change them between moves; every other executable takes its exit
        // status from the queue.
        runner.handler = [this](const FakeProcessRunner::Run& run, std::FILE* out, std::FILE*) {
            if (run.executable == "/usr/bin/hdiutil") {
                FakeProcessRunner::write(out, listingOf(attachedImages));
                return 0;
            }
            // Once the queue is used up every further script succeeds, so a test lists only the
            // statuses it needs: {1, 0} fails the first script and lets the second pass.
            if (scriptStatuses.empty()) return 0;
            const int status = scriptStatuses.front();
            scriptStatuses.pop_front();
            return status;
        };
    }

    // Called from mover's default member initializer, so it relies on runner, translocation,
    // volumes and temporary being declared, and therefore constructed, before mover. The tools
    // stay at RelocationEnvironment's defaults, which is why the handler and scriptRuns match the
    // executable path /usr/bin/hdiutil.
    [[nodiscard]] RelocationEnvironment environment()
    {
        RelocationEnvironment result{runner, translocation};
        result.volumesURL = volumes;
        result.temporaryDirectory = temporary;
        return result;
    }

    // Drives the move to completion on the manual executor; runNow throws if the task is still
    // waiting, and handle.get() passes on a failure.
    MoveResult move(const fs::path& source) { return fixtures::runNow(executor, mover.move(source)); }
    // Turns the std::system_error of a failed move into its code, or an empty code on success, so
    // it can be compared with MoveToApplicationsFailure values.
    std::error_code moveFailure(const fs::path& source) { return fixtures::failureOf(executor, mover.move(source)); }

    // The script runs (everything but the disk-image utility).
    [[nodiscard]] std::vector<FakeProcessRunner::Run> scriptRuns() const
    {
        std::vector<FakeProcessRunner::Run> runs;
        // Kept in call order, so in these tests index 0 is the user's attempt, 1 the privileged
        // one and 2 the attempt in the user's folder.
        for (const auto& run : runner.runs) {
            if (run.executable != "/usr/bin/hdiutil") runs.push_back(run);
        }
        return runs;
    }
    // The script text is the last argument both for "/bin/sh -c script" and for "osascript -e
    // program script", so back() reaches it for either kind of run.
    [[nodiscard]] static const std::string& scriptOf(const FakeProcessRunner::Run& run) { return run.arguments.back(); }

    TemporaryDirectory root;
    fs::path system = root / "Applications";
    fs::path home = root / "home";
    fs::path user = home / "Applications";
    fs::path volumes = root / "Volumes";
    fs::path temporary = root / "tmp";
    // A source outside the volumes folder and not translocated, so a successful move asks for it
    // to be trashed rather than ejected.
    fs::path downloaded = root / "Downloads" / "Orvane.app";

    // Mount points reported by the fake disk-image utility; empty by default, so no source counts
    // as being on a disk image.
    std::vector<fs::path> attachedImages;
    std::deque<int> scriptStatuses;
    async::ManualExecutor executor;
    FakeProcessRunner runner;
    FakeTranslocationLookup translocation;
    FakeWorkspace workspace;
    // The destination folders come in the order system, user's Applications, home, and uid:gid
    // 501:20 shows up in the privileged chown. Passing &executor keeps all work on the test's
    // executor; RunsOnAThreadOfItsOwnByDefault shows that without it the mover runs on a thread of
    // its own.
    MoveToApplicationsMover mover{{system, user, home}, environment(), UserIdentity{501, 20}, workspace, [] {},
                                  &executor};
};

// Three invalid sources: a missing path, an Info.plist without CFBundleIdentifier, and an empty
// identifier.
TEST_F(MoverTest, ASourceThatIsNoBundleOrHasNoIdentifierIsInvalid)
{
    EXPECT_EQ(moveFailure(root / "Missing.app"), MoveToApplicationsFailure::invalidSource);
    fixtures::writeBundle(root / "NoIdentifier.app", std::nullopt);
    EXPECT_EQ(moveFailure(root / "NoIdentifier.app"), MoveToApplicationsFailure::invalidSource);
    fixtures::writeBundle(root / "EmptyIdentifier.app", "");
    EXPECT_EQ(moveFailure(root / "EmptyIdentifier.app"), MoveToApplicationsFailure::invalidSource);
    // Not even the disk-image listing ran, so the source is checked before anything is started.
    EXPECT_TRUE(runner.runs.empty());
}

// The first attempt is a single unprivileged /bin/sh script. It ditto-copies into a temporary path
// held in $tmp and only then moves it to its final name, so the target appears whole. No chown is
// needed, because the copy is made as the user.
TEST_F(MoverTest, CopiesIntoTheSystemFolderAsTheUserFirst)
{
    fixtures::writeBundle(downloaded, identifier, PropertyValue("3"), "Orvane");

    const MoveResult result = move(downloaded);

    // The cleanup request asks to trash the downloaded bundle and to eject nothing.
    EXPECT_EQ(result, (MoveResult{system / "Orvane.app", {downloaded, std::nullopt}}));
    const auto runs = scriptRuns();
    ASSERT_EQ(runs.size(), 1U);
    EXPECT_EQ(runs[0].executable, "/bin/sh");
    ASSERT_EQ(runs[0].arguments.size(), 2U);
    EXPECT_EQ(runs[0].arguments[0], "-c");
    // The source is single-quoted, while $tmp is double-quoted so that the shell expands it.
    EXPECT_NE(scriptOf(runs[0]).find("/usr/bin/ditto --rsrc --extattr --noqtn '" + downloaded.string() + "' \"$tmp\""),
              std::string::npos);
    EXPECT_NE(scriptOf(runs[0]).find("/bin/mv \"$tmp\" '" + (system / "Orvane.app").string() + "'"), std::string::npos);
    EXPECT_EQ(scriptOf(runs[0]).find("chown"), std::string::npos);
}

TEST_F(MoverTest, AFailedCopyAsTheUserIsTriedWithAdministratorRightsThenInTheUsersFolder)
{
    fixtures::writeBundle(downloaded, identifier, PropertyValue("3"), "Orvane");

    // {1, 0}: the user's script fails, and the second run, through osascript with administrator
    // rights, succeeds, so the target stays in the system folder.
    scriptStatuses = {1, 0};
    EXPECT_EQ(move(downloaded).targetURL, system / "Orvane.app");
    auto runs = scriptRuns();
    ASSERT_EQ(runs.size(), 2U);
    EXPECT_EQ(runs[1].executable, "/usr/bin/osascript");
    ASSERT_EQ(runs[1].arguments.size(), 3U);
    EXPECT_EQ(runs[1].arguments[0], "-e");
    EXPECT_EQ(runs[1].arguments[1], privilegedRunProgram);
    // Run as root, the copy is handed back to the user's 501:20. A failing chown is ignored
    // through "|| true", so it cannot fail the whole script.
    EXPECT_NE(scriptOf(runs[1]).find("\n/usr/sbin/chown -R 501:20 '" + (system / "Orvane.app").string() + "' || true\n"),
              std::string::npos);

    runner.runs.clear();
    // {1, 1, 0}: both system-folder attempts fail, and the third run, into the user's folder,
    // succeeds.
    scriptStatuses = {1, 1, 0};
    EXPECT_EQ(move(downloaded).targetURL, user / "Orvane.app");
    runs = scriptRuns();
    ASSERT_EQ(runs.size(), 3U);
    EXPECT_EQ(runs[2].executable, "/bin/sh");
    // The user's Applications folder and the trash are created first, since neither may exist yet.
    EXPECT_NE(scriptOf(runs[2]).find("/bin/mkdir -p '" + user.string() + "' '" + (home / ".Trash").string() + "'"),
              std::string::npos);
    EXPECT_EQ(scriptOf(runs[2]).find("chown"), std::string::npos);

    runner.runs.clear();
    // All three attempts fail: the move gives copyFailed and no fourth run is made.
    scriptStatuses = {1, 1, 1};
    EXPECT_EQ(moveFailure(downloaded), MoveToApplicationsFailure::copyFailed);
    EXPECT_EQ(scriptRuns().size(), 3U);
}

TEST_F(MoverTest, AConflictInTheSystemFolderStopsAtOnce)
{
    fixtures::writeBundle(downloaded, identifier, PropertyValue("3"), "Orvane");
    // An item in the way that carries another identifier aborts the move before any script runs.
    fixtures::writeBundle(system / "Orvane.app", "com.example.Unrelated");

    EXPECT_EQ(moveFailure(downloaded), MoveToApplicationsFailure::conflictingApplication);
    EXPECT_TRUE(scriptRuns().empty()) << "neither the privileged attempt nor the user's folder";

    fs::remove_all(system / "Orvane.app");
    // A plain file with the bundle's name conflicts as well.
    fixtures::writeFile(system / "Orvane.app", "a file");
    EXPECT_EQ(moveFailure(downloaded), MoveToApplicationsFailure::conflictingApplication);
}

// The user's folder is reached only after both system-folder scripts fail. There, a folder of the
// same name without an Info.plist is a conflict: two runs are made and no third.
TEST_F(MoverTest, AConflictInTheUsersFolderIsPassedOn)
{
    fixtures::writeBundle(downloaded, identifier, PropertyValue("3"), "Orvane");
    fs::create_directories(user / "Orvane.app");
    scriptStatuses = {1, 1};
    EXPECT_EQ(moveFailure(downloaded), MoveToApplicationsFailure::conflictingApplication);
    EXPECT_EQ(scriptRuns().size(), 2U);
}

// Installed version 4 beats the download's 3, so the installed copy is returned as the target and
// the download is still trashed.
TEST_F(MoverTest, ANewerInstalledCopyIsLaunchedWithoutCopying)
{
    fixtures::writeBundle(downloaded, identifier, PropertyValue("3"), "Orvane");
    fixtures::writeBundle(user / "Orvane.app", identifier, PropertyValue("4"));
    EXPECT_EQ(move(downloaded), (MoveResult{user / "Orvane.app", {downloaded, std::nullopt}}));

    fixtures::writeBundle(system / "Orvane.app", identifier, PropertyValue("4"));
    EXPECT_EQ(move(downloaded).targetURL, system / "Orvane.app") << "equal versions: the system folder";

    // Download "1.2" counts as 0 and installed "1" as 1, so the installed copy wins. Across all
    // three moves no script ran, because runner.runs is never cleared here.
    fixtures::writeBundle(downloaded, identifier, PropertyValue("1.2"), "Orvane");
    fixtures::writeBundle(system / "Orvane.app", identifier, PropertyValue("1"));
    fs::remove_all(user);
    EXPECT_EQ(move(downloaded).targetURL, system / "Orvane.app") << "a dotted version counts as 0";
    EXPECT_TRUE(scriptRuns().empty());
}

// The target name comes from CFBundleName, so the target is "Orvane Beta.app". Both installed
// copies with the identifier are moved to the user's trash under a ".moved-" name: the same-named
// one with equal version 3, and the differently named one with version 2.
TEST_F(MoverTest, InstalledCopiesThatAreNotNewerAreReplaced)
{
    fixtures::writeBundle(downloaded, identifier, PropertyValue("3"), "Orvane Beta");
    fixtures::writeBundle(system / "Orvane Beta.app", identifier, PropertyValue("3"));
    fixtures::writeBundle(system / "Orvane.app", identifier, PropertyValue("2"));

    EXPECT_EQ(move(downloaded).targetURL, system / "Orvane Beta.app");
    const std::string script = scriptOf(scriptRuns().at(0));
    const auto first = script.find("then /bin/mv '" + (system / "Orvane Beta.app").string() + "' '"
                                   + (home / ".Trash" / "Orvane Beta.app.moved-").string());
    const auto second = script.find("then /bin/mv '" + (system / "Orvane.app").string() + "' '"
                                    + (home / ".Trash" / "Orvane.app.moved-").string());
    EXPECT_NE(first, std::string::npos);
    EXPECT_NE(second, std::string::npos);
    // The copy at the target's own name is moved away before the other one.
    EXPECT_LT(first, second);
}

TEST_F(MoverTest, ABundleOnAnAttachedDiskImageAsksForItsEject)
{
    const fs::path onImage = volumes / "Orvane" / "Orvane.app";
    fixtures::writeBundle(onImage, identifier, PropertyValue("3"), "Orvane");

    attachedImages = {volumes / "Orvane"};
    // On an attached image the cleanup request names the mount point to eject and trashes nothing.
    EXPECT_EQ(move(onImage), (MoveResult{system / "Orvane.app", {std::nullopt, volumes / "Orvane"}}));

    // With no image listed the same path counts as an ordinary volume, so the bundle itself is to
    // be trashed.
    attachedImages = {};
    EXPECT_EQ(move(onImage).cleanupRequest, (MoveCleanupRequest{onImage, std::nullopt}))
        << "another volume (a USB stick) is no disk image: the bundle is trashed";
}

TEST_F(MoverTest, ATranslocatedBundleIsCopiedFromItsOriginalLocation)
{
    const fs::path translocated = root / "T" / "AppTranslocation" / "8E1C" / "d" / "Orvane.app";
    const fs::path original = volumes / "Orvane" / "Orvane.app";
    fixtures::writeBundle(translocated, identifier, PropertyValue("3"), "Orvane");
    fixtures::writeBundle(original, identifier, PropertyValue("3"), "Orvane");
    // The translocation lookup knows the original, so the copy is taken from there and that
    // original's volume is the one to eject.
    translocation.originals[translocated] = original;
    attachedImages = {volumes / "Orvane"};

    EXPECT_EQ(move(translocated), (MoveResult{system / "Orvane.app", {std::nullopt, volumes / "Orvane"}}));
    EXPECT_NE(scriptOf(scriptRuns().at(0)).find("--noqtn '" + original.string() + "'"), std::string::npos);
}

TEST_F(MoverTest, ATranslocatedBundleOfUnknownOriginIsMatchedToOneMountedVolume)
{
    const fs::path translocated = root / "T" / "AppTranslocation" / "8E1C" / "d" / "Orvane.app";
    fixtures::writeBundle(translocated, identifier, PropertyValue("3"), "Orvane");
    // The lookup knows nothing, but exactly one volume holds a bundle with the identifier at its
    // top, so that volume is the one to eject.
    fixtures::writeBundle(volumes / "Orvane" / "Orvane.app", identifier);
    attachedImages = {volumes / "Orvane"};

    EXPECT_EQ(move(translocated), (MoveResult{system / "Orvane.app", {std::nullopt, volumes / "Orvane"}}));
    EXPECT_NE(scriptOf(scriptRuns().at(0)).find("--noqtn '" + translocated.string() + "'"), std::string::npos)
        << "copied from the translocated copy itself";

    fixtures::writeBundle(volumes / "Orvane 2" / "Orvane.app", identifier);
    attachedImages = {volumes / "Orvane", volumes / "Orvane 2"};
    // With two matching volumes the cleanup request is empty.
    EXPECT_EQ(move(translocated).cleanupRequest, MoveCleanupRequest{}) << "two volumes match: neither trash nor eject";
}

// The whole move with the real shell and the real process runner against temporary folders.
class MoverRealRun : public ::testing::Test {
protected:
    MoverRealRun()
    {
        fs::create_directories(system);
        tools.copy = root / "tools" / "ditto";
        tools.extendedAttributes = root / "tools" / "xattr";
        tools.diskImageUtility = root / "tools" / "hdiutil";
        tools.scriptRunner = root / "tools" / "osascript";
        // The real chown is used: the mover runs with the current uid and gid, so changing the
        // owner to itself succeeds without privileges.
        tools.changeOwner = "/bin/chown";
        // Fails once when asked to, as a folder without write access would.
        fixtures::writeTool(tools.copy, "shift 3\nif [ -e '" + (root / "fail-once").string() + "' ]; then rm '"
                                            + (root / "fail-once").string()
                                            + "'; echo 'Permission denied' >&2; exit 1; fi\n"
                                              "/bin/mkdir -p \"$2\" && /bin/cp -R \"$1/.\" \"$2\"");
        fixtures::writeTool(tools.extendedAttributes, "exit 0");
        // Every listing fails, so no source counts as being on a disk image and the download is to
        // be trashed.
        fixtures::writeTool(tools.diskImageUtility, "echo 'no images' >&2\nexit 1");
        // Runs the script "with administrator rights": records that it was asked to.
        fixtures::writeTool(tools.scriptRunner, "echo \"$2\" > '" + (root / "privileged-program").string()
                                                    + "'\nexec /bin/sh -c \"$3\"");
    }

    MoveToApplicationsMover makeMover()
    {
        RelocationEnvironment environment{runner, translocation};
        environment.volumesURL = root / "Volumes";
        environment.temporaryDirectory = root.path();
        environment.tools = tools;
        // The current uid and gid, so the chown in the privileged script changes nothing and
        // cannot fail.
        return {{system, home / "Applications", home}, environment, UserIdentity{::getuid(), ::getgid()}, workspace,
                [] {}, &executor};
    }

    TemporaryDirectory root;
    fs::path system = root / "Applications";
    fs::path home = root / "home";
    fs::path source = root / "Downloads" / "Orvane.app";
    MoveToApplicationsTools tools;
    async::ManualExecutor executor;
    platform::PosixProcessRunner runner;
    FakeTranslocationLookup translocation;
    FakeWorkspace workspace;
};

TEST_F(MoverRealRun, InstallsTheNewCopyAndTrashesTheOldOne)
{
    fixtures::writeBundle(source, identifier, PropertyValue("3"), "Orvane");
    // Installed version 2 is older than the download's 3, so it is replaced.
    fixtures::writeBundle(system / "Orvane.app", identifier, PropertyValue("2"));

    const MoveResult result = fixtures::runNow(executor, makeMover().move(source));

    EXPECT_EQ(result, (MoveResult{system / "Orvane.app", {source, std::nullopt}}));
    EXPECT_NE(fixtures::readFile(system / "Orvane.app" / "Contents" / "Info.plist").find("<string>3</string>"),
              std::string::npos);
    // Exactly one entry in the system folder and one in the trash: the temporary copy was renamed
    // into place, and the old bundle was moved away rather than deleted.
    EXPECT_EQ(std::distance(fs::directory_iterator(system), fs::directory_iterator()), 1) << "no staging folder";
    EXPECT_EQ(std::distance(fs::directory_iterator(home / ".Trash"), fs::directory_iterator()), 1);
    EXPECT_FALSE(fs::exists(root / "privileged-program"));
    // The source stays in place; trashing it is left to the cleanup request.
    EXPECT_TRUE(fs::exists(source));
}

TEST_F(MoverRealRun, RunsTheScriptAgainWithAdministratorRightsWhenTheUsersCopyFails)
{
    fixtures::writeBundle(source, identifier, PropertyValue("3"), "Orvane");
    // The marker makes the user's copy fail once, as a folder without write access would.
    fixtures::writeFile(root / "fail-once", "");

    const MoveResult result = fixtures::runNow(executor, makeMover().move(source));

    EXPECT_EQ(result.targetURL, system / "Orvane.app");
    EXPECT_TRUE(fs::exists(system / "Orvane.app" / "Contents" / "MacOS" / "Orvane"));
    // The privileged runner was handed privilegedRunProgram, followed by the newline that echo
    // adds.
    EXPECT_EQ(fixtures::readFile(root / "privileged-program"), std::string(privilegedRunProgram) + "\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(system), fs::directory_iterator()), 1);
    // No entry with the orv-move- prefix may remain in the temporary directory after the failed
    // first attempt.
    for (const auto& entry : fs::directory_iterator(root.path()))
        EXPECT_FALSE(entry.path().filename().string().starts_with("orv-move-")) << "temporary output left behind";
}

TEST_F(MoverRealRun, RunsOnAThreadOfItsOwnByDefault)
{
    fixtures::writeBundle(source, identifier, PropertyValue("3"), "Orvane");
    RelocationEnvironment environment{runner, translocation};
    environment.volumesURL = root / "Volumes";
    environment.temporaryDirectory = root.path();
    environment.tools = tools;
    // No executor is passed, so the work runs on the mover's own thread, and the test waits on the
    // handle with runUntil instead of running until idle.
    const MoveToApplicationsMover mover({system, home / "Applications", home}, environment,
                                        UserIdentity{::getuid(), ::getgid()}, workspace, [] {});

    auto handle = async::spawn(executor, mover.move(source));
    ASSERT_TRUE(executor.runUntil([&] { return handle.isDone(); }));
    EXPECT_EQ(handle.get().targetURL, system / "Orvane.app");
}

} // namespace
} // namespace orvane::relocation
