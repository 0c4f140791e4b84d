// What opens at start, the onboarding's completion, reopen requests and the windows' effects on
// the application model.
#include "AppModelTest.h"

#include "base/PropertyListCodec.h"
#include "support/FakeProcessRunner.h"
#include "support/FakeTranslocationLookup.h"

#include <gmock/gmock.h>

namespace orvane::app {
namespace {

using platform::MicrophoneAuthorizationStatus;
using platform::WindowDescription;
using ::testing::ElementsAre;

// runFromBundle fills relocation, which makeModel reads. So it must be called before makeModel, or
// the model is built with whatever relocation was set before.
class LaunchFlowTest : public AppModelTest {
protected:
    // The running bundle at `bundleURL`, started with `arguments` after the program's path.
    void runFromBundle(const std::string& bundleURL, std::vector<std::string> arguments = {})
    {
        // The program path goes first, as argv[0] would. For example, "/Applications/Orvane.app"
        // with the cleanup flag and a path gives three arguments: ".../Contents/MacOS/Orvane", the
        // flag, and the path.
        arguments.insert(arguments.begin(), bundleURL + "/Contents/MacOS/Orvane");
        relocation::RelocationEnvironment environment{runner, translocation};
        environment.temporaryDirectory = directory.path();
        // emplace replaces any earlier relocation. terminateApplication does nothing, so a
        // relaunch cannot end the test. moverExecutor points at the fixture's manual executor, so
        // delayed mover work runs only when the test advances that executor.
        relocation.emplace(AppRelocation{
            .bundleURL = bundleURL,
            .bundleIdentifier = "app.orvane.Orvane",
            .homeDirectoryURL = "/Users/me",
            .arguments = std::move(arguments),
            .environment = environment,
            .user = {},
            .terminateApplication = [] {},
            .moverExecutor = &executor,
        });
    }

    // Finishes the onboarding with the wizard's last button.
    void finishOnboarding() { windows->finishOnboarding(); }

