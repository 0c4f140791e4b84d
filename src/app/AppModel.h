#pragma once

#include "app/AppPlatform.h"
#include "app/DirectTypingInsertionState.h"
#include "app/OnboardingFlowModel.h"
#include "app/OneTimeNotices.h"
#include "app/PermissionController.h"
#include "app/StartAtLoginSetting.h"
#include "async/Published.h"
#include "async/Spawn.h"
#include "filler/FillerRemovalSettingsStore.h"
#include "history/InputHistoryStore.h"
#include "hotkey/GlobalHotkeyMonitor.h"
#include "hotkey/InputShortcut.h"
#include "hotkey/ShortcutCaptureController.h"
#include "pipeline/InputTiming.h"
#include "pipeline/VoiceInputController.h"
#include "platform/Window.h"
#include "relocation/MoveToApplicationsController.h"
#include "speech/InputAudioDeviceStore.h"
#include "speech/SpeechEngine.h"
#include "speech/SpeechModelStatus.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <set>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::app {

// The one long-lived object of the program: it creates and wires every service from the
// platform's ports, turns the global shortcut into dictations, and keeps a few pieces of state in
// step: the permissions, the speech model's status, the shortcut, and the direct typing of the
// onboarding try-out. It also owns the windows and runs the launch flow: which window opens at
// start, the onboarding's completion, a reopen request, and the cleanup after a move.
//
// Everything runs on the main thread (the platform's main executor): every operation below, the
// published values' notifications, the hotkey handlers' work, the window observers, and the tasks
// the model starts (model-status queries, the model installation, the accessibility watch, the
// post-move cleanup). Tasks, handlers and observers hold the model weakly and do nothing once it
// is gone. The model lives in a std::shared_ptr for that reason; `create` builds it.
class AppModel : public std::enable_shared_from_this<AppModel> {
    // Only `create` constructs, so that handlers and tasks can hold the model weakly.
    struct PrivateTag {
        explicit PrivateTag() = default;
    };

public:
    // The interval of the accessibility watch (which runs only where the trust can change): a
    // trust granted in the system settings reaches the hotkey monitor within this time.
    static constexpr std::chrono::seconds accessibilityWatchInterval{2};
    // The user-defaults key that records a finished onboarding (a boolean; absent reads false).
    static constexpr std::string_view onboardingCompletedDefaultsKey = "onboarding.completed";
    // What displayName and versionString give when the packaging records nothing.
    static constexpr std::string_view fallbackDisplayName = "Orvane";
    static constexpr std::string_view fallbackVersionString = "0.1.0";

    // Creates every service, starts the hotkey monitor with the stored shortcut, asks for the
    // speech model's status and starts the accessibility watch where the platform's trust can
    // change. Throws std::invalid_argument
    // when a service of `platform` (other than the relocation) is missing.
    [[nodiscard]] static std::shared_ptr<AppModel> create(AppPlatform platform);
    AppModel(PrivateTag, AppPlatform platform);
    // Stops the accessibility watch and a post-move cleanup that is still waiting; a running
    // dictation is abandoned with its controller.
    ~AppModel();
    AppModel(const AppModel&) = delete;
    AppModel& operator=(const AppModel&) = delete;

    // --- Published state -------------------------------------------------------------------

    // The global shortcut. Setting it stores it under "input.shortcut" and restarts the hotkey
    // monitor, so the new shortcut works at once and the old one no longer does.
    [[nodiscard]] const hotkey::InputShortcut& shortcut() const noexcept { return shortcut_.get(); }
    void setShortcut(hotkey::InputShortcut shortcut);
    [[nodiscard]] async::Subscription observeShortcut(async::Published<hotkey::InputShortcut>::Observer observer);

    // The input timing the settings show. Setting it stores it under "settings.inputTiming"; the
    // next dictation reads the stored value.
    [[nodiscard]] pipeline::InputTiming inputTiming() const noexcept { return inputTiming_.get(); }
    void setInputTiming(pipeline::InputTiming timing);
    [[nodiscard]] async::Subscription observeInputTiming(async::Published<pipeline::InputTiming>::Observer observer);

