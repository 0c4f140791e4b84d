/*
 * Builds the app's services from an AppPlatform and wires them together. create() constructs the
 * model and then calls start(), which starts the hotkey monitor, asks for the speech model and
 * server status, and may begin watching accessibility trust. State that views observe (shortcut,
 * input timing, model and server status, busy flag) lives in Published values; setters also store
 * to the user defaults. Hotkey events and spawned coroutines reach the model only through weak
 * pointers, so work that outlives it finds nothing and stops.
 */
#include "app/AppModel.h"

#include "app/FillerPostProcessor.h"
#include "async/Sleep.h"
#include "filler/BuiltinContextualFillerJudge.h"
#include "filler/ConfiguredContextualFillerJudge.h"
#include "filler/FoundationModelContextualFillerJudge.h"
#include "filler/HybridFillerRemover.h"
#include "filler/UserDefaultsFillerRemovalConfigurationProvider.h"
#include "hotkey/InputShortcutStorage.h"
#include "insertion/ClipboardTextInsertion.h"
#include "insertion/PasteKeyRules.h"
#include "insertion/UnicodeKeyboardTextInsertion.h"
#include "pipeline/StreamingInputSession.h"
#include "speech/MicrophoneCapture.h"
#include "speech/SystemSpeechEngine.h"

#include <stdexcept>
#include <utility>

