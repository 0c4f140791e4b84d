// The application model's construction and its own operations: the published settings, the
// shortcut's presses, the speech model, the accessibility watch, updates, starting at login and
// the packaging's name and version.
#include "AppModelTest.h"

#include "app/OnboardingStatusRefresh.h"
#include "hotkey/InputShortcutStorage.h"
#include "platform/posix/BuildApplicationInformation.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <stdexcept>

namespace orvane::app {
namespace {

using platform::MicrophoneAuthorizationStatus;
using platform::SpeechAssetStatus;
using speech::SpeechModelStatus;
using ::testing::ElementsAre;

// Option+Space, a shortcut different from the one the model otherwise reacts to (right Option, as
// the tests below press), so a test can tell whether the stored shortcut was read or assigned.
const hotkey::InputShortcut optionSpace{spaceKey, platform::ModifierFlag::option, false};

// Counts the entries of a fake's call log that equal `call`; e.g. {"status", "download", "status"}
// with "status" gives 2.
long countOf(const std::vector<std::string>& calls, const std::string& call)
{
    return std::count(calls.begin(), calls.end(), call);
}

TEST_F(AppModelTest, ConstructionReadsPermissionsStartsTheMonitorWithTheStoredShortcutAndAsksForTheModelStatus)
{
    // Written to the defaults before `create`, so the asserts below prove construction reads both
    // values synchronously from storage.
    hotkey::storeShortcut(*defaults, optionSpace);
    pipeline::storeInputTiming(*defaults, pipeline::InputTiming::streaming);
    model = AppModel::create(platform());

    // Before any task has run.
    EXPECT_EQ(model->permissions().microphone(), PermissionState::authorized);
    EXPECT_EQ(model->permissions().accessibility(), PermissionState::authorized);
    EXPECT_TRUE(model->wasAccessibilityAuthorized());
    EXPECT_EQ(model->shortcut(), optionSpace);
    EXPECT_EQ(model->inputTiming(), pipeline::InputTiming::streaming);
    // ASSERT rather than EXPECT because the next line dereferences `currentOptions()`.
    ASSERT_TRUE(taps->isTapEnabled());
    // The tap is told which key to consume, which is how the shortcut's key is kept from the
    // focused application (see the press that returns false in the next test).
    EXPECT_EQ(taps->currentOptions()->consumableKey, (platform::KeyCombination{spaceKey, platform::ModifierFlag::option}));
    EXPECT_EQ(model->speechModelStatus(), SpeechModelStatus::supported);
    EXPECT_FALSE(model->isSpeechModelBusy());
    // Construction touches neither the updater nor any window; the updater is started only on
    // first use (see the update test below).
    EXPECT_TRUE(updater->calls.empty());
    EXPECT_TRUE(windows->made.empty());

    // Runs the queued status query, which turns the synchronous `supported` into `installed`.
    executor.runUntilIdle();
    EXPECT_EQ(model->speechModelStatus(), SpeechModelStatus::installed);
    // The microphones are listed in the background; on first launch the default input becomes
    // the choice with that list.
    EXPECT_EQ(defaults->string("input.microphone.uid"), "mic-1");
    EXPECT_EQ(model->microphoneStore().devices()->size(), 1U);

    // The accessibility watch reads the permissions again every 2 seconds.
    permissions->microphoneStatus = MicrophoneAuthorizationStatus::denied;
    // One millisecond short of the beat the old value still shows, and the next millisecond
    // crosses it, which pins the interval to exactly 2 s.
    executor.advance(1999ms);
    EXPECT_EQ(model->permissions().microphone(), PermissionState::authorized);
    executor.advance(1ms);
    EXPECT_EQ(model->permissions().microphone(), PermissionState::denied);
}

TEST_F(AppModelTest, ConstructionNeedsEveryServiceButTheRelocation)
{
    auto withoutRecognizer = platform();
    withoutRecognizer.speechRecognizer = nullptr;
    // The `(void)` discards the result of `create`, which would otherwise warn as unused.
    EXPECT_THROW((void)AppModel::create(std::move(withoutRecognizer)), std::invalid_argument);
    auto withoutWindows = platform();
    withoutWindows.windows = nullptr;
    EXPECT_THROW((void)AppModel::create(std::move(withoutWindows)), std::invalid_argument);
}

TEST_F(AppModelTest, AnAssignedShortcutIsStoredAndReplacesTheOldOneAtOnce)
{
    makeModel();
    std::vector<hotkey::InputShortcut> published;
    // The subscription is held in a local so that the observer stays registered for the whole
    // test.
    const auto subscription = model->observeShortcut([&](const auto& shortcut) { published.push_back(shortcut); });

    // Assigning writes the defaults, notifies observers and re-arms the tap, all before
    // `setShortcut` returns.
    model->setShortcut(optionSpace);
    EXPECT_EQ(hotkey::loadStoredShortcut(*defaults), optionSpace);
    EXPECT_THAT(published, ElementsAre(optionSpace));

    // The replaced right Option no longer starts a dictation.
    keyboard.press(platform::KeyCode::rightOption);
    keyboard.release(platform::KeyCode::rightOption);
    executor.runUntilIdle();
    EXPECT_TRUE(engines.empty());

    // Option is held first, so Space arrives as the Option+Space combination.
    keyboard.press(platform::KeyCode::option);
    EXPECT_FALSE(keyboard.press(spaceKey)) << "the tap keeps the shortcut's key from the focused application";
    executor.runUntilIdle();
    EXPECT_EQ(engines.size(), 1U);
    EXPECT_FALSE(model->voiceInputController().isIdle());
}

TEST_F(AppModelTest, AChosenInputTimingIsStoredForTheNextDictation)
{
    makeModel();
    std::vector<pipeline::InputTiming> published;
    const auto subscription = model->observeInputTiming([&](const auto& timing) { published.push_back(timing); });
    model->setInputTiming(pipeline::InputTiming::streaming);
    EXPECT_EQ(pipeline::loadInputTiming(*defaults), pipeline::InputTiming::streaming);
    EXPECT_THAT(published, ElementsAre(pipeline::InputTiming::streaming));
}

TEST_F(AppModelTest, APressWhileTheProgramIsActiveOrItsSettingsAreKeyIsIgnored)
{
    makeModel();
    // The program itself is frontmost; with no onboarding try-out on screen a press is ignored.
    application->active = true;
    keyboard.press(platform::KeyCode::rightOption);
    keyboard.release(platform::KeyCode::rightOption);
    executor.runUntilIdle();
    EXPECT_TRUE(engines.empty());

    // The settings keep the keyboard even when the desktop reports another application active.
    model->showSettingsWindow();
    // Cleared after the settings window is shown, so only the key settings window can be what
    // still blocks the press.
    application->active = false;
    keyboard.press(platform::KeyCode::rightOption);
    keyboard.release(platform::KeyCode::rightOption);
    executor.runUntilIdle();
    EXPECT_TRUE(engines.empty());
    // An ignored press shows no overlay notice either.
    EXPECT_TRUE(overlay->calls().empty());

    // Once another application is in front the shortcut works again.
    windowSystem->activateOtherApplication();
    keyboard.press(platform::KeyCode::rightOption);
    executor.runUntilIdle();
    EXPECT_EQ(engines.size(), 1U);
}

TEST_F(AppModelTest, TheAccessibilityWatchRestartsTheMonitorOnceWhenTrustIsGranted)
{
    permissions->accessibilityTrusted = false;
    // While untrusted, tap creation fails, so the model starts with no monitor.
    taps->failsCreation = true; // no tap without the trust
    makeModel();
    EXPECT_FALSE(model->wasAccessibilityAuthorized());
    EXPECT_FALSE(taps->hasTap());
    // Two beats of the watch pass with trust still absent, and no new tap is tried.
    executor.advance(4s);
    EXPECT_EQ(taps->createdCount(), 0U);

    permissions->accessibilityTrusted = true;
    taps->failsCreation = false;
    // The first beat that sees trust restarts the monitor, creating exactly one tap.
    executor.advance(2s);
    EXPECT_TRUE(model->wasAccessibilityAuthorized());
    EXPECT_EQ(model->permissions().accessibility(), PermissionState::authorized);
    EXPECT_TRUE(taps->isTapEnabled());
    EXPECT_EQ(taps->createdCount(), 1U);

    // Five more beats with trust unchanged create nothing more: only the change from untrusted to
    // trusted restarts the monitor.
    executor.advance(10s);
    EXPECT_EQ(taps->createdCount(), 1U);

    // A trust taken away is noted, without a restart.
    permissions->accessibilityTrusted = false;
    executor.advance(2s);
    EXPECT_FALSE(model->wasAccessibilityAuthorized());
    EXPECT_EQ(taps->createdCount(), 1U);
}

TEST_F(AppModelTest, ATrustThatCannotChangeIsReadButNeverWatched)
{
    permissions->accessibilityTrusted = false;
    permissions->accessibilityTrustCanChange = false;
    makeModel();
    // An untrusted state that cannot change is reported as `notDetermined`.
    EXPECT_EQ(model->permissions().accessibility(), PermissionState::notDetermined);
    // Reads are counted after construction; a whole minute, thirty would-be beats, adds none,
    // because the watch is never scheduled.
    const int reads = permissions->accessibilityReads();
    executor.advance(1min);
    EXPECT_EQ(permissions->accessibilityReads(), reads);
}

TEST_F(AppModelTest, InstallingTheModelShowsDownloadingAndIgnoresASecondRequestWhileBusy)
{
    recognizer->statuses = {SpeechAssetStatus::supported};
    recognizer->offersInstallation = true;
    // The download waits on this gate until it is opened below, which keeps the installation busy
    // in between.
    recognizer->downloadGate.emplace();
    makeModel();
    ASSERT_EQ(model->speechModelStatus(), SpeechModelStatus::supported);
    std::vector<SpeechModelStatus> statuses;
    const auto subscription = model->observeSpeechModelStatus([&](const auto& status) { statuses.push_back(status); });

    model->installSpeechModel();
    EXPECT_TRUE(model->isSpeechModelBusy());
    // `downloading` is set synchronously, before any executor task runs.
    EXPECT_EQ(model->speechModelStatus(), SpeechModelStatus::downloading);
    executor.runUntilIdle();
    // A second request while busy starts no second download; the count below stays 1.
    model->installSpeechModel();
    executor.runUntilIdle();
    EXPECT_EQ(countOf(recognizer->calls, "download"), 1);
    EXPECT_TRUE(model->isSpeechModelBusy());

    recognizer->downloadGate->open();
    executor.runUntilIdle();
    EXPECT_EQ(countOf(recognizer->calls, "download"), 1);
    EXPECT_FALSE(model->isSpeechModelBusy());
    // Observers see only the two changes, `downloading` then `installed`, and no step back to
    // `supported`.
    EXPECT_THAT(statuses, ElementsAre(SpeechModelStatus::downloading, SpeechModelStatus::installed));
}

TEST_F(AppModelTest, AFailedInstallationIsNotReportedAndTheStatusIsReadAgain)
{
    recognizer->statuses = {SpeechAssetStatus::supported};
    recognizer->offersInstallation = true;
    // The download throws; the model swallows the error, clears busy and queries the status again,
    // which is still `supported`.
    recognizer->downloadError = std::make_exception_ptr(std::runtime_error("offline"));
    makeModel();

    model->installSpeechModel();
    executor.runUntilIdle();
    EXPECT_EQ(model->speechModelStatus(), SpeechModelStatus::supported);
    EXPECT_FALSE(model->isSpeechModelBusy());
    // No error notice is shown on the overlay for the failed installation.
    EXPECT_TRUE(overlay->calls().empty());

    recognizer->downloadError = nullptr;
    model->installSpeechModel();
    executor.runUntilIdle();
    EXPECT_EQ(model->speechModelStatus(), SpeechModelStatus::installed);
    // The failed download and the retry, so a failure leaves no block on trying again.
    EXPECT_EQ(countOf(recognizer->calls, "download"), 2);
}

TEST_F(AppModelTest, WhatTheModelStartedDoesNothingOnceItIsGone)
{
    recognizer->statuses = {SpeechAssetStatus::supported};
    recognizer->offersInstallation = true;
    recognizer->downloadGate.emplace();
    makeModel();
    std::vector<SpeechModelStatus> statuses;
    const auto subscription = model->observeSpeechModelStatus([&](const auto& status) { statuses.push_back(status); });
    model->installSpeechModel();
    executor.runUntilIdle();
    // A status query and the reaction to a press, both still queued when the model goes.
    model->refreshSpeechModelStatus();
    keyboard.press(platform::KeyCode::rightOption);
    const std::weak_ptr<AppModel> weakModel = model;
    const auto queried = countOf(recognizer->calls, "status");

    // The test held the only strong reference; the expired weak pointer shows that every pending
    // task holds the model weakly.
    model.reset();
    EXPECT_TRUE(weakModel.expired()) << "nothing the model started keeps it alive";
    // The download now completes with the model already gone.
    recognizer->downloadGate->open();
    executor.runUntilIdle();
    executor.advance(10s);
    EXPECT_TRUE(engines.empty());
    // The query already asked for runs out; the finished installation reads no status.
    EXPECT_EQ(countOf(recognizer->calls, "status"), queried + 1);
    EXPECT_THAT(statuses, ElementsAre(SpeechModelStatus::downloading));
}

// Its periodic loops hold the model weakly: the accessibility watch, which the model cancels as it
// goes, and the onboarding's refresh, which its view stops as it goes with the model's windows or
// which ends by itself at its next beat.
TEST_F(AppModelTest, TheLastOwnerLettingGoEndsTheModelAndTheLoopsItStarted)
{
    // Covers both ways the refresh can end: stopped by its view, or ending at its own beat on
    // finding the model gone.
    for (const bool viewStopsTheRefresh : {true, false}) {
        SCOPED_TRACE(viewStopsTheRefresh ? "the view stops the refresh" : "the refresh is left running");
        makeModel();
        OnboardingStatusRefresh refresh(model, main);
        refresh.start();
        // Both loops asleep, between two beats.
        executor.advance(AppModel::accessibilityWatchInterval + 1s);
        ASSERT_TRUE(refresh.isRunning());
        const std::weak_ptr<AppModel> weakModel = model;
        const int reads = permissions->accessibilityReads();
        const auto queries = countOf(recognizer->calls, "status");

        model.reset();
        EXPECT_TRUE(weakModel.expired()) << "nothing the model started keeps it alive";
        if (viewStopsTheRefresh) refresh.stop();
        // One refresh interval, enough for a refresh left running to reach its beat and end.
        executor.advance(OnboardingStatusRefresh::interval);
        EXPECT_FALSE(refresh.isRunning());
        // Ten watch intervals with no permission reads and no status queries prove that neither
        // loop touched a service after the model went.
        executor.advance(10 * AppModel::accessibilityWatchInterval);
        EXPECT_EQ(permissions->accessibilityReads(), reads);
        EXPECT_EQ(countOf(recognizer->calls, "status"), queries);
    }
}

TEST_F(AppModelTest, TheUpdateItemStartsTheUpdaterFirstAndOnlyOnce)
{
    makeModel();
    model->checkForUpdates();
    model->startUpdaterIfNeeded();
    model->checkForUpdates();
    // The first `checkForUpdates` starts the updater before checking; later calls and
    // `startUpdaterIfNeeded` find it started and do not start it again.
    EXPECT_THAT(updater->calls, ElementsAre("start", "check", "check"));
    EXPECT_TRUE(model->updaterStarted());
}

TEST_F(AppModelTest, UpdatesAreOfferedOnlyWhereThePlatformHasAnUpdater)
{
    makeModel();
    EXPECT_TRUE(model->canCheckForUpdates());
    updater->present = false;
    // The presence of an updater is read on each call, not fixed at construction, since it is
    // cleared here after `makeModel`.
    EXPECT_FALSE(model->canCheckForUpdates());
}

TEST_F(AppModelTest, StartingAtLoginIsWhatTheLoginRecordSaysWheneverTheSettingsComeUp)
{
    loginItem->enabled = true;
    makeModel();
    auto& setting = model->startAtLogin();
    EXPECT_TRUE(setting.isEnabled());
    std::vector<bool> published;
    const auto subscription = setting.observeIsEnabled([&](const bool& value) { published.push_back(value); });

    // `setEnabled` returns an error code, empty on success, so EXPECT_FALSE means the change
    // succeeded and reached the record.
    EXPECT_FALSE(setting.setEnabled(false));
    EXPECT_FALSE(loginItem->enabled);

    // A change that fails leaves the switch where the record is.
    loginItem->failure = std::make_error_code(std::errc::permission_denied);
    EXPECT_EQ(setting.setEnabled(true), std::errc::permission_denied);
    // The switch keeps following the record (still false) rather than the requested value.
    EXPECT_FALSE(setting.isEnabled());
    loginItem->failure = {};

    // Records changed elsewhere show when the settings come up and whenever they take the keyboard.
    loginItem->enabled = true;
    // Showing the settings re-reads the record, which was changed behind the setting's back.
    model->showSettingsWindow();
    EXPECT_TRUE(setting.isEnabled());
    windowSystem->activateOtherApplication();
    loginItem->enabled = false;
    // The settings window becoming key again re-reads the record.
    windows->window("settings")->becomeKey();
    EXPECT_FALSE(setting.isEnabled());
    // Published values: false from the successful set, true when the settings came up, false when
    // they became key; the failed set published nothing because the value did not change.
    EXPECT_THAT(published, ElementsAre(false, true, false));
}

TEST_F(AppModelTest, DisplayNameAndVersionFallBackWhenThePackagingRecordsNone)
{
    makeModel();
    struct Case {
        std::optional<std::string> name;
        std::optional<std::string> version;
        std::string displayName;
        std::string versionString;
    };
    const Case cases[] = {
        {"Orvane Beta", "2.1.0", "Orvane Beta", "2.1.0"},
        {std::nullopt, "2.1.0", "Orvane", "2.1.0"},
        {"Orvane Beta", std::nullopt, "Orvane Beta", "0.1.0"},
        {std::nullopt, std::nullopt, "Orvane", "0.1.0"},
    };
    // Each case changes the fake's fields on the same model, so the name and version are read anew
    // on each call rather than cached at construction.
    for (const auto& c : cases) {
        information->name = c.name;
        information->version = c.version;
        EXPECT_EQ(model->displayName(), c.displayName);
        EXPECT_EQ(model->versionString(), c.versionString);
    }

    // A Linux build records its name and CMake's project version; an empty one counts as none.
    const platform::BuildApplicationInformation build("Orvane", "");
    // The name is passed through unchanged, while the empty version becomes `nullopt`, the case
    // whose fallback the table shows as "0.1.0".
    EXPECT_EQ(build.displayName(), "Orvane");
    EXPECT_EQ(build.versionString(), std::nullopt);
}

} // namespace
} // namespace orvane::app