    // The speech model's status, `supported` until the first query answers.
    [[nodiscard]] speech::SpeechModelStatus speechModelStatus() const noexcept { return speechModelStatus_.get(); }
    [[nodiscard]] async::Subscription observeSpeechModelStatus(
        async::Published<speech::SpeechModelStatus>::Observer observer);

    // What the last check of the speech server found; nothing before the first answer, and
    // always nothing without a speech server setup.
    [[nodiscard]] std::optional<platform::SpeechServerStatus> speechServerStatus() const noexcept
    {
        return speechServerStatus_.get();
    }
    [[nodiscard]] async::Subscription observeSpeechServerStatus(
        async::Published<std::optional<platform::SpeechServerStatus>>::Observer observer);

    // An installation of the speech model is running.
    [[nodiscard]] bool isSpeechModelBusy() const noexcept { return isSpeechModelBusy_.get(); }
    [[nodiscard]] async::Subscription observeIsSpeechModelBusy(async::Published<bool>::Observer observer);

    // --- Services (owned by the model, for the views) --------------------------------------

    [[nodiscard]] PermissionController& permissions() noexcept { return *permissions_; }
    [[nodiscard]] StartAtLoginSetting& startAtLogin() noexcept { return *startAtLogin_; }
    [[nodiscard]] hotkey::ShortcutCaptureController& shortcutCapture() noexcept { return *shortcutCapture_; }
    // Starts recording a new shortcut, stored with `setShortcut` once captured, or stops the
    // recording in progress.
    void toggleShortcutCapture();
    [[nodiscard]] filler::FillerRemovalSettingsStore& fillerRemovalSettings() noexcept { return *fillerRemovalSettings_; }
    [[nodiscard]] history::InputHistoryStore& inputHistory() noexcept { return *inputHistory_; }
    [[nodiscard]] speech::InputAudioDeviceStore& microphoneStore() noexcept { return *microphoneStore_; }
    [[nodiscard]] const DirectTypingInsertionState& directTypingInsertionState() const noexcept { return *directTyping_; }
    [[nodiscard]] pipeline::VoiceInputController& voiceInputController() noexcept { return *voiceInputController_; }
    [[nodiscard]] speech::SpeechEngine& speechEngine() noexcept { return *speechEngine_; }
    // The platform's speech server setup, null where the recogniser is no server of the user's.
    [[nodiscard]] platform::SpeechServerSetup* speechServerSetup() const noexcept
    {
        return platform_.speechServerSetup.get();
    }

    // --- Shortcut, speech model, direct typing, updates ------------------------------------

    // Where a press or a release of the shortcut comes from: the hotkey monitor, which watches the
    // keyboard of the X11 desktop, or the remote control (`orvane hotkey press`, `release`), which a
    // desktop's own key binding calls where the monitor sees no keys (Wayland windows).
    enum class HotkeySource { globalShortcut, remoteControl };

    // Starts the hotkey monitor afresh with the current shortcut; while direct typing is active
    // it withholds the shortcut's key even from this application's own windows.
    void restartHotkeyMonitor();
    // The shortcut went down: starts a dictation, unless this application is active or the
    // settings window is key (the user is working in the program's own windows), which is
    // ignored during direct typing. While a press from the other source holds the recording,
    // this is the same press (one key seen by the X11 grab and by a desktop's binding alike); a
    // second press from the source that holds it acts as its release, which never came.
    void handleHotkeyPress(HotkeySource source);
    // The shortcut came up: the recording that a press of `source` holds ends, and the dictation
    // finishes by itself. Once a release of either source has ended it, the other's changes
    // nothing.
    void handleHotkeyRelease(HotkeySource source);
    // Asks the speech engine for the model's status, and checks the speech server where there is
    // one, and publishes the answers.
    void refreshSpeechModelStatus();
    // Downloads and installs the speech model, showing `downloading` meanwhile; ignored while an
    // installation runs. A failure is not reported: the status is asked afresh either way.
    void installSpeechModel();
    // Re-evaluates the try-out mode: direct typing is active exactly while the onboarding window
    // is key on its try-out step. A shortcut capture is stopped unless the onboarding shows its
    // shortcut step; a dictation into the try-out field is cancelled when the mode ends.
    void updateDirectTypingState();
    // Starts the software updater once.
    void startUpdaterIfNeeded();
    // The platform has a software updater, so the menus offer the update item.
    [[nodiscard]] bool canCheckForUpdates() const;
    // The menu's update item: starts the updater if needed, then asks for a check.
    void checkForUpdates();
    // The packaging's display name, else "Orvane".
    [[nodiscard]] std::string displayName() const;
    // The packaging's version, else "0.1.0".
    [[nodiscard]] std::string versionString() const;

