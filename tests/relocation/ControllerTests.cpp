/*
 * Tests for MoveToApplicationsController, all driven by a ManualExecutor, so queued work runs only
 * on runUntilIdle and time passes only on advance. The fixture builds a source bundle in Downloads
 * and another running instance (pid 200) that quits 150ms after being asked. The workspace's
 * launch yields a new instance (pid 400) at the system Applications copy. A move that succeeds
 * ends the other instance, waits for it, runs the copy through /bin/sh, opens the copy and ends
 * this process.
 */
#include "relocation/MoveToApplicationsController.h"

#include "relocation/MoveToApplicationsFailure.h"
#include "RelocationFixtures.h"
#include "support/FakeProcessRunner.h"
#include "support/FakeTranslocationLookup.h"
#include "support/FakeWorkspace.h"
#include "support/KeyStringTables.h"
#include "support/TemporaryDirectory.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>

namespace orvane::relocation {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using base::PropertyValue;
using testing::FakeProcessRunner;
using testing::FakeRunningApplication;
using testing::FakeTranslocationLookup;
using testing::FakeWorkspace;
using testing::KeyStringTables;
using testing::TemporaryDirectory;

// Shared by the source bundle, the other instance and the launched copy, so the controller treats
// them all as the same application.
constexpr const char* identifier = "app.orvane.Orvane";

class ControllerTest : public ::testing::Test {
protected:
    ControllerTest()
    {
        fixtures::writeBundle(source, identifier, PropertyValue("3"), "Orvane");
        fs::create_directories(temporary);
        // Records, at the moment the copy script runs, whether the other instance had already
        // ended; this is how the order of the two is checked.
        runner.handler = [this](const FakeProcessRunner::Run& run, std::FILE*, std::FILE*) {
            if (run.executable == "/bin/sh") otherInstanceEndedBeforeCopy = other->isTerminated();
            return 0;
        };
        // 150ms falls inside the 200ms that the first test advances, so the other instance has
        // quit by the time the copy is due.
        other->quitsAfterTerminate = 150ms;
        workspace.applications = {other};
        workspace.launchedApplication =
            std::make_shared<FakeRunningApplication>(executor, 400, identifier, system / "Orvane.app");
    }

    // Builds a fresh environment and mover on every call, so tests can change the fixture fields
    // first. The candidate folders are given in the order system, home Applications, home. The
    // subscription is kept in the fixture, so every isMoving change is recorded for the test's
    // whole life.
    std::shared_ptr<MoveToApplicationsController> makeController(
        std::optional<std::string> mainBundleIdentifier = std::string(identifier))
    {
        RelocationEnvironment environment{runner, translocation};
        environment.volumesURL = volumes;
        environment.temporaryDirectory = temporary;
        MoveToApplicationsMover mover({system, home / "Applications", home}, environment, UserIdentity{501, 20},
                                      workspace, [this] { ++applicationTerminations; }, &executor);
        auto controller = MoveToApplicationsController::create(source, std::move(mainBundleIdentifier),
                                                               [this] { ++dismissals; }, std::move(mover), workspace,
                                                               strings, executor);
        subscriptions.push_back(controller->isMoving().observe([this](bool moving) { movingChanges.push_back(moving); }));
        return controller;
    }

    // Counts every run except /usr/bin/hdiutil, leaving only the copy script runs.
    [[nodiscard]] std::size_t scriptRuns() const
    {
        return static_cast<std::size_t>(std::count_if(runner.runs.begin(), runner.runs.end(), [](const auto& run) {
            return run.executable != "/usr/bin/hdiutil";
        }));
    }

    TemporaryDirectory root;
    fs::path system = root / "Applications";
    fs::path home = root / "home";
    fs::path volumes = root / "Volumes";
    fs::path temporary = root / "tmp";
    fs::path source = root / "Downloads" / "Orvane.app";

