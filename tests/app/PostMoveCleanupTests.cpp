/*
 * Checks the cleanup that runs after the app has been moved, using a fake process runner, a fake
 * translocation lookup and a fake workspace, with virtual time driven by a manual executor. The
 * fixture makes the fake disk-image utility report one attached image mounted at diskImageVolume,
 * so the cleanup can tell that volume apart from other mounted volumes. Each test calls start(),
 * which spawns PostMoveCleanup::run for a request naming an optional source bundle and an optional
 * volume. The test then advances virtual time and checks which items the fake workspace recorded
 * as trashed or ejected.
 */
#include "app/PostMoveCleanup.h"

#include "async/ManualExecutor.h"
#include "async/Spawn.h"
#include "base/PropertyListCodec.h"
#include "support/FakeProcessRunner.h"
#include "support/FakeTranslocationLookup.h"
#include "support/FakeWorkspace.h"
#include "support/TemporaryDirectory.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <system_error>

namespace orvane::app {
namespace {

using namespace std::chrono_literals;
using base::PropertyValue;
using ::testing::ElementsAre;
namespace fs = std::filesystem;

// The bundle the cleanup treats as the running app, so a request whose source equals it must leave
// it in place.
const fs::path runningBundle = "/Applications/Orvane.app";
const fs::path diskImageVolume = "/Volumes/Orvane";

class PostMoveCleanupTest : public ::testing::Test {
protected:
    PostMoveCleanupTest()
    {
        // Points the environment at a per-test directory owned by the temporary member.
        environment.temporaryDirectory = temporary.path();
        // The disk-image utility lists one attached image, mounted at diskImageVolume.
        runner.handler = [](const testing::FakeProcessRunner::Run&, std::FILE* out, std::FILE*) {
            const PropertyValue entity(PropertyValue::Dictionary{{"mount-point", diskImageVolume.string()}});
            const PropertyValue image(PropertyValue::Dictionary{{"system-entities", PropertyValue::Array{entity}}});
            // The handler ignores the run it is given, so every call to the utility gets this same
            // listing and exit code 0.
            testing::FakeProcessRunner::write(
                out, base::xmlPropertyList(PropertyValue::Dictionary{{"images", PropertyValue::Array{image}}}));
            return 0;
        };
    }

    async::TaskHandle<void> start(relocation::MoveCleanupRequest request)
    {
        return async::spawn(executor, PostMoveCleanup::run(std::move(request), runningBundle, workspace, environment,
                                                           &executor));
    }

    async::ManualExecutor executor;
    testing::TemporaryDirectory temporary;
    testing::FakeProcessRunner runner;
    testing::FakeTranslocationLookup translocation;
    // The environment takes runner and translocation, which are declared above it and so are
    // constructed before it.
    relocation::RelocationEnvironment environment{runner, translocation};
    std::shared_ptr<testing::FakeWorkspace> workspace = std::make_shared<testing::FakeWorkspace>();
};

TEST_F(PostMoveCleanupTest, TrashesOnlyABundleThatIsSafeToTrash)
{
    struct Case {
        fs::path source;
        bool trashed;
    };
    // Only the copy in Downloads and the one on an ordinary external volume are trashed; the
    // running bundle itself, a translocated path and a copy inside the attached disk image are
    // kept.
    const Case cases[] = {
        {"/Users/me/Downloads/Orvane.app", true},
        {runningBundle, false},
        {"/private/var/folders/xy/T/AppTranslocation/ABC/d/Orvane.app", false},
        {diskImageVolume / "Orvane.app", false},
        {"/Volumes/USB Stick/Orvane.app", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        workspace->trashedItems.clear();
        const auto cleanup = start({c.source, std::nullopt});
        // With no volume to eject, advancing by startDelay alone must be enough for the cleanup to
        // finish.
        executor.advance(PostMoveCleanup::startDelay);
        EXPECT_TRUE(cleanup.isDone());
        EXPECT_EQ(workspace->trashedItems, c.trashed ? std::vector<fs::path>{c.source} : std::vector<fs::path>{});
    }
}

TEST_F(PostMoveCleanupTest, TriesToEjectThreeTimesASecondApartAndThenGivesUp)
{
    const auto busy = std::make_error_code(std::errc::device_or_resource_busy);
    // Four busy results are queued but only three get used, which the final check confirms.
    workspace->ejectResults = {busy, busy, busy, busy};
    const auto cleanup = start({std::nullopt, diskImageVolume});

    // The first eject comes 700ms after start: at 699ms nothing has happened, and 1ms later there
    // is one attempt.
    executor.advance(699ms);
    EXPECT_TRUE(workspace->ejectedVolumes.empty());
    executor.advance(1ms);
    EXPECT_EQ(workspace->ejectedVolumes.size(), 1U);
    executor.advance(999ms);
    EXPECT_EQ(workspace->ejectedVolumes.size(), 1U);
    executor.advance(1ms);
    EXPECT_EQ(workspace->ejectedVolumes.size(), 2U);
    executor.advance(1s);
    EXPECT_EQ(workspace->ejectedVolumes.size(), 3U);
    // The wait follows the last failed attempt too; then the cleanup ends without a fourth.
    EXPECT_FALSE(cleanup.isDone());
    executor.advance(1s);
    EXPECT_TRUE(cleanup.isDone());
    EXPECT_NO_THROW(cleanup.get());
    // Ten more seconds show that no fourth attempt is ever made.
    executor.advance(10s);
    EXPECT_THAT(workspace->ejectedVolumes, ElementsAre(diskImageVolume, diskImageVolume, diskImageVolume));
}

TEST_F(PostMoveCleanupTest, StopsEjectingOnceItWorksAndEjectsOnlyAttachedDiskImages)
{
    // Only the first attempt fails, so the second eject ends the retries: two attempts, not three.
    workspace->ejectResults = {std::make_error_code(std::errc::device_or_resource_busy)};
    const auto cleanup = start({"/Users/me/Downloads/Orvane.app", diskImageVolume});
    executor.advance(10s);
    EXPECT_TRUE(cleanup.isDone());
    EXPECT_THAT(workspace->trashedItems, ElementsAre("/Users/me/Downloads/Orvane.app"));
    EXPECT_THAT(workspace->ejectedVolumes, ElementsAre(diskImageVolume, diskImageVolume));

    workspace->ejectedVolumes.clear();
    (void)start({std::nullopt, "/Volumes/USB Stick"});
    executor.advance(10s);
    EXPECT_TRUE(workspace->ejectedVolumes.empty());
}

} // namespace
} // namespace orvane::app
