// The application model's launch flow and windows: what opens at start, the onboarding's
// completion, reopen requests, the post-move cleanup, and what showing each window does to the
// model's state.
#include "app/AppModel.h"

#include "app/OnboardingTryItInsertion.h"
#include "app/PostMoveCleanup.h"
#include "async/RunOn.h"
#include "relocation/Locations.h"
#include "relocation/MoveCleanupRequest.h"
#include "relocation/MoveToApplicationsMover.h"

#include <utility>

namespace orvane::app {

namespace {

// Builds a window description; the second field is always set to true here, and only the move
// prompt changes a field afterwards, clearing showsTitle.
platform::WindowDescription describe(std::string title, bool isClosable, bool isMiniaturizable, double width,
                                     double height)
{
    return {std::move(title), true, isClosable, isMiniaturizable, width, height};
}

} // namespace

void AppModel::runInitialLaunchFlow()
{
    // The flag makes the flow run once per model, however often the platform reports a finished
    // launch.
    if (initialLaunchFlowStarted_) return;
    initialLaunchFlowStarted_ = true;
    // After the windows of the flow, so that a notice comes up in front of them.
    platform_.mainExecutor.post([weakSelf = weak_from_this()] {
        if (const auto self = weakSelf.lock()) self->showStartupNotices();
    });
    // The updater starts before the move branch, so it runs even when the flow stops at the move
    // prompt.
    startUpdaterIfNeeded();
    if (const auto& bundle = platform_.relocation;
        bundle && relocation::shouldOfferMove(bundle->bundleURL, bundle->homeDirectoryURL)) {
        // The flow goes on when the prompt is dismissed (moveToApplicationsDismissed); an accepted
        // move relaunches the program from its new place instead.
        showMoveToApplicationsWindow();
        // Neither the cleanup nor the onboarding runs here; moveToApplicationsDismissed shows the
        // onboarding once the prompt goes away.
        return;
    }
    // The cleanup is spawned, not awaited, so the onboarding check below runs while it is still
    // going.
    runRequestedPostMoveCleanup();
    showOnboardingIfNeeded();
}

void AppModel::showOnboardingIfNeeded()
{
    // Refreshing first means a permission granted since the last read counts; for example,
    // microphone authorized but accessibility denied shows the onboarding even when it was
    // completed.
    permissions_->refresh();
    if (permissions_->microphone() == PermissionState::authorized &&
        permissions_->accessibility() == PermissionState::authorized && isOnboardingCompleted())
        return;
    showOnboardingWindow(false);
}

bool AppModel::isOnboardingCompleted() const
{
    return platform_.defaults->boolean(onboardingCompletedDefaultsKey);
}

void AppModel::runRequestedPostMoveCleanup()
{
    const auto& bundle = platform_.relocation;
    if (!bundle) return;
    // The request comes from the process arguments; an empty one means this copy was not started
    // by a move.
    auto request = relocation::parseCleanupRequest(bundle->arguments, bundle->environment.volumesURL);
    if (request.isEmpty()) return;
    // Keeping the handle lets the destructor stop a cleanup still waiting.
    postMoveCleanup_ = async::spawn(platform_.mainExecutor,
                                    PostMoveCleanup::run(std::move(request), bundle->bundleURL, platform_.workspace,
                                                         bundle->environment, &platform_.background));
}

void AppModel::handleReopen()
{
    // The permissions are refreshed before the window choice, as every window shown here reads
    // them.
    permissions_->refresh();
    if (isOnboardingCompleted())
        showSettingsWindow();
    else
        showOnboardingWindow(false);
}

void AppModel::showOnboardingWindow(bool manual)
{
    if (!onboardingWindow_) createOnboardingWindow();
    if (manual) {
        // A manual showing restarts the wizard at step 0 with an empty try-out field.
        onboardingFlow_->setStepIndex(0);
        onboardingFlow_->setTryItText("");
        // Clearing the flag lets this showing run completeOnboarding once more.
        onboardingCompletionHandled_ = false;
    } else if (!isOnboardingCompleted()) {
        // When the onboarding is stored as completed and the showing is not manual, the flag keeps
        // its value, so after an earlier completion in this run neither finishing nor closing runs
        // a second one.
        onboardingCompletionHandled_ = false;
    }
    permissions_->refresh();
    startAtLogin_->refresh();
    microphoneStore_->refreshDevices();
    refreshSpeechModelStatus();
    onboardingWindow_->show();
    // Called after show, because direct typing is active only while this window is key on its
    // try-out step.
    updateDirectTypingState();
}

void AppModel::createOnboardingWindow()
{
    const WeakModel weakSelf = weak_from_this();
    onboardingFlow_ = std::make_unique<OnboardingFlowModel>();
    // Dictated text during the try-out is routed through appendTryItText into the flow's try-out
    // field.
    directTyping_->insertionMethod = std::make_shared<OnboardingTryItInsertion>(
        [weakSelf, main = &platform_.mainExecutor](std::string text) {
            return appendTryItText(weakSelf, main, std::move(text));
        });
    // The finish action completes the onboarding and stores it (windowClosed false).
    onboardingWindow_ = platform_.windows->makeOnboardingWindow(
        describe(platform_.strings->text("onboarding.window.title"), true, true, 680, 560), *this, *onboardingFlow_,
        [weakSelf] {
            if (const auto self = weakSelf.lock()) self->completeOnboarding(false);
        });
    // Closing the window completes without storing, so the onboarding returns at the next launch.
    onboardingWindowObservers_.push_back(onboardingWindow_->observeWillClose([weakSelf] {
        if (const auto self = weakSelf.lock()) self->completeOnboarding(true);
    }));
    // Losing the keyboard stops a capture and re-evaluates the try-out mode, which ends direct
    // typing since the window is no longer key.
    onboardingWindowObservers_.push_back(onboardingWindow_->observeDidResignKey([weakSelf] {
        if (const auto self = weakSelf.lock()) {
            self->shortcutCapture_->stopCapture();
            self->updateDirectTypingState();
        }
    }));
    onboardingWindowObservers_.push_back(onboardingWindow_->observeDidBecomeKey([weakSelf] {
        if (const auto self = weakSelf.lock()) {
            self->startAtLogin_->refresh();
            self->updateDirectTypingState();
        }
    }));
}

// Insertion may call this from any executor; the append itself is moved onto the main executor
// before it touches the flow state.
async::Task<void> AppModel::appendTryItText(WeakModel weakSelf, async::Executor* mainExecutor, std::string text)
{
    // The dictation may insert from any executor; the flow state belongs to the main thread.
    auto append = async::runOn(*mainExecutor, appendOnMainThread(std::move(weakSelf), std::move(text)));
    co_await std::move(append);
}

async::Task<void> AppModel::appendOnMainThread(WeakModel weakSelf, std::string text)
{
    const auto self = weakSelf.lock();
    // Text that arrives after direct typing ended is dropped.
    if (!self || !self->directTyping_->isActive || !self->onboardingFlow_) co_return;
    // Appends to what is there: "Hello" then " world" gives "Hello world".
    self->onboardingFlow_->setTryItText(self->onboardingFlow_->tryItText() + text);
}

void AppModel::completeOnboarding(bool windowClosed)
{
    // Guards against the finish button and the will-close observer both completing one showing.
    if (onboardingCompletionHandled_) return;
    onboardingCompletionHandled_ = true;
    if (!windowClosed) platform_.defaults->set(onboardingCompletedDefaultsKey, true);
    shortcutCapture_->stopCapture();
    // The running dictation is cancelled while isActive still says it targets the try-out field.
    if (directTyping_->isActive) voiceInputController_->cancel();
    directTyping_->isActive = false;
    // Restarting with direct typing off stops the monitor withholding the shortcut's key from this
    // application's windows.
    restartHotkeyMonitor();
    // The window's will-close observer then finds the completion handled.
    if (!windowClosed && onboardingWindow_) onboardingWindow_->close();
    startUpdaterIfNeeded();
}

void AppModel::showSettingsWindow()
{
    if (!settingsWindow_) {
        const WeakModel weakSelf = weak_from_this();
        settingsWindow_ = platform_.windows->makeSettingsWindow(
            describe(platform_.strings->text("settings.window.title"), true, true, 560, 760), *this);
        // A capture started in the settings ends when they go away or lose the keyboard.
        const auto stopCapture = [weakSelf] {
            if (const auto self = weakSelf.lock()) self->shortcutCapture_->stopCapture();
        };
        // The capture is stopped both when the settings close and when they lose the keyboard.
        settingsWindowObservers_.push_back(settingsWindow_->observeWillClose(stopCapture));
        settingsWindowObservers_.push_back(settingsWindow_->observeDidResignKey(stopCapture));
        settingsWindowObservers_.push_back(settingsWindow_->observeDidBecomeKey([weakSelf] {
            if (const auto self = weakSelf.lock()) self->startAtLogin_->refresh();
        }));
    }
    permissions_->refresh();
    startAtLogin_->refresh();
    refreshSpeechModelStatus();
    settingsWindow_->show();
}

void AppModel::showAboutWindow()
{
    if (!aboutWindow_) {
        // The title is formatted with the display name; this window cannot be miniaturized.
        aboutWindow_ = platform_.windows->makeAboutWindow(
            describe(platform_.strings->format("about.window.title", {displayName()}), true, false, 360, 180), *this);
    }
    aboutWindow_->show();
}

void AppModel::showMoveToApplicationsWindow()
{
    const auto& bundle = platform_.relocation;
    // Without relocation data there is nothing to move, so no prompt appears.
    if (!bundle) return;
    if (!moveToApplicationsWindow_) {
        const WeakModel weakSelf = weak_from_this();
        async::Executor* main = &platform_.mainExecutor;
        // The controller calls this from inside its own decline action, and dismissing destroys
        // the controller and its window: the dismissal runs as a job of its own, after the action.
        auto onDismiss = [weakSelf, main] {
            main->post([weakSelf] {
                if (const auto self = weakSelf.lock()) self->moveToApplicationsDismissed();
            });
        };
        // The mover gets the Applications folders under the user's home and the relocation's tools
        // and executor.
        relocation::MoveToApplicationsMover mover(relocation::MoveToApplicationsFolders::forHome(bundle->homeDirectoryURL),
                                                  bundle->environment, bundle->user, *platform_.workspace,
                                                  bundle->terminateApplication, bundle->moverExecutor);
        moveToApplicationsController_ = relocation::MoveToApplicationsController::create(
            bundle->bundleURL, bundle->bundleIdentifier, std::move(onDismiss), std::move(mover),
            *platform_.workspace, *platform_.strings, *main);
        // It has no close button: the user leaves it by moving or declining.
        auto description = describe(platform_.strings->text("moveToApplications.title"), false, false, 430, 300);
        description.showsTitle = false;
        moveToApplicationsWindow_ =
            platform_.windows->makeMoveToApplicationsWindow(description, *moveToApplicationsController_);
    }
    moveToApplicationsWindow_->show();
}

void AppModel::showStartupNotices()
{
    for (const OneTimeNotice& notice : platform_.startupNotices) {
        // claim returns false for a notice already shown, so each notice appears once across
        // launches.
        if (!notices_.claim(notice.id)) continue;
        // The index is taken before push_back; the vector only grows here, so the close handler
        // finds this window at that index.
        const std::size_t index = noticeWindows_.size();
        auto window = platform_.windows->makeNoticeWindow(
            describe(platform_.strings->text(notice.titleKey), true, false, 440, 200),
            platform_.strings->text(notice.messageKey), [weakSelf = weak_from_this(), index] {
                if (const auto self = weakSelf.lock()) self->noticeWindows_.at(index)->close();
            });
        window->show();
        noticeWindows_.push_back(std::move(window));
    }
}

void AppModel::moveToApplicationsDismissed()
{
    // A second dismissal after the window is gone does nothing.
    if (!moveToApplicationsWindow_) return;
    moveToApplicationsWindow_->close();
    // The window goes before the controller it was built with.
    moveToApplicationsWindow_.reset();
    moveToApplicationsController_.reset();
    // The launch flow resumes where the move prompt interrupted it.
    showOnboardingIfNeeded();
}

} // namespace orvane::app