    async::ManualExecutor executor;
    FakeProcessRunner runner;
    FakeTranslocationLookup translocation;
    FakeWorkspace workspace;
    KeyStringTables strings = KeyStringTables::prefixed("text of ");
    std::shared_ptr<FakeRunningApplication> other = std::make_shared<FakeRunningApplication>(executor, 200, identifier);
    bool otherInstanceEndedBeforeCopy = false;
    int applicationTerminations = 0;
    int dismissals = 0;
    std::vector<bool> movingChanges;
    std::vector<async::Subscription> subscriptions;
};

// startMove sets isMoving at once. After runUntilIdle the terminate request has gone out but the
// copy has not run. Advancing 200ms passes the 150ms quit delay, so the copy runs once, the system
// copy is opened and this process is ended once.
TEST_F(ControllerTest, AnAcceptedMoveEndsTheOtherInstanceCopiesAndRelaunches)
{
    const auto controller = makeController();
    controller->startMove();
    EXPECT_TRUE(controller->isMoving().get());
    executor.runUntilIdle();
    EXPECT_EQ(other->terminateRequests, 1);
    EXPECT_EQ(scriptRuns(), 0U) << "the copy waits for the other instance";

    executor.advance(200ms);
    EXPECT_TRUE(otherInstanceEndedBeforeCopy);
    EXPECT_EQ(scriptRuns(), 1U);
    ASSERT_EQ(workspace.openRequests.size(), 1U);
    EXPECT_EQ(workspace.openRequests[0].applicationURL, system / "Orvane.app");
    EXPECT_EQ(applicationTerminations, 1);
    EXPECT_TRUE(controller->isMoving().get()) << "the prompt shows progress until the process quits";
    EXPECT_EQ(controller->failureMessage().get(), std::nullopt);
}

// Extra presses, including one while still moving after launch, add no second terminate, copy or
// launch. isMoving reports true exactly once and never goes back to false.
TEST_F(ControllerTest, PressingMoveTwiceStartsOneMove)
{
    const auto controller = makeController();
    controller->startMove();
    controller->startMove();
    executor.advance(1s);
    controller->startMove(); // still "moving": the process is about to quit
    executor.advance(1s);
    EXPECT_EQ(other->terminateRequests, 1);
    EXPECT_EQ(scriptRuns(), 1U);
    EXPECT_EQ(workspace.openRequests.size(), 1U);
    EXPECT_EQ(movingChanges, std::vector<bool>{true});
}

// Both declines before the failure are dropped. Once the launch fails and isMoving is false, a
// single decline dismisses once.
TEST_F(ControllerTest, DecliningIsIgnoredWhileAMoveRuns)
{
    const auto controller = makeController();
    controller->startMove();
    controller->dontMove();
    executor.runUntilIdle();
    controller->dontMove();
    EXPECT_EQ(dismissals, 0);

    workspace.launchError = std::make_error_code(std::errc::permission_denied);
    workspace.launchedApplication = nullptr;
    executor.advance(1s);
    ASSERT_FALSE(controller->isMoving().get());
    controller->dontMove();
    EXPECT_EQ(dismissals, 1);
}

// Each case produces its own message and none ends this process. applicationTerminations is never
// reset between cases, so the final expectation shows that no case terminated. The 5s advance
// outlasts the quit delays, so every case reaches its outcome.
TEST_F(ControllerTest, EachFailureShowsItsMessage)
{
    struct Case {
        const char* what;
        std::function<void()> arrange;
        const char* message;
    };
    const Case cases[] = {
        {"another instance does not quit",
         [&] {
             other->quitsAfterTerminate = std::nullopt;
             other->quitsAfterForceTerminate = std::nullopt;
         },
         "text of moveToApplications.error.copy"},
        {"the name is taken", [&] { fixtures::writeFile(system / "Orvane.app", "unrelated"); },
         "text of moveToApplications.error.conflict"},
        {"every copy fails", [&] { runner.handler = [](const auto&, std::FILE*, std::FILE*) { return 1; }; },
         "text of moveToApplications.error.copy"},
        {"the new copy does not start", [&] { workspace.launchedApplication = nullptr; },
         "text of moveToApplications.error.launch"},
        {"the source is no bundle", [&] { fs::remove_all(source); }, "text of moveToApplications.error.copy"},
    };
    // The cases share one fixture, so each iteration rebuilds the target folder, the source, the
    // other instance, the launched copy and the runner handler before applying its own change.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(system);
        fixtures::writeBundle(source, identifier, PropertyValue("3"), "Orvane");
        other = std::make_shared<FakeRunningApplication>(executor, 200, identifier);
        workspace.applications = {other};
        workspace.launchedApplication =
            std::make_shared<FakeRunningApplication>(executor, 400, identifier, system / "Orvane.app");
        // Drops the handler from the constructor or from a previous case, so each case starts from
        // the same runner behaviour.
        runner.handler = nullptr;
        c.arrange();

        const auto controller = makeController();
        controller->startMove();
        executor.advance(5s);
        EXPECT_FALSE(controller->isMoving().get());
        EXPECT_EQ(controller->failureMessage().get(), c.message);
        EXPECT_EQ(applicationTerminations, 0);
    }
}

// A second attempt clears the old message before it starts. The observer sees exactly one nullopt
// during startMove, and isMoving goes true, false, then true again.
TEST_F(ControllerTest, MovingAgainClearsTheMessageFirst)
{
    workspace.launchedApplication = nullptr;
    const auto controller = makeController();
    controller->startMove();
    executor.advance(1s);
    ASSERT_EQ(controller->failureMessage().get(), "text of moveToApplications.error.launch");

    std::vector<std::optional<std::string>> messages;
    const auto subscription = controller->failureMessage().observe(
        [&](const std::optional<std::string>& message) { messages.push_back(message); });
    workspace.launchedApplication =
        std::make_shared<FakeRunningApplication>(executor, 400, identifier, system / "Orvane.app");
    controller->startMove();
    EXPECT_EQ(messages, std::vector<std::optional<std::string>>{std::nullopt}) << "cleared before the new attempt";
    EXPECT_TRUE(controller->isMoving().get());
    executor.advance(1s);
    EXPECT_EQ(applicationTerminations, 1);
    EXPECT_EQ(movingChanges, (std::vector<bool>{true, false, true}));
}

