/*
 * Tests two steps of MoveToApplicationsMover: ending other running instances with the same bundle
 * identifier, and relaunching from the new location. A ManualExecutor drives time, so waits finish
 * only when a test advances it. FakeRunningApplication entries registered with FakeWorkspace quit
 * after their configured delays. The termination callback only counts calls instead of ending the
 * process. Relaunch tests read the workspace's recorded open requests and control its answer
 * through launchedApplication, launchError and holdOpenAnswers.
 */
#include "relocation/MoveToApplicationsMover.h"

#include "RelocationFixtures.h"
#include "relocation/MoveToApplicationsFailure.h"
#include "support/FakeProcessRunner.h"
#include "support/FakeTranslocationLookup.h"
#include "support/FakeWorkspace.h"
#include "support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <thread>

namespace orvane::relocation {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::FakeProcessRunner;
using testing::FakeRunningApplication;
using testing::FakeTranslocationLookup;
using testing::FakeWorkspace;
using testing::TemporaryDirectory;

constexpr const char* identifier = "app.orvane.Orvane";

class MoverInstancesTest : public ::testing::Test {
protected:
    // Registers an application in the workspace. By default it carries the tested identifier and
    // no bundle location, and it uses the shared executor for its quit delays.
    std::shared_ptr<FakeRunningApplication> addApplication(platform::ProcessIdentifier processIdentifier,
                                                           std::string bundleIdentifier = identifier,
                                                           std::optional<fs::path> bundleURL = std::nullopt)
    {
        auto application = std::make_shared<FakeRunningApplication>(executor, processIdentifier,
                                                                     std::move(bundleIdentifier), std::move(bundleURL));
        workspace.applications.push_back(application);
        return application;
    }