    // --- Launch flow and windows -----------------------------------------------------------

    // Once, when launching has finished: starts the updater, then either offers the move into an
    // Applications folder, or runs a requested post-move cleanup and shows the onboarding unless
    // both permissions are granted and the onboarding was completed. Then, as a job of its own,
    // the platform's startup notices that were never shown before come up, each in its window.
    void runInitialLaunchFlow();
    // The user opened the running application again: the settings once the onboarding was
    // completed, the onboarding otherwise.
    void handleReopen();
    // Shows the onboarding window, creating it (with its flow state and the try-out insertion)
    // the first time. `manual` (from the menu) starts the wizard again at its first step with an
    // empty try-out field. Refreshes the permissions, and asks for the microphone list and the
    // model status, which follow when the system has answered.
    void showOnboardingWindow(bool manual);
    // Shows the settings window, creating it the first time; refreshes the permissions, the
    // start-at-login switch and the model status. The switch is read again whenever the window
    // becomes key, since the user may have changed the record elsewhere meanwhile.
    void showSettingsWindow();
    void showAboutWindow();
    // Shows the move prompt, creating it and its controller the first time. Does nothing where
    // relocation does not apply.
    void showMoveToApplicationsWindow();
    // The onboarding's end: its finish button (`windowClosed` false: "onboarding.completed" is
    // stored and the window closed) or its window closing (`windowClosed` true: nothing is
    // stored, so the onboarding comes back at the next launch). Runs once per showing. Stops a
    // shortcut capture, ends direct typing (cancelling its dictation) and starts the updater.
    void completeOnboarding(bool windowClosed);

    // "onboarding.completed" is stored as true.
    [[nodiscard]] bool isOnboardingCompleted() const;

    // The windows, each absent until first shown and then kept; the onboarding's flow state
    // exists as long as its window; the move prompt's controller while its window is kept.
    [[nodiscard]] platform::Window* aboutWindow() const noexcept { return aboutWindow_.get(); }
    [[nodiscard]] platform::Window* settingsWindow() const noexcept { return settingsWindow_.get(); }
    [[nodiscard]] platform::Window* onboardingWindow() const noexcept { return onboardingWindow_.get(); }
    [[nodiscard]] OnboardingFlowModel* onboardingFlow() const noexcept { return onboardingFlow_.get(); }
    [[nodiscard]] platform::Window* moveToApplicationsWindow() const noexcept { return moveToApplicationsWindow_.get(); }
    // The notices shown in this run, in order; each is kept once closed.
    [[nodiscard]] const std::vector<std::unique_ptr<platform::Window>>& noticeWindows() const noexcept
    {
        return noticeWindows_;
    }
    [[nodiscard]] relocation::MoveToApplicationsController* moveToApplicationsController() const noexcept
    {
        return moveToApplicationsController_.get();
    }

    // The launch-flow flags.
    [[nodiscard]] bool onboardingCompletionHandled() const noexcept { return onboardingCompletionHandled_; }
    [[nodiscard]] bool updaterStarted() const noexcept { return updaterStarted_; }
    [[nodiscard]] bool initialLaunchFlowStarted() const noexcept { return initialLaunchFlowStarted_; }
    [[nodiscard]] bool wasAccessibilityAuthorized() const noexcept { return wasAccessibilityAuthorized_; }

private:
    using WeakModel = std::weak_ptr<AppModel>;

