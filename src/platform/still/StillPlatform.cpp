/*
 * Builds the platform services gathered in StillServices, each answering from values copied out of
 * a StillMachine at construction or from constants; makeStillServices creates one object per
 * service and wires them into the struct. Requests that would act on the machine end at once:
 * coroutines finish without waiting, file and workspace actions pass back an error code, keyboard
 * postings report failed delivery, and running a process throws. After creation only the login
 * item and the speech server setup change, and only in memory. No object is shared between two
 * calls, so each call to makeStillServices gives a fresh, independent set.
 */
#include "platform/still/StillPlatform.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <system_error>

namespace orvane::platform {

namespace {

// --- Permissions, keyboard, application state ---------------------------------------------------

class StillPermissions final : public SystemPermissions {
public:
    // The microphone status, trust and settings tool are taken once and never change, so every
    // query below returns the same answer for the object's whole life.
    StillPermissions(MicrophoneAuthorizationStatus microphone, bool trusted,
                     std::optional<std::string> soundSettingsTool)
        : microphone_(microphone), trusted_(trusted), soundSettingsTool_(std::move(soundSettingsTool))
    {
    }
    MicrophoneAuthorizationStatus microphoneAuthorizationStatus() const override { return microphone_; }
    // The completion runs at once on the caller's thread, before this returns: it gets true only
    // when the fixed status is authorized, and any other status gets false without asking anyone.
    void requestMicrophoneAccess(std::function<void(bool)> completion) override
    {
        completion(microphone_ == MicrophoneAuthorizationStatus::authorized);
    }
    bool isAccessibilityTrusted() const override { return trusted_; }
    // Trust is fixed, so callers that wait for it to change are told it never will.
    bool canAccessibilityTrustChange() const override { return false; }
    // No prompt is shown; this reports the same fixed trust as isAccessibilityTrusted.
    bool isAccessibilityTrustedPrompting() override { return trusted_; }
    void openPrivacySettings(std::string_view, std::string_view) override {}
    std::optional<std::string> privacySettingsOpener(std::string_view anchor) const override
    {
        // Only the microphone anchor has an opener: for it the machine's tool is returned, or
        // nullopt when the machine has none, and every other anchor gets nullopt.
        if (anchor != "Privacy_Microphone") return std::nullopt;
        return soundSettingsTool_;
    }

private:
    MicrophoneAuthorizationStatus microphone_;
    bool trusted_;
    std::optional<std::string> soundSettingsTool_;
};

// Starting at login is a switch in memory.
class StillLoginItem final : public LoginItem {
public:
    explicit StillLoginItem(bool enabled) : enabled_(enabled) {}
    bool isEnabled() const override { return enabled_; }
    // Always succeeds and only changes the flag in memory, so a later isEnabled reflects it.
    std::error_code setEnabled(bool enabled) override
    {
        enabled_ = enabled;
        return {};
    }
    // Never reports a development build.
    std::optional<std::string> developmentBuild() const override { return std::nullopt; }

private:
    bool enabled_;
};

class StillEventTap final : public EventTap {
public:
    void setEnabled(bool) override {}
};

class StillEventTaps final : public EventTapFactory {
public:
    // The options and callback are dropped, so the returned tap never calls back; enabling or
    // disabling it does nothing.
    std::unique_ptr<EventTap> createEventTap(const EventTapOptions&,
                                                       EventTapCallback) override
    {
        return std::make_unique<StillEventTap>();
    }
};

class StillEventMonitor final : public EventMonitor {};

class StillEventMonitors final : public EventMonitorFactory {
public:
    // Both kinds of monitor drop their handler and ignore the first argument, so no event ever
    // reaches the caller; each call returns a new, empty monitor.
    std::unique_ptr<EventMonitor> addGlobalMonitor(std::uint64_t, GlobalHandler) override
    {
        return std::make_unique<StillEventMonitor>();
    }
    std::unique_ptr<EventMonitor> addLocalMonitor(std::uint64_t, LocalHandler) override
    {
        return std::make_unique<StillEventMonitor>();
    }
};

class StillApplicationState final : public ApplicationState {
public:
    // The application always reports itself inactive.
    bool isActive() const override { return false; }
};

// --- Audio and speech ----------------------------------------------------------------------------

class StillAudioDevices final : public AudioDevices {
public:
    StillAudioDevices(std::vector<AudioDeviceDescription> devices, std::optional<std::string> defaultInput)
        : devices_(std::move(devices)), defaultInput_(std::move(defaultInput))
    {
    }
    // Returns a copy of the fixed list; a machine without devices gives an empty vector, never
    // nullopt.
    std::optional<std::vector<AudioDeviceDescription>> devices() const override { return devices_; }
    std::optional<std::string> defaultInputDeviceUID() const override { return defaultInput_; }
    // The callback is dropped and the subscription is empty: the device list never changes, so
    // nothing is ever reported.
    async::Subscription observeChanges(std::function<void()>) override { return {}; }

private:
    std::vector<AudioDeviceDescription> devices_;
    std::optional<std::string> defaultInput_;
};

class StillTranscriber final : public SpeechTranscriber {
public:
    // The result stream ends at once: the first await yields nullopt, so a consumer's loop
    // finishes without any text.
    async::Task<std::optional<SpeechRecognitionResult>> nextResult() override { co_return std::nullopt; }
};

class StillAnalyzer final : public SpeechAnalyzer {
public:
    // No format is offered; start drops the input channel without reading it, and both ways of
    // finishing end immediately.
    async::Task<std::optional<AudioFormat>> bestAvailableAudioFormat() override { co_return std::nullopt; }
    async::Task<void> start(async::AsyncChannel<SpeechAnalyzerInput>) override { co_return; }
    async::Task<void> finalizeAndFinishThroughEndOfInput() override { co_return; }
    async::Task<void> cancelAndFinishNow() override { co_return; }
};

// An installation that ends at once without changing anything: the status stays as it is.
class StillInstallation final : public SpeechAssetInstallationRequest {
public:
    async::Task<void> downloadAndInstall() override { co_return; }
};

class StillSpeechRecognizer final : public SpeechRecognizer {
public:
    explicit StillSpeechRecognizer(SpeechAssetStatus status) : status_(status) {}
    async::Task<bool> isTranscriberAvailable() override
    {
        // Every status other than unsupported counts as available.
        co_return status_ != SpeechAssetStatus::unsupported;
    }
    async::Task<std::optional<std::string>> supportedLocale(std::string locale) override
    {
        // With unsupported no locale is matched; otherwise the requested locale comes back
        // unchanged, e.g. "de-DE" in, "de-DE" out.
        if (status_ == SpeechAssetStatus::unsupported) co_return std::nullopt;
        co_return locale;
    }
    std::shared_ptr<SpeechTranscriber> makeTranscriber(const std::string&,
                                                                 SpeechTranscriberOptions) override
    {
        // The locale and options are ignored; each call builds a new transcriber.
        return std::make_shared<StillTranscriber>();
    }
    async::Task<SpeechAssetStatus> assetStatus(std::shared_ptr<SpeechTranscriber>) override
    {
        // The transcriber is ignored: the machine's status is reported for any of them, and no
        // installation ever changes it.
        co_return status_;
    }
    async::Task<std::shared_ptr<SpeechAssetInstallationRequest>>
    assetInstallationRequest(std::shared_ptr<SpeechTranscriber>) override
    {
        // Each request is new, and its download ends without touching status_, so assetStatus
        // gives the same answer afterwards.
        co_return std::make_shared<StillInstallation>();
    }
    std::shared_ptr<SpeechAnalyzer> makeAnalyzer(std::shared_ptr<SpeechTranscriber>) override
    {
        // Each call builds a new analyzer, whatever transcriber is passed.
        return std::make_shared<StillAnalyzer>();
    }

private:
    SpeechAssetStatus status_;
};

// A speech server on this machine whose check always finds the same; what is typed is kept.
class StillSpeechServerSetup final : public SpeechServerSetup {
public:
    // Every check returns the status given here; address and model start from the defaults below.
    explicit StillSpeechServerSetup(SpeechServerStatus status) : status_(status) {}
    std::string address() const override { return address_; }
    std::string model() const override { return model_; }
    // A constant name, independent of whatever setModel stored.
    std::string defaultModel() const override { return "whisper-1"; }
    // Reported as on this machine whatever address has been set.
    bool isOnThisMachine() const override { return true; }
    std::optional<SpeechServerAddressProblem> setAddress(std::string_view address) override
    {
        // Any text is accepted and kept as typed, even one that is not a ws address; no problem is
        // ever reported, and checks do not depend on it.
        address_ = address;
        return std::nullopt;
    }
    void setModel(std::string_view model) override { model_ = model; }
    // Returns the fixed status without contacting address_.
    async::Task<SpeechServerStatus> checkStatus() override { co_return status_; }

private:
    SpeechServerStatus status_;
    std::string address_ = "ws://127.0.0.1:2700";
    // Empty until setModel is called.
    std::string model_;
};

// --- Language model and words ------------------------------------------------------------------

class StillLanguageModel final : public LanguageModel {
public:
    explicit StillLanguageModel(LanguageModelAvailability availability) : availability_(availability) {}
    // Every locale is accepted; availability comes from the machine alone.
    bool supportsLocale(std::string_view) const override { return true; }
    LanguageModelAvailability availability() const override { return availability_; }
    // Every call returns a null session, whatever availability() reports.
    std::unique_ptr<LanguageModelSession> makeSession(std::string) override { return nullptr; }

private:
    LanguageModelAvailability availability_;
};

class StillWordTokenizer final : public WordTokenizer {
public:
    // No text yields any token: the list is always empty.
    std::vector<WordToken> analyze(std::string_view) const override { return {}; }
};

// --- Insertion and the workspace ------------------------------------------------------------------

class StillAccessibility final : public Accessibility {
public:
    // Reports the process as untrusted and no focused element (null), regardless of the trust
    // StillPermissions was given.
    bool isProcessTrusted() const override { return false; }
    std::unique_ptr<AccessibilityElement> focusedElement() override { return nullptr; }
};

class StillKeyboardEvents final : public KeyboardEventPoster {
public:
    // No event source is ever created: null for every state id.
    std::unique_ptr<KeyboardEventSource> createEventSource(EventSourceStateID) override
    {
        return nullptr;
    }
    // Each way of posting ends at once with deliveryFailed and a default-constructed second field;
    // no event is sent.
    async::Task<KeyboardEventDelivery> postToProcess(KeyboardEventTarget, std::vector<SyntheticKeyboardEvent>) override
    {
        co_return KeyboardEventDelivery{KeyboardEventError::deliveryFailed, {}};
    }
    async::Task<KeyboardEventDelivery> post(EventTapLocation, std::vector<SyntheticKeyboardEvent>) override
    {
        co_return KeyboardEventDelivery{KeyboardEventError::deliveryFailed, {}};
    }
    async::Task<KeyboardEventDelivery> postPaste(PasteShortcut) override
    {
        co_return KeyboardEventDelivery{KeyboardEventError::deliveryFailed, {}};
    }
    // Finishes at once, as nothing posted is ever pending.
    async::Task<void> whenHandled() override { co_return; }
};

class StillPasteboard final : public Pasteboard {
public:
    // Always empty: the change count stays 0 and there are no items, so types and data are empty
    // for any index, and clearing or writing discards everything without moving the count.
    std::int64_t changeCount() const override { return 0; }
    std::size_t itemCount() const override { return 0; }
    std::vector<std::string> types(std::size_t) const override { return {}; }
    std::optional<Data> data(std::size_t, std::string_view) const override { return std::nullopt; }
    void clearContents() override {}
    void setString(std::string_view) override {}
    void writeItems(const std::vector<Item>&) override {}
};

class StillWorkspace final : public Workspace {
public:
    // This process always has identifier 1, and there is no frontmost application, so the current
    // process is never seen as frontmost.
    ProcessIdentifier currentProcessIdentifier() const override { return 1; }
    std::optional<ProcessIdentifier> frontmostApplicationProcessIdentifier() const override
    {
        return std::nullopt;
    }
    // No application is ever found running, whatever the argument.
    std::vector<std::shared_ptr<RunningApplication>> runningApplications(std::string_view) const override
    {
        return {};
    }
    void openApplication(const std::filesystem::path&, const OpenConfiguration&,
                         OpenCompletion completion) override
    {
        // The completion runs synchronously, before openApplication returns, with a null
        // application and operation_not_supported.
        completion(nullptr, std::make_error_code(std::errc::operation_not_supported));
    }
    // Revealing files in a viewer does nothing.
    void activateFileViewerSelecting(const std::vector<std::filesystem::path>&) override {}
    std::error_code unmountAndEjectDevice(const std::filesystem::path&) override
    {
        // Ejecting and trashing fail with operation_not_supported and leave the path untouched.
        return std::make_error_code(std::errc::operation_not_supported);
    }
    std::error_code moveToTrash(const std::filesystem::path&) override
    {
        return std::make_error_code(std::errc::operation_not_supported);
    }
};

class StillWindowList final : public WindowList {
public:
    std::optional<std::vector<WindowListEntry>> onScreenWindows() const override
    {
        // An empty list rather than nullopt, so the list reads as valid but holds no window;
        // firstOnScreenWindow never calls its predicate.
        return std::vector<WindowListEntry>{};
    }
    std::optional<WindowListEntry> firstOnScreenWindow(
        const std::function<bool(const WindowListEntry&)>&) const override
    {
        return std::nullopt;
    }
};

// --- Files, time, shell ------------------------------------------------------------------------

// No history file exists, and nothing is written.
class StillFileManager final : public FileManager {
public:
    // Reading any path finds nothing, and every call that would write fails with
    // read_only_file_system, so callers take their error path without touching the disk.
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
class StillWallClock final : public WallClock {
public:
    // Builds midnight of one calendar day; sys_days counts in UTC, so the instant is the same in
    // every time zone.
    std::chrono::system_clock::time_point now() const override
    {
        return std::chrono::system_clock::time_point(std::chrono::sys_days(std::chrono::year(2025) / 4 / 1));
    }
};

// Nothing runs, and nothing is translocated.
class StillProcessRunner final : public ProcessRunner {
public:
    int run(const std::filesystem::path&, const std::vector<std::string>&, std::FILE*, std::FILE*) override
    {
        // Throws instead of returning an exit status, so callers see failure as an exception; the
        // output files are never written.
        throw std::system_error(std::make_error_code(std::errc::operation_not_permitted));
    }
};

class StillTranslocation final : public TranslocationLookup {
public:
    std::optional<std::filesystem::path> originalURL(const std::filesystem::path&) const override
    {
        // No path is reported as translocated: nullopt for every path.
        return std::nullopt;
    }
};

class StillWindow final : public Window {
public:
    // The window is never key; showing and closing do nothing, and every observer is dropped with
    // an empty subscription, so no close or key change is ever reported.
    bool isKeyWindow() const override { return false; }
    void show() override {}
    void close() override {}
    async::Subscription observeWillClose(Observer) override { return {}; }
    async::Subscription observeDidBecomeKey(Observer) override { return {}; }
    async::Subscription observeDidResignKey(Observer) override { return {}; }
};

} // namespace

// Builds a new object for each service from the machine's values, which are copied, so changing
// the machine afterwards affects nothing built here; the speech server setup exists only when the
// machine has a server status and is null otherwise.
StillServices makeStillServices(const StillMachine& machine)
{
    return {
        .permissions = std::make_shared<StillPermissions>(machine.microphone, machine.accessibilityTrusted,
                                                          machine.soundSettingsTool),
        .loginItem = std::make_shared<StillLoginItem>(machine.startsAtLogin),
        .eventTaps = std::make_shared<StillEventTaps>(),
        .eventMonitors = std::make_shared<StillEventMonitors>(),
        .applicationState = std::make_shared<StillApplicationState>(),
        .audioDevices = std::make_shared<StillAudioDevices>(machine.devices, machine.defaultInputDeviceUID),
        .speechRecognizer = std::make_shared<StillSpeechRecognizer>(machine.speechModel),
        .speechServerSetup = machine.speechServer ? std::make_shared<StillSpeechServerSetup>(*machine.speechServer)
                                                  : nullptr,
        .languageModel = std::make_shared<StillLanguageModel>(machine.languageModel),
        .wordTokenizer = std::make_shared<StillWordTokenizer>(),
        .accessibility = std::make_shared<StillAccessibility>(),
        .keyboardEvents = std::make_shared<StillKeyboardEvents>(),
        .pasteboard = std::make_shared<StillPasteboard>(),
        .workspace = std::make_shared<StillWorkspace>(),
        .windowList = std::make_shared<StillWindowList>(),
        .fileManager = std::make_shared<StillFileManager>(),
        .wallClock = std::make_shared<StillWallClock>(),
        .processRunner = std::make_shared<StillProcessRunner>(),
        .translocation = std::make_shared<StillTranslocation>(),
    };
}

std::unique_ptr<Window> makeStillWindow()
{
    // Each call returns a new, independent window.
    return std::make_unique<StillWindow>();
}

} // namespace orvane::platform