    async::ManualExecutor executor;
    FakeProcessRunner runner;
    FakeTranslocationLookup translocation;
    FakeWorkspace workspace;
    int applicationTerminations = 0;
    // Folders for home /Users/me, user and group 501:20, and the manual executor for every wait.
    MoveToApplicationsMover mover{MoveToApplicationsFolders::forHome("/Users/me"),
                                  RelocationEnvironment{runner, translocation},
                                  UserIdentity{501, 20},
                                  workspace,
                                  [this] { ++applicationTerminations; },
                                  &executor};
};

TEST_F(MoverInstancesTest, WithNoOtherInstanceReturnsAtOnce)
{
    // The current process shares the identifier but must be skipped.
    const auto self = addApplication(workspace.currentProcess);
    addApplication(300, "com.example.Other");
    const auto start = executor.now();
    fixtures::runNow(executor, mover.terminateOtherInstances(identifier));
    // With no instance to wait for, no time passes.
    EXPECT_EQ(executor.now(), start);
    EXPECT_EQ(self->terminateRequests, 0) << "this process is left alone";
}

TEST_F(MoverInstancesTest, WaitsInTenthsOfASecondForInstancesToQuit)
{
    const auto quick = addApplication(201);
    const auto slow = addApplication(202);
    // Instances are checked every 0.1 s. At 0.2 s the slow one, which quits at 0.25 s, is still
    // running; the check at 0.3 s finds it gone, so the whole wait is 0.3 s.
    slow->quitsAfterTerminate = 250ms;
    const auto start = executor.now();

    auto handle = async::spawn(executor, mover.terminateOtherInstances(identifier));
    // Running until idle sends both terminate requests before any time passes.
    executor.runUntilIdle();
    EXPECT_EQ(quick->terminateRequests, 1);
    EXPECT_EQ(slow->terminateRequests, 1);
    executor.advance(200ms);
    EXPECT_FALSE(handle.isDone());
    executor.advance(100ms);
    ASSERT_TRUE(handle.isDone()) << "seen at the look 0.3 s in";
    handle.get();
    EXPECT_EQ(executor.now() - start, 300ms);
    EXPECT_EQ(slow->forceTerminateRequests, 0);
}

TEST_F(MoverInstancesTest, ForcesAfterTwoSecondsThoseThatHaveNotQuit)
{
    const auto obedient = addApplication(201);
    const auto stubborn = addApplication(202);
    // nullopt means this application never quits on an ordinary request.
    stubborn->quitsAfterTerminate = std::nullopt;
    stubborn->quitsAfterForceTerminate = 50ms;

    auto handle = async::spawn(executor, mover.terminateOtherInstances(identifier));
    executor.runUntilIdle();
    const auto start = executor.now();
    // Nothing is forced at 1999 ms; the force request goes out at exactly 2 s.
    executor.advance(1999ms);
    EXPECT_EQ(stubborn->forceTerminateRequests, 0);
    executor.advance(1ms);
    EXPECT_EQ(stubborn->forceTerminateRequests, 1);
    EXPECT_EQ(*stubborn->forceTerminateRequestedAt - start, 2s);
    EXPECT_EQ(obedient->forceTerminateRequests, 0) << "only those still running are forced";
    EXPECT_FALSE(handle.isDone());
    // The forced quit takes 50 ms, so the check 0.1 s after forcing ends the wait.
    executor.advance(100ms);
    ASSERT_TRUE(handle.isDone());
    handle.get();
}

TEST_F(MoverInstancesTest, AnInstanceStillRunningOneSecondAfterTheForcedRequestFailsTheCopy)
{
    const auto hung = addApplication(201);
    hung->quitsAfterTerminate = std::nullopt;
    // This application never quits, so the deadlines decide: it is forced at 2 s and the wait
    // fails at 3 s.
    hung->quitsAfterForceTerminate = std::nullopt;

    auto handle = async::spawn(executor, mover.terminateOtherInstances(identifier));
    executor.runUntilIdle();
    executor.advance(2999ms);
    EXPECT_FALSE(handle.isDone());
    executor.advance(1ms);
    ASSERT_TRUE(handle.isDone());
    try {
        handle.get();
        FAIL() << "no error";
    } catch (const std::system_error& error) {
        // The failure reaches the caller as a system_error carrying copyFailed.
        EXPECT_EQ(error.code(), MoveToApplicationsFailure::copyFailed);
    }
    EXPECT_EQ(hung->terminateRequests, 1);
    EXPECT_EQ(hung->forceTerminateRequests, 1);
}

class RelaunchTest : public MoverInstancesTest {
protected:
    const fs::path target = "/Applications/Orvane.app";
    // The Downloads path here reappears as the new instance's cleanup argument.
    const MoveResult result{target, {fs::path("/Users/me/Downloads/Orvane.app"), std::nullopt}};
};

TEST_F(RelaunchTest, StartsANewInstanceWithTheCleanupFlagsAndQuitsThisOne)
{
    // The launched application reports the target with "./" and a trailing slash, and it is still
    // accepted as a match.
    workspace.launchedApplication = addApplication(400, identifier, fs::path("/Applications/./Orvane.app/"));

    fixtures::runNow(executor, mover.relaunch(result));

    ASSERT_EQ(workspace.openRequests.size(), 1U);
    const auto& request = workspace.openRequests[0];
    EXPECT_EQ(request.applicationURL, target);
    // The new instance opens in the background as a separate instance, with the cleanup flag and
    // source path as its arguments.
    EXPECT_FALSE(request.configuration.activates);
    EXPECT_TRUE(request.configuration.createsNewApplicationInstance);
    EXPECT_EQ(request.configuration.arguments,
              (std::vector<std::string>{"--orv-move-cleanup-trash", "/Users/me/Downloads/Orvane.app"}));
    EXPECT_EQ(applicationTerminations, 1);
}

TEST_F(RelaunchTest, WaitsForTheWorkspacesAnswer)
{
    // Holding the answers keeps the completion handler pending, so the test can answer later.
    workspace.holdOpenAnswers = true;
    auto handle = async::spawn(executor, mover.relaunch(result));
    executor.runUntilIdle();
    EXPECT_FALSE(handle.isDone());
    ASSERT_EQ(workspace.pendingOpenAnswers.size(), 1U);

    // The answer comes from another thread; the mover finishes only once the executor runs again.
    std::thread answering([&] { workspace.pendingOpenAnswers[0](addApplication(400, identifier, target), {}); });
    answering.join();
    executor.runUntilIdle();
    ASSERT_TRUE(handle.isDone());
    handle.get();
    EXPECT_EQ(applicationTerminations, 1);
}

TEST_F(RelaunchTest, AnyUnexpectedAnswerIsALaunchFailureAndThisInstanceKeepsRunning)
{
    struct Case {
        const char* what;
        std::function<void()> arrange;
    };
    const Case cases[] = {
        {"an error",
         [&] {
             workspace.launchedApplication = addApplication(400, identifier, target);
             workspace.launchError = std::make_error_code(std::errc::permission_denied);
         }},
        {"no application", [&] { workspace.launchedApplication = nullptr; }},
        {"this process",
         [&] { workspace.launchedApplication = addApplication(workspace.currentProcess, identifier, target); }},
        {"no bundle", [&] { workspace.launchedApplication = addApplication(400); }},
        {"another bundle",
         [&] {
             workspace.launchedApplication = addApplication(400, identifier, fs::path("/Users/me/Downloads/Orvane.app"));
         }},
    };
    for (const auto& c : cases) {
        // Each case starts with no error and no application, so nothing carries over from the
        // previous case.
        workspace.launchError = {};
        workspace.launchedApplication = nullptr;
        c.arrange();
        // An error, no application, this process, a bundle with no location, or a bundle at
        // another path all give launchFailed.
        EXPECT_EQ(fixtures::failureOf(executor, mover.relaunch(result)), MoveToApplicationsFailure::launchFailed) << c.what;
    }
    // None of the failed launches quit this instance.
    EXPECT_EQ(applicationTerminations, 0);
}

} // namespace
} // namespace orvane::relocation