    // runner and translocation back the relocation environment. The cleanup tests check that
    // runner.runs stays empty.
    testing::FakeProcessRunner runner;
    testing::FakeTranslocationLookup translocation;
};

TEST_F(LaunchFlowTest, ShowsTheOnboardingUnlessBothPermissionsAreGrantedAndItWasCompleted)
{
    // A completed value of std::nullopt means "onboarding.completed" is never written, as on a
    // real first launch.
    struct Case {
        const char* name;
        MicrophoneAuthorizationStatus microphone;
        bool accessibilityTrusted;
        std::optional<bool> completed;
        bool showsOnboarding;
    };
    const Case cases[] = {
        {"first launch", MicrophoneAuthorizationStatus::notDetermined, false, std::nullopt, true},
        {"completed, accessibility missing", MicrophoneAuthorizationStatus::authorized, false, true, true},
        {"completed, microphone denied", MicrophoneAuthorizationStatus::denied, true, true, true},
        {"granted, not completed", MicrophoneAuthorizationStatus::authorized, true, false, true},
        {"granted and completed", MicrophoneAuthorizationStatus::authorized, true, true, false},
    };
    // Each case rebuilds defaults, windows and updater, so write counts, made windows and updater
    // calls cannot leak from one case into the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        defaults = std::make_shared<WriteCountingDefaults>();
        if (c.completed) defaults->set("onboarding.completed", *c.completed);
        windows = std::make_shared<FakeWindowFactory>(windowSystem);
        updater = std::make_shared<testing::FakeSoftwareUpdater>();
        // The permissions at launch may differ from those at the model's construction.
        permissions->microphoneStatus = MicrophoneAuthorizationStatus::authorized;
        permissions->accessibilityTrusted = true;
        makeModel();
        // The case's permissions are set only after construction. The decision therefore has to
        // come from what runInitialLaunchFlow reads, not from the values the model saw when it was
        // built.
        permissions->microphoneStatus = c.microphone;
        permissions->accessibilityTrusted = c.accessibilityTrusted;

        model->runInitialLaunchFlow();
        // The updater is started on every launch, whether or not the onboarding appears.
        EXPECT_THAT(updater->calls, ElementsAre("start"));
        if (c.showsOnboarding) {
            ASSERT_EQ(windows->made.size(), 1U);
            EXPECT_EQ(windows->made[0].kind, "onboarding");
            EXPECT_EQ(windows->made[0].record->description,
                      (WindowDescription{"onboarding.window.title", true, true, true, 680, 560}));
            EXPECT_TRUE(windows->window("onboarding")->isVisible());
            EXPECT_TRUE(windows->window("onboarding")->isKeyWindow());
        } else {
            EXPECT_TRUE(windows->made.empty());
        }

        // Launching has finished once.
        model->runInitialLaunchFlow();
        // The second run makes no new window and does not start the updater again.
        EXPECT_EQ(windows->made.size(), c.showsOnboarding ? 1U : 0U);
        EXPECT_THAT(updater->calls, ElementsAre("start"));
    }
}

TEST_F(LaunchFlowTest, FinishingWritesTheCompletionOnceAlthoughTheWindowsClosingAlsoCompletes)
{
    makeModel();
    model->runInitialLaunchFlow();
    // Index 4 is the shortcut step. updateDirectTypingState and a running shortcut capture set up
    // the state that finishing has to clear.
    model->onboardingFlow()->setStepIndex(4);
    model->updateDirectTypingState();
    model->shortcutCapture().startCapture([](const hotkey::InputShortcut&) {});

    // Finishing closes the window, and that close also completes the onboarding. The write count
    // of 1 shows that the two paths together write the flag only once.
    finishOnboarding();
    EXPECT_TRUE(model->isOnboardingCompleted());
    EXPECT_EQ(defaults->writes("onboarding.completed"), 1);
    EXPECT_EQ(windows->record("onboarding")->closeCount, 1);
    EXPECT_FALSE(windows->record("onboarding")->isVisible);
    EXPECT_FALSE(model->shortcutCapture().isCapturing());
    EXPECT_TRUE(model->onboardingCompletionHandled());

    // Pressing the button again or closing again changes nothing.
    finishOnboarding();
    // This closes a window that is already closed, after a second finish. Neither call may write
    // again.
    windows->window("onboarding")->close();
    EXPECT_EQ(defaults->writes("onboarding.completed"), 1);
}

TEST_F(LaunchFlowTest, FinishingDuringATryOutDictationCancelsIt)
{
    makeModel();
    model->runInitialLaunchFlow();
    // Index 5 is the try-it step, where holding right Option starts a dictation that inserts into
    // the try-out text.
    model->onboardingFlow()->setStepIndex(5);
    model->updateDirectTypingState();
    recognizerWillHear("こんにちは");
    keyboard.press(platform::KeyCode::rightOption);
    executor.runUntilIdle();
    speak(1);
    // The assertion makes sure a dictation is really running before finishing, so the checks below
    // test a cancellation.
    ASSERT_FALSE(model->voiceInputController().isIdle());

    finishOnboarding();
    EXPECT_FALSE(model->directTypingInsertionState().isActive);
    EXPECT_TRUE(model->voiceInputController().isIdle());
    keyboard.release(platform::KeyCode::rightOption);
    // Releasing the key and waiting five seconds would let a live dictation deliver its text. The
    // empty try-out text shows that nothing arrived after finishing.
    executor.advance(5s);
    EXPECT_EQ(model->onboardingFlow()->tryItText(), "");
}

TEST_F(LaunchFlowTest, ClosingTheOnboardingWithoutFinishingLeavesItToComeBack)
{
    makeModel();
    model->runInitialLaunchFlow();
    windows->window("onboarding")->close();
    EXPECT_FALSE(model->isOnboardingCompleted());
    // Closing without finishing writes nothing. It still marks the completion as handled, so the
    // close is not treated as a finish.
    EXPECT_EQ(defaults->writes("onboarding.completed"), 0);
    EXPECT_TRUE(model->onboardingCompletionHandled());
    EXPECT_THAT(updater->calls, ElementsAre("start"));

    // Opened again, the same window comes back and can be finished.
    model->handleReopen();
    EXPECT_EQ(windows->count("onboarding"), 1U);
    EXPECT_EQ(windows->record("onboarding")->showCount, 2);
    EXPECT_FALSE(model->onboardingCompletionHandled());
    finishOnboarding();
    EXPECT_TRUE(model->isOnboardingCompleted());
}

TEST_F(LaunchFlowTest, AReopenAfterTheOnboardingShowsTheSettings)
{
    // With the completion stored, the launch opens no window at all.
    defaults->set("onboarding.completed", true);
    makeModel();
    model->runInitialLaunchFlow();
    EXPECT_TRUE(windows->made.empty());

    model->handleReopen();
    model->handleReopen();
    // Two reopens create the settings window once and show it twice.
    ASSERT_EQ(windows->made.size(), 1U);
    EXPECT_EQ(windows->made[0].kind, "settings");
    EXPECT_EQ(windows->made[0].record->description,
              (WindowDescription{"settings.window.title", true, true, true, 560, 760}));
    EXPECT_EQ(windows->made[0].record->showCount, 2);
}

TEST_F(LaunchFlowTest, TheOnboardingOpenedFromTheMenuStartsOverWhereTheLaunchDoesNot)
{
    makeModel();
    model->runInitialLaunchFlow();
    // A reference is kept so the test can show that the manual opening below resets this same flow
    // object rather than replacing it.
    auto& flow = *model->onboardingFlow();
    flow.setStepIndex(5);
    flow.setTryItText("テスト");
    finishOnboarding();

    // A non-manual showing after completion keeps where the wizard stood and does not complete
    // again.
    model->showOnboardingWindow(false);
    EXPECT_EQ(flow.stepIndex(), 5U);
    EXPECT_EQ(flow.tryItText(), "テスト");
    EXPECT_TRUE(model->onboardingCompletionHandled());

    // A manual showing puts the wizard back at step 0 with empty text and clears the handled flag.
    // Finishing it again writes the completion a second time, so the count is 2.
    model->showOnboardingWindow(true);
    EXPECT_EQ(model->onboardingFlow(), &flow);
    EXPECT_EQ(windows->count("onboarding"), 1U);
    EXPECT_EQ(flow.stepIndex(), 0U);
    EXPECT_EQ(flow.tryItText(), "");
    EXPECT_FALSE(model->onboardingCompletionHandled());
    finishOnboarding();
    EXPECT_EQ(defaults->writes("onboarding.completed"), 2);
}

TEST_F(LaunchFlowTest, ShowingTheOnboardingOrTheSettingsRefreshesWhatTheyShow)
{
    makeModel();
    // The count covers the recognizer's "status" calls, which each showing is expected to raise by
    // one.
    const auto statusQueries = [this] { return std::count(recognizer->calls.begin(), recognizer->calls.end(), "status"); };
    permissions->microphoneStatus = MicrophoneAuthorizationStatus::denied;
    // The device is added before any showing. The size of two seen after showing proves the device
    // list was read again.
    devices->list.push_back({8, "usb-2", std::string("USB Microphone"), 1});
    auto queried = statusQueries();

    model->showOnboardingWindow(false);
    // The permission state changes before the executor runs, so the permission refresh happens
    // synchronously inside the show call.
    EXPECT_EQ(model->permissions().microphone(), PermissionState::denied);
    executor.runUntilIdle();
    // The device list and the speech status are refreshed only after the executor has run its
    // queued work.
    EXPECT_EQ(model->microphoneStore().devices().get().size(), 2U);
    EXPECT_EQ(statusQueries(), queried + 1);

    permissions->microphoneStatus = MicrophoneAuthorizationStatus::authorized;
    queried = statusQueries();
    model->showSettingsWindow();
    EXPECT_EQ(model->permissions().microphone(), PermissionState::authorized);
    executor.runUntilIdle();
    EXPECT_EQ(statusQueries(), queried + 1);
}

TEST_F(LaunchFlowTest, TheSettingsEndACaptureWhenTheyLoseTheKeyboardOrClose)
{
    makeModel();
    model->showSettingsWindow();
    model->shortcutCapture().startCapture([](const hotkey::InputShortcut&) {});
    // Another application taking the keyboard from the settings window ends the capture.
    windowSystem->activateOtherApplication();
    EXPECT_FALSE(model->shortcutCapture().isCapturing());

    model->showSettingsWindow();
    model->shortcutCapture().startCapture([](const hotkey::InputShortcut&) {});
    windows->window("settings")->close();
    EXPECT_FALSE(model->shortcutCapture().isCapturing());
    // Closing keeps the window for reuse. Showing it again does not create a second one.
    EXPECT_EQ(windows->count("settings"), 1U);
}

TEST_F(LaunchFlowTest, TheAboutWindowIsTitledWithTheDisplayName)
{
    // With no name in the information, the title still ends in "Orvane", as the expected
    // description shows.
    information->name = std::nullopt;
    makeModel();
    model->showAboutWindow();
    model->showAboutWindow();
    ASSERT_EQ(windows->count("about"), 1U);
    EXPECT_EQ(windows->record("about")->description,
              (WindowDescription{"about.window.title Orvane", true, true, false, 360, 180}));
    EXPECT_EQ(windows->record("about")->showCount, 2);
}

TEST_F(LaunchFlowTest, OutsideTheApplicationsFoldersTheMoveIsOfferedFirstAndTheOnboardingFollowsItsDismissal)
{
    // A bundle under Downloads lies outside the Applications folders, so the launch should offer
    // the move.
    runFromBundle("/Users/me/Downloads/Orvane.app");
    makeModel();
    model->runInitialLaunchFlow();
    EXPECT_THAT(updater->calls, ElementsAre("start"));
    // Only the move window exists at this point. The onboarding is held back until the move is
    // dismissed.
    ASSERT_EQ(windows->made.size(), 1U);
    EXPECT_EQ(windows->made[0].kind, "moveToApplications");
    EXPECT_EQ(windows->made[0].record->description,
              (WindowDescription{"moveToApplications.title", false, false, false, 430, 300}));
    ASSERT_NE(model->moveToApplicationsController(), nullptr);
    EXPECT_EQ(model->moveToApplicationsController()->sourceURL(), "/Users/me/Downloads/Orvane.app");

    // The controller is dismissed from inside its own action; the model lets that return first.
    model->moveToApplicationsController()->dontMove();
    // Straight after dontMove the window is still in place. Tearing it down waits for queued work,
    // so the controller's own action can return before the controller is released.
    EXPECT_NE(model->moveToApplicationsWindow(), nullptr);
    executor.runUntilIdle();
    EXPECT_EQ(model->moveToApplicationsWindow(), nullptr);
    EXPECT_EQ(model->moveToApplicationsController(), nullptr);
    EXPECT_EQ(windows->record("moveToApplications")->closeCount, 1);
    EXPECT_TRUE(windows->record("moveToApplications")->isDestroyed);
    // The onboarding appears only once the move window is closed and destroyed.
    EXPECT_NE(windows->window("onboarding"), nullptr);
}

TEST_F(LaunchFlowTest, NoMoveIsOfferedInsideAnApplicationsFolderOrWhereRelocationDoesNotApply)
{
    // The cases cover a bundle in /Applications, a bundle inside a subfolder of the home
    // Applications folder, and an empty path, which stands for having no relocation information at
    // all.
    for (const auto* bundle : {"/Applications/Orvane.app", "/Users/me/Applications/Tools/Orvane.app", ""}) {
        SCOPED_TRACE(bundle);
        windows = std::make_shared<FakeWindowFactory>(windowSystem);
        if (*bundle) {
            runFromBundle(bundle);
        } else {
            // Resetting relocation builds the model with no relocation, so no move can be offered
            // even on request.
            relocation.reset();
        }
        makeModel();
        model->runInitialLaunchFlow();
        EXPECT_EQ(windows->count("moveToApplications"), 0U);
        EXPECT_EQ(windows->count("onboarding"), 1U);
        model->showMoveToApplicationsWindow();
        // An explicit request opens the move window whenever relocation exists, even inside an
        // Applications folder.
        EXPECT_EQ(windows->count("moveToApplications"), *bundle ? 1U : 0U);
    }
}

TEST_F(LaunchFlowTest, ACopyStartedAfterAMoveCleansUpBehindIt)
{
    // The copy is started with the cleanup flag and the old location, as it would be after a move.
    runFromBundle("/Applications/Orvane.app", {"--orv-move-cleanup-trash", "/Users/me/Downloads/Orvane.app"});
    makeModel();
    model->runInitialLaunchFlow();
    // The old copy goes to the trash exactly 700 ms after launch. At 699 ms nothing has happened,
    // and at 700 ms it is trashed.
    executor.advance(699ms);
    EXPECT_TRUE(workspace->trashedItems.empty());
    executor.advance(1ms);
    EXPECT_THAT(workspace->trashedItems, ElementsAre("/Users/me/Downloads/Orvane.app"));
    // The cleanup does not hold back the onboarding.
    EXPECT_EQ(windows->count("onboarding"), 1U);
}

TEST_F(LaunchFlowTest, AWaitingCleanupEndsWithTheModel)
{
    runFromBundle("/Applications/Orvane.app", {"--orv-move-cleanup-trash", "/Users/me/Downloads/Orvane.app"});
    makeModel();
    model->runInitialLaunchFlow();
    executor.advance(300ms);
    // Destroying the model at 300 ms, before the 700 ms deadline, cancels the pending cleanup.
    // Nothing is trashed and no process is run.
    model.reset();
    executor.advance(5s);
    EXPECT_TRUE(workspace->trashedItems.empty());
    EXPECT_TRUE(runner.runs.empty());
}

TEST_F(LaunchFlowTest, WithoutACleanupRequestNothingIsTouched)
{
    // The path given with the flag is not a bundle path, and after five seconds nothing is
    // trashed, ejected or run.
    runFromBundle("/Applications/Orvane.app", {"--orv-move-cleanup-trash", "/Users/me/Documents"});
    makeModel();
    model->runInitialLaunchFlow();
    executor.advance(5s);
    EXPECT_TRUE(workspace->trashedItems.empty());
    EXPECT_TRUE(workspace->ejectedVolumes.empty());
    EXPECT_TRUE(runner.runs.empty());
}

} // namespace
} // namespace orvane::app