    // The last construction steps, which hand out weak references to the model.
    void start();
    // The judge the user chose: the built-in one or the language model's.
    [[nodiscard]] std::shared_ptr<filler::ContextualFillerJudging> makeContextualFillerJudge() const;
    [[nodiscard]] std::shared_ptr<pipeline::VoiceInputController> makeVoiceInputController() const;
    [[nodiscard]] bool isOnboardingOnStep(OnboardingStep step) const;
    // The sources that hold the press of the recording that is running; empty when none does.
    [[nodiscard]] std::set<HotkeySource> pressHolders() const;

    // The launch flow's steps.
    void showOnboardingIfNeeded();
    void runRequestedPostMoveCleanup();
    void moveToApplicationsDismissed();
    void createOnboardingWindow();
    void showStartupNotices();

    static async::Task<void> queryModelStatus(WeakModel weakSelf, std::shared_ptr<speech::SpeechEngine> engine);
    static async::Task<void> checkSpeechServer(WeakModel weakSelf, std::shared_ptr<platform::SpeechServerSetup> setup);
    static async::Task<void> installModel(WeakModel weakSelf, std::shared_ptr<speech::SpeechEngine> engine);
    static async::Task<void> watchAccessibility(WeakModel weakSelf);
    static async::Task<void> appendTryItText(WeakModel weakSelf, async::Executor* mainExecutor, std::string text);
    static async::Task<void> appendOnMainThread(WeakModel weakSelf, std::string text);

    const AppPlatform platform_;

    async::Published<hotkey::InputShortcut> shortcut_;
    async::Published<pipeline::InputTiming> inputTiming_;
    async::Published<speech::SpeechModelStatus> speechModelStatus_{speech::SpeechModelStatus::supported};
    async::Published<bool> isSpeechModelBusy_{false};
    async::Published<std::optional<platform::SpeechServerStatus>> speechServerStatus_{std::nullopt};

    std::unique_ptr<PermissionController> permissions_;
    std::unique_ptr<StartAtLoginSetting> startAtLogin_;
    OneTimeNotices notices_;
    std::shared_ptr<hotkey::ShortcutCaptureController> shortcutCapture_;
    std::unique_ptr<filler::FillerRemovalSettingsStore> fillerRemovalSettings_;
    std::shared_ptr<history::InputHistoryStore> inputHistory_;
    std::shared_ptr<speech::InputAudioDeviceStore> microphoneStore_;
    std::shared_ptr<DirectTypingInsertionState> directTyping_;
    std::shared_ptr<hotkey::GlobalHotkeyMonitor> hotkeyMonitor_;
    std::shared_ptr<speech::SpeechEngine> speechEngine_;
    std::shared_ptr<pipeline::VoiceInputController> voiceInputController_;
    // The press that started a recording and the sources that have pressed it since; it holds
    // that recording only (the recording's generation) and only while it records.
    struct HeldPress {
        std::int64_t generation = 0;
        std::set<HotkeySource> holders;
    };
    HeldPress heldPress_;

    // Declared after the services, so that the windows and their views go first.
    std::unique_ptr<platform::Window> aboutWindow_;
    std::unique_ptr<platform::Window> settingsWindow_;
    std::vector<async::Subscription> settingsWindowObservers_;
    std::unique_ptr<OnboardingFlowModel> onboardingFlow_;
    std::unique_ptr<platform::Window> onboardingWindow_;
    std::vector<async::Subscription> onboardingWindowObservers_;
    bool onboardingCompletionHandled_ = false;
    std::shared_ptr<relocation::MoveToApplicationsController> moveToApplicationsController_;
    std::unique_ptr<platform::Window> moveToApplicationsWindow_;
    std::vector<std::unique_ptr<platform::Window>> noticeWindows_;
    bool updaterStarted_ = false;
    bool initialLaunchFlowStarted_ = false;
    bool wasAccessibilityAuthorized_ = false;

    async::TaskHandle<void> accessibilityWatch_;
    async::TaskHandle<void> postMoveCleanup_;
};

} // namespace orvane::app
