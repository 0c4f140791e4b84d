/*
 * Assembles an app::AppModel on a manual executor from services that answer from fixed values.
 * Permissions, audio devices, speech-asset status, language-model availability, display name and
 * version come from StillDesktopState. Key capture, text insertion, the pasteboard, files, the
 * workspace and windows do nothing, return nothing or report an error. The clock always returns
 * one fixed moment. The constructor creates the model and drains the executor so start-up work is
 * done. The destructor drops the model first and drains the executor again, including a minute of
 * virtual time, before the remaining members are destroyed.
 */
#include "ui/StillDesktop.h"

#include "platform/linux/BuildApplicationInformation.h"
#include "platform/linux/NoSoftwareUpdater.h"

#include <chrono>
#include <stdexcept>

namespace orvane::ui {

namespace {

using namespace std::chrono_literals;

// --- Permissions, keyboard, application state ---------------------------------------------------

class StillPermissions final : public platform::SystemPermissions {
public:
    // Microphone status and accessibility trust are fixed at construction and never change.
    StillPermissions(platform::MicrophoneAuthorizationStatus microphone, bool trusted)
        : microphone_(microphone), trusted_(trusted)
    {
    }
    platform::MicrophoneAuthorizationStatus microphoneAuthorizationStatus() const override { return microphone_; }
    void requestMicrophoneAccess(std::function<void(bool)> completion) override
    {
        // Completes at once, inside the call, and grants access only when the status is already
        // authorized; no dialog appears.
        completion(microphone_ == platform::MicrophoneAuthorizationStatus::authorized);
    }
    bool isAccessibilityTrusted() const override { return trusted_; }
    // The prompting variant returns the same fixed answer and prompts nothing.
    bool isAccessibilityTrustedPrompting() override { return trusted_; }
    void openPrivacySettings(std::string_view, std::string_view) override {}

private:
    platform::MicrophoneAuthorizationStatus microphone_;
    bool trusted_;
};

class StillEventTap final : public platform::EventTap {
public:
    // setEnabled does nothing.
    void setEnabled(bool) override {}
};

class StillEventTaps final : public platform::EventTapFactory {
public:
    // The callback is dropped, so no keyboard event ever reaches the model through a tap.
    std::unique_ptr<platform::EventTap> createEventTap(const platform::EventTapOptions&,
                                                       platform::EventTapCallback) override
    {
        return std::make_unique<StillEventTap>();
    }
};

class StillEventMonitor final : public platform::EventMonitor {};

class StillEventMonitors final : public platform::EventMonitorFactory {
public:
    // Both monitor kinds drop their handler; the returned objects only let callers hold and
    // release a monitor.
    std::unique_ptr<platform::EventMonitor> addGlobalMonitor(std::uint64_t, GlobalHandler) override
    {
        return std::make_unique<StillEventMonitor>();
    }
    std::unique_ptr<platform::EventMonitor> addLocalMonitor(std::uint64_t, LocalHandler) override
    {
        return std::make_unique<StillEventMonitor>();
    }
};

class StillApplicationState final : public platform::ApplicationState {
public:
    // The application never counts as active.
    bool isActive() const override { return false; }
};

// --- Audio and speech ----------------------------------------------------------------------------

class StillAudioDevices final : public platform::AudioDevices {
public:
    // The device list and default input come from the state. observeChanges returns an empty
    // subscription, so change handlers never run.
    StillAudioDevices(std::vector<platform::AudioDeviceDescription> devices, std::optional<std::string> defaultInput)
        : devices_(std::move(devices)), defaultInput_(std::move(defaultInput))
    {
    }
    std::vector<platform::AudioDeviceDescription> devices() const override { return devices_; }
    std::optional<std::string> defaultInputDeviceUID() const override { return defaultInput_; }
    async::Subscription observeChanges(std::function<void()>) override { return {}; }

private:
    std::vector<platform::AudioDeviceDescription> devices_;
    std::optional<std::string> defaultInput_;
};

class StillTranscriber final : public platform::SpeechTranscriber {
public:
    // The first call already yields no result, so a transcription ends immediately.
    async::Task<std::optional<platform::SpeechRecognitionResult>> nextResult() override { co_return std::nullopt; }
};

class StillAnalyzer final : public platform::SpeechAnalyzer {
public:
    // No preferred audio format, and starting, finishing and cancelling all complete at once
    // without processing input.
    async::Task<std::optional<platform::AudioFormat>> bestAvailableAudioFormat() override { co_return std::nullopt; }
    async::Task<void> start(async::AsyncChannel<platform::SpeechAnalyzerInput>) override { co_return; }
    async::Task<void> finalizeAndFinishThroughEndOfInput() override { co_return; }
    async::Task<void> cancelAndFinishNow() override { co_return; }
};

// An installation that ends at once without changing anything: the status stays as it is.
class StillInstallation final : public platform::SpeechAssetInstallationRequest {
public:
    async::Task<void> downloadAndInstall() override { co_return; }
};

class StillSpeechRecognizer final : public platform::SpeechRecognizer {
public:
    explicit StillSpeechRecognizer(platform::SpeechAssetStatus status) : status_(status) {}
    async::Task<bool> isTranscriberAvailable() override
    {
        // Only an unsupported asset status makes the transcriber unavailable.
        co_return status_ != platform::SpeechAssetStatus::unsupported;
    }
    async::Task<std::optional<std::string>> supportedLocale(std::string locale) override
    {
        // Any other status accepts the requested locale unchanged; for example, with status
        // installed, "de_DE" comes back as "de_DE".
        if (status_ == platform::SpeechAssetStatus::unsupported) co_return std::nullopt;
        co_return locale;
    }
    std::shared_ptr<platform::SpeechTranscriber> makeTranscriber(const std::string&,
                                                                 platform::SpeechTranscriberOptions) override
    {
        return std::make_shared<StillTranscriber>();
    }
    async::Task<platform::SpeechAssetStatus> assetStatus(std::shared_ptr<platform::SpeechTranscriber>) override
    {
        co_return status_;
    }
    async::Task<std::shared_ptr<platform::SpeechAssetInstallationRequest>>
    assetInstallationRequest(std::shared_ptr<platform::SpeechTranscriber>) override
    {
        // An installation request is always offered. Because it changes nothing, assetStatus keeps
        // returning the state's value afterwards.
        co_return std::make_shared<StillInstallation>();
    }
    std::shared_ptr<platform::SpeechAnalyzer> makeAnalyzer(std::shared_ptr<platform::SpeechTranscriber>) override
    {
        return std::make_shared<StillAnalyzer>();
    }

private:
    platform::SpeechAssetStatus status_;
};

// --- Language model and words ------------------------------------------------------------------

class StillLanguageModel final : public platform::LanguageModel {
public:
    // Every locale counts as supported, availability comes from the state, and makeSession returns
    // no session.
    explicit StillLanguageModel(platform::LanguageModelAvailability availability) : availability_(availability) {}
    bool supportsLocale(std::string_view) const override { return true; }
    platform::LanguageModelAvailability availability() const override { return availability_; }
    std::unique_ptr<platform::LanguageModelSession> makeSession(std::string) override { return nullptr; }

private:
    platform::LanguageModelAvailability availability_;
};

class StillWordTokenizer final : public platform::WordTokenizer {
public:
    // No word ranges are found in any text.
    std::vector<platform::CharacterRange> wordTokens(std::string_view) const override { return {}; }
};

// --- Insertion and the workspace ------------------------------------------------------------------

class StillAccessibility final : public platform::Accessibility {
public:
    // The process is not trusted and no element has focus, so insertion through accessibility
    // finds nothing to act on.
    bool isProcessTrusted() const override { return false; }
    std::unique_ptr<platform::AccessibilityElement> focusedElement() override { return nullptr; }
};

class StillKeyboardEvents final : public platform::KeyboardEventPoster {
public:
    // No event source is created, and posted keyboard events are dropped.
    std::unique_ptr<platform::KeyboardEventSource> createEventSource(platform::EventSourceStateID) override
    {
        return nullptr;
    }
    void postToProcess(platform::ProcessIdentifier, const platform::SyntheticKeyboardEvent&) override {}
    void post(platform::EventTapLocation, const platform::SyntheticKeyboardEvent&) override {}
};

class StillPasteboard final : public platform::Pasteboard {
public:
    // An empty pasteboard whose change count stays 0. Writes and clears are ignored, so the count
    // never moves.
    std::int64_t changeCount() const override { return 0; }
    std::size_t itemCount() const override { return 0; }
    std::vector<std::string> types(std::size_t) const override { return {}; }
    std::optional<Data> data(std::size_t, std::string_view) const override { return std::nullopt; }
    void clearContents() override {}
    void setString(std::string_view) override {}
    void writeItems(const std::vector<Item>&) override {}
};

class StillWorkspace final : public platform::Workspace {
public:
    // A fixed process id, no frontmost application and no running applications.
    platform::ProcessIdentifier currentProcessIdentifier() const override { return 1; }
    std::optional<platform::ProcessIdentifier> frontmostApplicationProcessIdentifier() const override
    {
        return std::nullopt;
    }
    std::vector<std::shared_ptr<platform::RunningApplication>> runningApplications(std::string_view) const override
    {
        return {};
    }
    void openApplication(const std::filesystem::path&, const platform::OpenConfiguration&,
                         OpenCompletion completion) override
    {
        // Opening fails through the completion with operation_not_supported, and no application is
        // started.
        completion(nullptr, std::make_error_code(std::errc::operation_not_supported));
    }
    void activateFileViewerSelecting(const std::vector<std::filesystem::path>&) override {}
    std::error_code unmountAndEjectDevice(const std::filesystem::path&) override
    {
        // Ejecting and moving to the trash both report operation_not_supported.
        return std::make_error_code(std::errc::operation_not_supported);
    }
    std::error_code moveToTrash(const std::filesystem::path&) override
    {
        return std::make_error_code(std::errc::operation_not_supported);
    }
};

class StillWindowList final : public platform::WindowList {
public:
    std::optional<std::vector<platform::WindowListEntry>> onScreenWindows() const override
    {
        // An empty list rather than nullopt, so listing succeeds and finds no windows on screen.
        return std::vector<platform::WindowListEntry>{};
    }
};

// --- Files, time, shell ------------------------------------------------------------------------

// No history file exists, and nothing is written.
class StillFileManager final : public platform::FileManager {
public:
    // No file has contents. Every directory creation, write and removal reports
    // read_only_file_system, so nothing reaches the disk.
    std::optional<std::string> contents(const std::filesystem::path&, std::size_t) const override
    {
        return std::nullopt;
    }
    std::error_code createDirectory(const std::filesystem::path&) override
    {
        return std::make_error_code(std::errc::read_only_file_system);
    }
    std::error_code writeAtomically(const std::filesystem::path&, std::string_view) override
    {
        return std::make_error_code(std::errc::read_only_file_system);
    }
    std::error_code removeFile(const std::filesystem::path&) override
    {
        return std::make_error_code(std::errc::read_only_file_system);
    }
};

// A fixed moment, so that everything drawn from the time is the same on every run.
class StillWallClock final : public platform::WallClock {
public:
    std::chrono::system_clock::time_point now() const override
    {
        // Midnight of one calendar day on the system clock, the same value on every call.
        return std::chrono::system_clock::time_point(std::chrono::sys_days(std::chrono::year(2025) / 4 / 1));
    }
};

class StillOverlay final : public pipeline::OverlayController {
public:
    // The recording overlay is never shown or hidden.
    void show(pipeline::RecordingOverlayMode, const std::string&, float) override {}
    void hide() override {}
};

class StillWindow final : public platform::Window {
public:
    // Never the key window. Showing and closing do nothing, and the observers return empty
    // subscriptions, so no close or key notification ever fires.
    bool isKeyWindow() const override { return false; }
    void show() override {}
    void close() override {}
    async::Subscription observeWillClose(Observer) override { return {}; }
    async::Subscription observeDidBecomeKey(Observer) override { return {}; }
    async::Subscription observeDidResignKey(Observer) override { return {}; }
};

// The model's own windows stay off the screen: the views are drawn by whoever holds the desktop.
class StillWindows final : public app::WindowFactory {
public:
    // Every window the model asks for is a StillWindow, whatever the description.
    std::unique_ptr<platform::Window> makeOnboardingWindow(const platform::WindowDescription&, app::AppModel&,
                                                           app::OnboardingFlowModel&, std::function<void()>) override
    {
        return std::make_unique<StillWindow>();
    }
    std::unique_ptr<platform::Window> makeSettingsWindow(const platform::WindowDescription&, app::AppModel&) override
    {
        return std::make_unique<StillWindow>();
    }
    std::unique_ptr<platform::Window> makeAboutWindow(const platform::WindowDescription&, app::AppModel&) override
    {
        return std::make_unique<StillWindow>();
    }
    std::unique_ptr<platform::Window> makeMoveToApplicationsWindow(const platform::WindowDescription&,
                                                                   relocation::MoveToApplicationsController&) override
    {
        return std::make_unique<StillWindow>();
    }
};

} // namespace

// Settings live in an in-memory store kept in defaults_, so defaults() exposes exactly what the
// model reads and writes.
StillDesktop::StillDesktop(const StillDesktopState& state, std::shared_ptr<const platform::StringTables> strings)
    : defaults_(std::make_shared<platform::InMemoryUserDefaults>())
{
    // executor_ serves as both the main and the background executor, so model work runs only when
    // this object drives it.
    model_ = app::AppModel::create({
        .mainExecutor = executor_,
        .background = executor_,
        .defaults = defaults_,
        .strings = std::move(strings),
        .permissions = std::make_shared<StillPermissions>(state.microphone, state.accessibilityTrusted),
        .eventTaps = std::make_shared<StillEventTaps>(),
        .eventMonitors = std::make_shared<StillEventMonitors>(),
        .applicationState = std::make_shared<StillApplicationState>(),
        .audioDevices = std::make_shared<StillAudioDevices>(state.devices, state.defaultInputDeviceUID),
        .makeAudioEngine = []() -> std::unique_ptr<platform::AudioEngine> {
            // Any path that tries to record audio throws here instead of opening a device.
            throw std::logic_error("a still desktop records no audio");
        },
        .speechRecognizer = std::make_shared<StillSpeechRecognizer>(state.speechModel),
        .languageModel = std::make_shared<StillLanguageModel>(state.languageModel),
        .wordTokenizer = std::make_shared<StillWordTokenizer>(),
        .accessibility = std::make_shared<StillAccessibility>(),
        .keyboardEvents = std::make_shared<StillKeyboardEvents>(),
        .pasteboard = std::make_shared<StillPasteboard>(),
        .workspace = std::make_shared<StillWorkspace>(),
        .windowList = std::make_shared<StillWindowList>(),
        .historyDirectory = "/nonexistent/orvane-still-desktop",
        .fileManager = std::make_shared<StillFileManager>(),
        .wallClock = std::make_shared<StillWallClock>(),
        .overlay = std::make_shared<StillOverlay>(),
        .windows = std::make_shared<StillWindows>(),
        .applicationInformation =
            std::make_shared<platform::BuildApplicationInformation>(state.displayName, state.versionString),
        .softwareUpdater = std::make_shared<platform::NoSoftwareUpdater>(),
        .relocation = std::nullopt,
    });
    // Runs the queued start-up tasks so the model's initial state is settled when the constructor
    // returns. Work scheduled for a later virtual time waits for executor().
    executor_.runUntilIdle();
}

StillDesktop::~StillDesktop()
{
    // Tasks that outlive the model end once they run: let them, before the services go.
    model_.reset();
    // After the model is gone, queued tasks still run. Advancing one minute of virtual time also
    // fires delayed ones, while the executor and defaults_ still exist.
    executor_.runUntilIdle();
    executor_.advance(1min);
}

} // namespace orvane::ui