// Without an identifier the controller asks no instance to quit, and the move still completes,
// ending this process once.
TEST_F(ControllerTest, WithoutABundleIdentifierNoInstanceIsEnded)
{
    const auto controller = makeController(std::nullopt);
    controller->startMove();
    executor.advance(1s);
    EXPECT_EQ(other->terminateRequests, 0);
    EXPECT_EQ(applicationTerminations, 1);
}

// The controller is released before the executor runs any queued work. No terminate request is
// sent, no process is run and nothing is opened.
TEST_F(ControllerTest, AMoveStartedByAControllerThatIsGoneDoesNothing)
{
    auto controller = makeController();
    controller->startMove();
    controller.reset();
    executor.advance(5s);
    EXPECT_EQ(other->terminateRequests, 0);
    EXPECT_TRUE(runner.runs.empty());
    EXPECT_TRUE(workspace.openRequests.empty());
}

// A regular source is revealed as it is. A translocated source maps through the lookup to its
// original, whose volume folder is shown. A source anywhere under the volumes folder shows that
// volume's root.
TEST_F(ControllerTest, OpenInFinderShowsTheOriginalLocationOrItsVolume)
{
    const fs::path translocated = root / "T" / "AppTranslocation" / "8E1C" / "d" / "Orvane.app";
    translocation.originals[translocated] = volumes / "Orvane" / "Orvane.app";
    struct Case {
        fs::path sourceURL;
        fs::path shown;
    };
    const Case cases[] = {
        {source, source},
        {translocated, volumes / "Orvane"},
        {volumes / "USB" / "Apps" / "Orvane.app", volumes / "USB"},
    };
    for (const auto& c : cases) {
        // makeController reads source, so it is reassigned before each controller is built.
        source = c.sourceURL;
        makeController()->openInFinder();
        ASSERT_FALSE(workspace.revealedSelections.empty());
        EXPECT_EQ(workspace.revealedSelections.back(), std::vector<fs::path>{c.shown}) << c.sourceURL;
    }
}

// Only launchFailed and conflictingApplication get their own keys. Every other failure code, any
// other system_error and any non-system exception fall back to the copy message.
TEST(MoveToApplicationsControllerFailureKey, ChoosesByFailure)
{
    using Controller = MoveToApplicationsController;
    const auto failure = [](MoveToApplicationsFailure f) { return std::make_exception_ptr(std::system_error(f)); };
    EXPECT_EQ(Controller::failureKey(failure(MoveToApplicationsFailure::launchFailed)), "moveToApplications.error.launch");
    EXPECT_EQ(Controller::failureKey(failure(MoveToApplicationsFailure::conflictingApplication)),
              "moveToApplications.error.conflict");
    EXPECT_EQ(Controller::failureKey(failure(MoveToApplicationsFailure::copyFailed)), "moveToApplications.error.copy");
    EXPECT_EQ(Controller::failureKey(failure(MoveToApplicationsFailure::invalidSource)), "moveToApplications.error.copy");
    EXPECT_EQ(Controller::failureKey(std::make_exception_ptr(std::runtime_error("other"))),
              "moveToApplications.error.copy");
    EXPECT_EQ(Controller::failureKey(std::make_exception_ptr(std::system_error(std::make_error_code(std::errc::io_error)))),
              "moveToApplications.error.copy");
}

// Reads ORVANE_SOURCE_DIR and parses resources/strings/en.json and ja.json. Each prompt key must
// be present and non-empty in both languages.
TEST(MoveToApplicationsStrings, EveryKeyOfThePromptHasATextInEachLanguage)
{
    const char* sourceDirectory = std::getenv("ORVANE_SOURCE_DIR");
    ASSERT_NE(sourceDirectory, nullptr);
    const char* keys[] = {"moveToApplications.title",           "moveToApplications.message",
                          "moveToApplications.dontMove",        "moveToApplications.move",
                          "moveToApplications.moving",          "moveToApplications.openInFinder",
                          "moveToApplications.error.copy",      "moveToApplications.error.conflict",
                          "moveToApplications.error.launch"};
    for (const char* language : {"en", "ja"}) {
        const auto file = fs::path(sourceDirectory) / "resources" / "strings" / (std::string(language) + ".json");
        const auto table = nlohmann::json::parse(fixtures::readFile(file));
        for (const char* key : keys) {
            ASSERT_TRUE(table.contains(key)) << language << ": " << key;
            EXPECT_FALSE(table[key].get<std::string>().empty()) << language << ": " << key;
        }
    }
}

} // namespace
} // namespace orvane::relocation