namespace orvane::app {

namespace {

// Works for anything testable as bool, such as a shared_ptr or a std::function; an empty one
// throws std::invalid_argument naming the service.
template <typename T>
void require(const T& service, const char* name)
{
    if (!service) throw std::invalid_argument(std::string("AppModel needs the platform's ") + name);
}

// Runs in the member initializer, so a missing service throws before any member uses it. Fields
// not listed here, such as speechServerSetup, are not checked; refreshSpeechModelStatus accepts a
// null speechServerSetup.
AppPlatform checked(AppPlatform platform)
{
    require(platform.defaults, "user defaults");
    require(platform.strings, "string tables");
    require(platform.permissions, "permissions");
    require(platform.loginItem, "login item");
    require(platform.eventTaps, "event taps");
    require(platform.eventMonitors, "event monitors");
    require(platform.applicationState, "application state");
    require(platform.audioDevices, "audio devices");
    require(platform.makeAudioEngine, "audio engines");
    require(platform.speechRecognizer, "speech recognizer");
    require(platform.languageModel, "language model");
    require(platform.isValidLanguageModelEndpoint, "language-model address check");
    require(platform.wordTokenizer, "word tokenizer");
    require(platform.accessibility, "accessibility");
    require(platform.keyboardEvents, "keyboard events");
    require(platform.pasteboard, "pasteboard");
    require(platform.workspace, "workspace");
    require(platform.windowList, "window list");
    require(platform.fileManager, "file manager");
    require(platform.wallClock, "wall clock");
    require(platform.overlay, "overlay");
    require(platform.windows, "window factory");
    require(platform.applicationInformation, "application information");
    require(platform.softwareUpdater, "software updater");
    return platform;
}

} // namespace

// start() runs after make_shared and not in the constructor, because weak_from_this() is still
// empty while the constructor runs.
std::shared_ptr<AppModel> AppModel::create(AppPlatform platform)
{
    auto model = std::make_shared<AppModel>(PrivateTag{}, std::move(platform));
    model->start();
    return model;
}

// notices_ reads platform_.defaults, so platform_ must be declared before notices_ for this
// initializer order to hold.
AppModel::AppModel(PrivateTag, AppPlatform platform)
    : platform_(checked(std::move(platform))), notices_(*platform_.defaults)
{
    permissions_ = std::make_unique<PermissionController>(*platform_.permissions);
    // Refreshed now so start() reads a current accessibility state as the baseline for
    // watchAccessibility.
    permissions_->refresh();
    startAtLogin_ = std::make_unique<StartAtLoginSetting>(*platform_.loginItem);
    shortcutCapture_ = hotkey::ShortcutCaptureController::create(*platform_.eventMonitors);
    // The settings store gets its own judge, built separately from the one the voice input
    // controller's remover uses.
    fillerRemovalSettings_ = std::make_unique<filler::FillerRemovalSettingsStore>(
        platform_.defaults, makeContextualFillerJudge(), platform_.isValidLanguageModelEndpoint);
    inputHistory_ = std::make_shared<history::InputHistoryStore>(platform_.historyDirectory, *platform_.fileManager,
                                                                 *platform_.wallClock, platform_.background);
    microphoneStore_ = speech::InputAudioDeviceStore::create(platform_.audioDevices, platform_.defaults,
                                                             platform_.mainExecutor, platform_.background);
    directTyping_ = std::make_shared<DirectTypingInsertionState>();
    // The software updater arrives created and not started (startUpdaterIfNeeded starts it).
    hotkeyMonitor_ =
        hotkey::GlobalHotkeyMonitor::create(*platform_.eventTaps, *platform_.eventMonitors, *platform_.applicationState);
    speechEngine_ = std::make_shared<speech::SystemSpeechEngine>(platform_.speechRecognizer, platform_.background);
    // The shortcut is loaded before start(), because restartHotkeyMonitor passes shortcut_.get()
    // to the monitor.
    shortcut_.set(hotkey::loadStoredShortcut(*platform_.defaults));
    inputTiming_.set(pipeline::loadInputTiming(*platform_.defaults));
    // Built last: it takes speechEngine_, inputHistory_ and directTyping_, which must already
    // exist.
    voiceInputController_ = makeVoiceInputController();
}

// Cancels the long-lived tasks the model keeps handles for; tasks spawned without a kept handle
// end through their weak pointers instead.
AppModel::~AppModel()
{
    accessibilityWatch_.cancel();
    // The cleanup uses the relocation's tools, which need only outlive the model.
    postMoveCleanup_.cancel();
}

// Each call builds a fresh configured judge, which gets the defaults along with a builtin judge
// and a language-model judge.
std::shared_ptr<filler::ContextualFillerJudging> AppModel::makeContextualFillerJudge() const
{
    return std::make_shared<filler::ConfiguredContextualFillerJudge>(
        platform_.defaults, std::make_shared<filler::BuiltinContextualFillerJudge>(platform_.wordTokenizer),
        std::make_shared<filler::FoundationModelContextualFillerJudge>(platform_.languageModel));
}

std::shared_ptr<pipeline::VoiceInputController> AppModel::makeVoiceInputController() const
{
    auto& main = platform_.mainExecutor;
    auto& background = platform_.background;
    const auto remover = std::make_shared<filler::HybridFillerRemover>(
        std::make_shared<const filler::UserDefaultsFillerRemovalConfigurationProvider>(platform_.defaults),
        makeContextualFillerJudge(), platform_.wordTokenizer, filler::HybridFillerRemover::defaultJudgmentTimeout);

    // main and background are captured by reference to platform_ members. Each call asks
    // makeAudioEngine for a new engine, so every capture gets its own.
    auto captureFactory = [makeEngine = platform_.makeAudioEngine, devices = platform_.audioDevices,
                           permissions = platform_.permissions, defaults = platform_.defaults, &main,
                           &background]() -> std::shared_ptr<speech::AudioCaptureSource> {
        return std::make_shared<speech::MicrophoneCapture>(
            speech::MicrophoneCapture::Collaborators{makeEngine(), devices, permissions, defaults}, main, background);
    };

    return pipeline::VoiceInputController::create(
        {
            .speechEngine = speechEngine_,
            .insertionMethod = std::make_shared<insertion::ClipboardTextInsertion>(
                *platform_.pasteboard, *platform_.keyboardEvents, *platform_.accessibility, main, background,
                [defaults = platform_.defaults] { return insertion::loadPasteKeyRules(*defaults); }),
            .streamingInsertionMethod = std::make_shared<insertion::UnicodeKeyboardTextInsertion>(
                *platform_.accessibility, *platform_.keyboardEvents, *platform_.workspace, background,
                platform_.inputMethod.get()),
            .postProcessor = fillerPostProcessor(remover, background),
            // Read afresh at every start, so a timing chosen in the settings holds from the next
            // dictation on.
            .inputTimingProvider = [defaults = platform_.defaults] { return pipeline::loadInputTiming(*defaults); },
            .directInsertionMethodProvider =
                [state = directTyping_]() -> std::shared_ptr<speech::TextInsertionMethod> {
                // Reads the shared state at every call, so a change made by
                // updateDirectTypingState applies without rebuilding the controller.
                return state->isActive ? state->insertionMethod : nullptr;
            },
            .overlay = platform_.overlay,
            .inputHistory = inputHistory_,
            .captureFactory = std::move(captureFactory),
            .streamingSessions = pipeline::StreamingInputSession::factory(
                {*platform_.workspace, *platform_.windowList, *platform_.pasteboard}, main),
        },
        main, platform_.strings);
}

void AppModel::start()
{
    restartHotkeyMonitor();
    refreshSpeechModelStatus();
    // Records the starting trust, so watchAccessibility acts only when it changes.
    wasAccessibilityAuthorized_ = permissions_->accessibility() == PermissionState::authorized;
    // Where the trust is settled for the process's life, reading it again would tell nothing.
    if (platform_.permissions->canAccessibilityTrustChange())
        accessibilityWatch_ = async::spawn(platform_.mainExecutor, watchAccessibility(weak_from_this()));
}

// --- Published state -----------------------------------------------------------------------

void AppModel::setShortcut(hotkey::InputShortcut shortcut)
{
    shortcut_.set(shortcut);
    hotkey::storeShortcut(*platform_.defaults, shortcut);
    restartHotkeyMonitor();
}

async::Subscription AppModel::observeShortcut(async::Published<hotkey::InputShortcut>::Observer observer)
{
    return shortcut_.observe(std::move(observer));
}

void AppModel::setInputTiming(pipeline::InputTiming timing)
{
    inputTiming_.set(timing);
    pipeline::storeInputTiming(*platform_.defaults, timing);
}

async::Subscription AppModel::observeInputTiming(async::Published<pipeline::InputTiming>::Observer observer)
{
    return inputTiming_.observe(std::move(observer));
}

async::Subscription AppModel::observeSpeechModelStatus(async::Published<speech::SpeechModelStatus>::Observer observer)
{
    return speechModelStatus_.observe(std::move(observer));
}

async::Subscription AppModel::observeSpeechServerStatus(
    async::Published<std::optional<platform::SpeechServerStatus>>::Observer observer)
{
    return speechServerStatus_.observe(std::move(observer));
}

async::Subscription AppModel::observeIsSpeechModelBusy(async::Published<bool>::Observer observer)
{
    return isSpeechModelBusy_.observe(std::move(observer));
}

// --- Shortcut, speech model, direct typing, updates ----------------------------------------

void AppModel::restartHotkeyMonitor()
{
    // The monitor calls its handlers synchronously inside event handling; the reactions run as
    // jobs of their own on the main executor, once the event has been dealt with.
    const WeakModel weakSelf = weak_from_this();
    async::Executor* main = &platform_.mainExecutor;
    hotkeyMonitor_->start(
        shortcut_.get(), directTyping_->isActive,
        [weakSelf, main] {
            // Posting defers the reaction until the event has been handled; if the model is gone
            // by then, the lock fails and the press is dropped.
            main->post([weakSelf] {
                if (const auto self = weakSelf.lock()) self->handleHotkeyPress(HotkeySource::globalShortcut);
            });
        },
        [weakSelf, main] {
            main->post([weakSelf] {
                if (const auto self = weakSelf.lock()) self->handleHotkeyRelease(HotkeySource::globalShortcut);
            });
        });
}

// Holders count only while audio is recording and the recording is the one the press started. If
// recording stopped elsewhere, or a new recording has another generation, the set is empty and old
// holders are ignored.
std::set<AppModel::HotkeySource> AppModel::pressHolders() const
{
    if (!voiceInputController_->isRecordingAudio() ||
        voiceInputController_->recordingGeneration() != heldPress_.generation)
        return {};
    return heldPress_.holders;
}

// With recording held, a second press from a source that already holds acts as its release (a
// toggle), and a press from another source joins the holders. Otherwise a fresh press may start
// recording.
void AppModel::handleHotkeyPress(HotkeySource source)
{
    if (const auto holders = pressHolders(); !holders.empty()) {
        if (holders.contains(source)) {
            handleHotkeyRelease(source);
        } else {
            heldPress_.holders.insert(source);
        }
        return;
    }
    heldPress_ = {};
    // Outside direct typing, presses are ignored while the application is active or the settings
    // window is key.
    if (!directTyping_->isActive) {
        if (platform_.applicationState->isActive()) return;
        if (settingsWindow_ && settingsWindow_->isKeyWindow()) return;
    }
    voiceInputController_->startRecording();
    // startRecording may not start audio; heldPress_ then stays empty, and a later release is
    // ignored.
    if (voiceInputController_->isRecordingAudio())
        heldPress_ = {voiceInputController_->recordingGeneration(), {source}};
}

void AppModel::handleHotkeyRelease(HotkeySource source)
{
    // Any one holder's release stops the recording and clears every holder.
    if (!pressHolders().contains(source)) return;
    heldPress_ = {};
    voiceInputController_->stopRecording();
}

void AppModel::refreshSpeechModelStatus()
{
    // The spawned tasks are not kept, so the destructor cannot cancel them; they hold the engine
    // or setup and write results only if the model still lives.
    async::spawn(platform_.mainExecutor, queryModelStatus(weak_from_this(), speechEngine_));
    if (platform_.speechServerSetup)
        async::spawn(platform_.mainExecutor, checkSpeechServer(weak_from_this(), platform_.speechServerSetup));
}

async::Task<void> AppModel::checkSpeechServer(WeakModel weakSelf, std::shared_ptr<platform::SpeechServerSetup> setup)
{
    const platform::SpeechServerStatus status = co_await setup->checkStatus();
    if (const auto self = weakSelf.lock()) self->speechServerStatus_.set(status);
}

async::Task<void> AppModel::queryModelStatus(WeakModel weakSelf, std::shared_ptr<speech::SpeechEngine> engine)
{
    const speech::SpeechModelStatus status = co_await engine->modelStatus();
    if (const auto self = weakSelf.lock()) self->speechModelStatus_.set(status);
}

void AppModel::installSpeechModel()
{
    // The busy flag allows only one install at a time; the status shows downloading at once,
    // before the task runs.
    if (isSpeechModelBusy_.get()) return;
    isSpeechModelBusy_.set(true);
    speechModelStatus_.set(speech::SpeechModelStatus::downloading);
    async::spawn(platform_.mainExecutor, installModel(weak_from_this(), speechEngine_));
}

async::Task<void> AppModel::installModel(WeakModel weakSelf, std::shared_ptr<speech::SpeechEngine> engine)
{
    // Any failure is swallowed, and the status query that follows reports the outcome.
    try {
        co_await engine->installModel();
    } catch (...) {
        // Not reported: the status read below shows where the model stands.
    }
    // A model that is already gone skips the status query.
    if (weakSelf.expired()) co_return;
    const speech::SpeechModelStatus status = co_await engine->modelStatus();
    if (const auto self = weakSelf.lock()) {
        self->speechModelStatus_.set(status);
        self->isSpeechModelBusy_.set(false);
    }
}

async::Task<void> AppModel::watchAccessibility(WeakModel weakSelf)
{
    // Ends when the model is destroyed: its destructor cancels the sleep.
    for (;;) {
        // The sleep comes before the first check, so the first check happens one interval after
        // start.
        co_await async::sleepFor(accessibilityWatchInterval);
        const auto self = weakSelf.lock();
        if (!self) co_return;
        self->permissions_->refresh();
        const bool authorized = self->permissions_->accessibility() == PermissionState::authorized;
        // Nothing happens unless the trust changed since the last check.
        if (authorized == self->wasAccessibilityAuthorized_) continue;
        self->wasAccessibilityAuthorized_ = authorized;
        // The event tap can only be created once the program is trusted.
        if (authorized) self->restartHotkeyMonitor();
    }
}

bool AppModel::isOnboardingOnStep(OnboardingStep step) const
{
    return onboardingFlow_ && onboardingFlow_->currentStep() == step;
}

void AppModel::updateDirectTypingState()
{
    // A capture belongs to the onboarding's shortcut step; anywhere else it has lost its field.
    if (shortcutCapture_->isCapturing() && !isOnboardingOnStep(OnboardingStep::shortcut))
        shortcutCapture_->stopCapture();

    // Direct typing is on only while the onboarding window is key and on its try-it step.
    const bool active =
        onboardingWindow_ && onboardingWindow_->isKeyWindow() && isOnboardingOnStep(OnboardingStep::tryIt);
    // Leaving direct typing cancels any dictation in progress.
    if (directTyping_->isActive && !active) voiceInputController_->cancel();
    directTyping_->isActive = active;
    // The monitor is restarted because it takes directTyping_->isActive at start.
    restartHotkeyMonitor();
}

void AppModel::startUpdaterIfNeeded()
{
    // Starts the updater only once; later calls only check.
    if (updaterStarted_) return;
    platform_.softwareUpdater->start();
    updaterStarted_ = true;
}

bool AppModel::canCheckForUpdates() const
{
    return platform_.softwareUpdater->exists();
}

void AppModel::checkForUpdates()
{
    startUpdaterIfNeeded();
    platform_.softwareUpdater->checkForUpdates();
}

std::string AppModel::displayName() const
{
    // Falls back to the built-in name when the application information has none.
    return platform_.applicationInformation->displayName().value_or(std::string(fallbackDisplayName));
}

std::string AppModel::versionString() const
{
    return platform_.applicationInformation->versionString().value_or(std::string(fallbackVersionString));
}

void AppModel::toggleShortcutCapture()
{
    auto& capture = *shortcutCapture_;
    if (capture.isCapturing()) {
        capture.stopCapture();
        return;
    }
    // The callback holds a weak pointer, so a capture that ends after the model is destroyed
    // stores nothing.
    capture.startCapture([weakModel = weak_from_this()](const hotkey::InputShortcut& shortcut) {
        // Stores the shortcut and restarts the hotkey monitor with it.
        if (const auto model = weakModel.lock()) model->setShortcut(shortcut);
    });
}

} // namespace orvane::app
