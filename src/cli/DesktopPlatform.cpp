/*
 * Builds the desktop application's platform: the X11 desktop and its typist, the network clients,
 * the stored settings, the string tables and a focus service, and on a wlroots session the
 * compositor's clipboard and toplevel list. appPlatform then picks the speech input, either the
 * sound server and speech server or a replayed file and its results, and routes keys, target
 * windows and the window list through the Wayland adapters wherever they exist, otherwise through
 * X11's alone. The destructor stops the network clients before the executors go and gives the main
 * executor a last turn to run what is left.
 */
#include "cli/DesktopPlatform.h"

#include "cli/WaylandTyping.h"
#include "cli/X11Desktop.h"
#include "pipeline/InputTiming.h"
#include "platform/atspi/AtspiAccessibility.h"
#include "platform/BundleIdentifier.h"
#include "platform/curl/CurlHttpClient.h"
#include "platform/ime/DBusInputMethodSwitch.h"
#include "platform/json/JsonStringTables.h"
#include "platform/llm/HttpLanguageModel.h"
#include "platform/llm/LanguageModelServerSettings.h"
#include "platform/mecab/MecabWordTokenizer.h"
#include "platform/posix/BuildApplicationInformation.h"
#include "platform/posix/LocaleEnvironment.h"
#include "platform/posix/NoSoftwareUpdater.h"
#include "platform/posix/PlistUserDefaults.h"
#include "platform/posix/PosixFileManager.h"
#include "platform/posix/ResourcesDirectory.h"
#include "platform/pulse/PulseAudioDevices.h"
#include "platform/pulse/PulseAudioEngine.h"
#include "platform/pulse/PulseConnection.h"
#include "platform/pulse/PulseMicrophoneAuthorization.h"
#include "platform/qt/QtPasteboard.h"
#include "platform/recorded/RecordedSpeechRecognizer.h"
#include "platform/recorded/WavFile.h"
#include "platform/recorded/WavFileAudioDevices.h"
#include "platform/recorded/WavFileAudioEngine.h"
#include "platform/speechserver/AnySpeechServerRecognizer.h"
#include "platform/speechserver/SpeechServerSettings.h"
#include "platform/speechserver/UserDefaultsSpeechServerSetup.h"
#include "platform/speechserver/WebSocketClient.h"
#include "platform/wayland/WaylandConnection.h"
#include "platform/wayland/WaylandDataControlPasteboard.h"
#include "platform/wayland/WaylandKeyboardEventPoster.h"
#include "platform/wayland/WaylandToplevelWindowList.h"
#include "platform/wayland/WaylandToplevelWorkspace.h"
#include "platform/wayland/WaylandToplevels.h"
#include "platform/WallClock.h"
#include "platform/x11/X11Compositor.h"
#include "platform/x11/X11FocusLocator.h"
#include "platform/x11/X11InputTrust.h"
#include "platform/x11/X11KeyboardEventPoster.h"
#include "platform/x11/X11WindowList.h"
#include "platform/x11/X11Workspace.h"
#include "platform/x11/XTestTypist.h"
#include "platform/xdg/DesktopMotionPreference.h"
#include "platform/xdg/LinuxSystemPermissions.h"
#include "platform/xdg/XdgAutostart.h"
#include "platform/xdg/XdgDirectories.h"

#include <atomic>
#include <cstdlib>
#include <memory>

namespace orvane::cli {

namespace {

// Both variables must name a non-empty path for a replay; if only one is set, the input is live.
constexpr const char* replayAudioVariable = "ORVANE_REPLAY_AUDIO";
constexpr const char* replayResultsVariable = "ORVANE_REPLAY_RESULTS";

// On a Wayland session the user learns once what reaches which apps: with a compositor that lets
// the program type (a virtual keyboard), Wayland's apps get typed text too; without one, only
// XWayland's apps are reached.
const app::OneTimeNotice waylandNotice{"wayland", "notice.wayland.title", "notice.wayland.message"};
// Its identifier differs from the other notice's, so a user who gains a virtual keyboard is told
// once more.
const app::OneTimeNotice waylandTypingNotice{"wayland.typing", "notice.wayland.title",
                                             "notice.wayland.typing.message"};

// Outside a Wayland session there is no notice. Inside one there is exactly one, chosen by whether
// Wayland's apps can be typed into.
std::vector<app::OneTimeNotice> sessionNotices(bool typesIntoWaylandApps)
{
    if (!platform::WaylandConnection::isWaylandSession()) return {};
    return {typesIntoWaylandApps ? waylandTypingNotice : waylandNotice};
}

// An unset variable and an empty one both count as absent.
std::optional<std::filesystem::path> environmentPath(const char* name)
{
    const char* value = std::getenv(name);
    if (!value || !*value) return std::nullopt;
    return std::filesystem::path(value);
}

} // namespace

// The parts of a speech input that appPlatform moves into the application's platform one by one.
struct DesktopPlatform::SpeechInput {
    std::shared_ptr<platform::AudioDevices> devices;
    std::function<std::unique_ptr<platform::AudioEngine>()> makeEngine;
    platform::LinuxSystemPermissions::MicrophoneAuthorization authorization;
    std::shared_ptr<platform::SpeechRecognizer> recognizer;
    // Null for replayed results.
    std::shared_ptr<platform::SpeechServerSetup> serverSetup{};
};

// Returns nothing unless both variables name a path.
std::optional<DesktopPlatform::Replay> DesktopPlatform::replayFromEnvironment()
{
    const auto audio = environmentPath(replayAudioVariable);
    const auto results = environmentPath(replayResultsVariable);
    if (!audio || !results) return std::nullopt;
    return Replay{*audio, *results};
}

// Members are initialised in header order. desktop_ comes first because the typist is built from
// its display, keymap, watcher, injected events and executor, and focusQueries_ comes before
// focus_, which runs its queries there.
DesktopPlatform::DesktopPlatform()
    : desktop_(std::make_shared<X11Desktop>())
    , typist_(std::make_unique<platform::XTestTypist>(desktop_->display, desktop_->keymap, desktop_->watcher,
                                                      desktop_->injected, desktop_->executor))
    , httpClient_(std::make_unique<platform::CurlHttpClient>())
    , speechServerClient_(std::make_unique<platform::WebSocketClient>())
    , defaults_(std::make_shared<platform::PlistUserDefaults>(platform::standardUserDefaultsPath()))
    , strings_(std::make_shared<const platform::JsonStringTables>(platform::resourcesDirectory() / "strings",
                                                                 platform::languageFromEnvironment()))
    , workspace_(std::make_shared<platform::X11Workspace>())
    , focus_(std::make_shared<app::FocusLocationService>(std::make_shared<platform::X11FocusLocator>(),
                                                         desktop_->executor, focusQueries_))
{
    // The app ids of this program's windows: its desktop file's name, its X11 window class.
    WlrootsSession wlroots = wlrootsSession({std::string(platform::bundleIdentifier), "Orvane", "orvane"});
    // Both stay null unless a wlroots compositor offers data-control and the toplevel list.
    waylandPasteboard_ = std::move(wlroots.pasteboard);
    toplevels_ = std::move(wlroots.toplevels);
    // The compositor's clipboard, where there is one, serves every window; Qt's clipboard is the
    // fallback.
    if (waylandPasteboard_) {
        pasteboard_ = waylandPasteboard_;
    } else {
        pasteboard_ = std::make_shared<platform::QtPasteboard>();
    }
}

// The HTTP client is stopped first, then the speech server's client, so no transfer resumes on an
// executor that is already gone.
DesktopPlatform::~DesktopPlatform()
{
    // Transfers still waiting for a server (a judgement given up at its time limit, a
    // transcription, a recogniser connection) end before the executors they resume on.
    httpClient_->shutdown();
    speechServerClient_->shutdown();
    // The tasks that the model and its views cancelled as they went (the accessibility watch, the
    // onboarding's refresh) end in the main executor's next turn, which the finished event loop
    // no longer gives: they take it here, rather than be dropped asleep with their frames.
    desktop_->executor.runUntilIdle();
}

async::Executor& DesktopPlatform::mainExecutor() noexcept
{
    return desktop_->executor;
}

// The returned functions keep the desktop and a pointer to background_, so they must not outlive
// this object.
ui::RecordingOverlayPanel::Environment DesktopPlatform::overlayEnvironment()
{
    // The desktop's setting is read in the background, from now on: the first reading loads
    // GSettings' backend, which can hold the GUI thread for a fifth of a second as the overlay
    // opens. The overlay gets the latest reading, and each question starts a fresh one.
    const auto reducesMotion = std::make_shared<std::atomic<bool>>(false);
    // Each call posts one reading to the background pool, which stores its result when done.
    const auto read = [reducesMotion, background = &background_] {
        background->post([reducesMotion] { reducesMotion->store(platform::desktopPrefersReducedMotion()); });
    };
    // The first reading starts now, so GSettings is loaded before the overlay first asks.
    read();
    return {
        .reduceMotion =
            [reducesMotion, read] {
                // Returns the latest finished reading and starts a new one. Until the first
                // reading finishes, the answer is the initial false.
                read();
                return reducesMotion->load();
            },
        .isCompositing = [desktop = desktop_] { return platform::isCompositingManagerRunning(desktop->display); },
        .locateFocus = locateFocus(),
    };
}

ui::LocateFocus DesktopPlatform::locateFocus() const
{
    // The callable holds its own reference to the focus service, so the service lives as long as
    // any copy of it.
    return [focus = focus_](app::FocusLocationService::Answer answer) { return focus->locate(std::move(answer)); };
}

// A single PulseAudio connection is shared by the device list, every engine made later and the
// access checks.
DesktopPlatform::SpeechInput DesktopPlatform::liveSpeechInput()
{
    const auto connection = std::make_shared<platform::PulseConnection>();
    const auto access = std::make_shared<platform::PulseMicrophoneAuthorization>(connection);
    // The shared settings are copied into the lambdas, which load the server settings and the
    // timing each time they are asked, not once here.
    const auto defaults = defaults_;
    return {
        .devices = std::make_shared<platform::PulseAudioDevices>(connection),
        .makeEngine = [connection]() -> std::unique_ptr<platform::AudioEngine> {
            return std::make_unique<platform::PulseAudioEngine>(connection);
        },
        .authorization = {.status = [access] { return access->microphoneAuthorizationStatus(); },
                          .request = [access](std::function<void(bool)> completion) {
                              access->requestMicrophoneAccess(std::move(completion));
                          }},
        .recognizer = std::make_shared<platform::AnySpeechServerRecognizer>(
            [defaults] { return platform::SpeechServerSettings::load(*defaults); }, *speechServerClient_, *httpClient_,
            platform::TranscriptionServerRecognizer::Options{
                // The timing is read again as the dictation starts, as the controller reads it.
                .sendsPiecesAtPauses =
                    [defaults] { return pipeline::loadInputTiming(*defaults) == pipeline::InputTiming::streaming; },
                .silencePhrases = platform::SilencePhrases::load(platform::resourcesDirectory() /
                                                                 platform::SilencePhrases::resourcePath),
            }),
        .serverSetup =
            std::make_shared<platform::UserDefaultsSpeechServerSetup>(defaults, *speechServerClient_, *httpClient_),
    };
}

// The WAV file is read once, here. Every engine made later shares it and plays it at real-time
// pace, and the recorded results are replayed on the background pool. There is no server setup, so
// serverSetup stays null.
DesktopPlatform::SpeechInput DesktopPlatform::replayedSpeechInput(const Replay& replay)
{
    const auto file = std::make_shared<const platform::WavFile>(platform::WavFile::read(replay.audio));
    return {
        .devices = std::make_shared<platform::WavFileAudioDevices>(replay.audio.string(), file->format().channelCount),
        .makeEngine = [file]() -> std::unique_ptr<platform::AudioEngine> {
            return std::make_unique<platform::WavFileAudioEngine>(file, platform::WavFileAudioEngine::Pace::realTime);
        },
        // A file asks nobody for access.
        .authorization = {.status = [] { return platform::MicrophoneAuthorizationStatus::authorized; },
                          .request = [](std::function<void(bool)> completion) { completion(true); }},
        .recognizer = std::make_shared<platform::RecordedSpeechRecognizer>(replay.results, background_),
    };
}

// Services that are members of the desktop are handed out as aliasing shared_ptrs. Each one keeps
// the whole X11Desktop alive while it points at its member.
app::AppPlatform DesktopPlatform::appPlatform(std::shared_ptr<pipeline::OverlayController> overlay,
                                              std::shared_ptr<app::WindowFactory> windows)
{
    // Services that live in the desktop share its lifetime.
    const auto part = [this]<typename Service>(Service& service) { return std::shared_ptr<Service>(desktop_, &service); };

    // The environment is read again each time this is called.
    const auto replay = replayFromEnvironment();
    SpeechInput speech = replay ? replayedSpeechInput(*replay) : liveSpeechInput();
    const bool inputTrusted = platform::isX11InputTrusted();
    // The accessibility thread asks the workspace, which therefore stays as long as it does.
    const auto workspace = workspace_;
    // The deleter holds a copy of the workspace pointer, so the workspace is released only after
    // the accessibility service has been deleted.
    const auto accessibility = std::shared_ptr<platform::AtspiAccessibility>(
        new platform::AtspiAccessibility(*workspace, inputTrusted),
        [workspace](const platform::AtspiAccessibility* service) { delete service; });
    const auto defaults = defaults_;
    const auto executable = platform::runningExecutable();
    // By default keys go through XTest, which reaches X11's and XWayland's windows.
    std::shared_ptr<platform::KeyboardEventPoster> keyboardEvents =
        std::make_shared<platform::X11KeyboardEventPoster>(*typist_, desktop_->keymap, desktop_->executor);
    // Null unless the compositor offers a virtual keyboard; this also decides which startup notice
    // is shown.
    const auto waylandKeys = waylandKeyboard();
    if (waylandKeys) {
        std::shared_ptr<platform::KeyboardEventPoster> waylandEvents = waylandKeys;
        // With the compositor's clipboard, paste keys for Wayland's windows also go through that
        // clipboard and the toplevel list.
        if (waylandPasteboard_) waylandEvents = waylandPasteKeys(waylandKeys, waylandPasteboard_, toplevels_);
        // X11's workspace decides, key by key, whether the X11 route or the Wayland route is
        // taken.
        keyboardEvents = std::make_shared<SessionKeyboardEventPoster>(keyboardEvents, waylandEvents, workspace_);
    }
    // Without the toplevel list no Wayland window can be named as the target: X11's adapters
    // alone, and a dictation's pieces wait on the clipboard while a Wayland window is in front.
    std::shared_ptr<platform::Workspace> targetWorkspace = workspace_;
    // Only X11's window list and workspace are used unless the toplevel list exists.
    std::shared_ptr<platform::WindowList> windowList = std::make_shared<platform::X11WindowList>();
    if (toplevels_) {
        targetWorkspace = std::make_shared<SessionWorkspace>(
            workspace_, std::make_shared<platform::WaylandToplevelWorkspace>(toplevels_));
        windowList = std::make_shared<SessionWindowList>(
            windowList, std::make_shared<platform::WaylandToplevelWindowList>(toplevels_), workspace_);
    }

    // Replay or not, the speech fields come from one SpeechInput, and the clipboard is the one the
    // constructor chose.
    return {
        .mainExecutor = desktop_->executor,
        .background = background_,
        .defaults = defaults_,
        .strings = strings_,
        .permissions = std::make_shared<platform::LinuxSystemPermissions>(std::move(speech.authorization), inputTrusted),
        .loginItem = std::make_shared<platform::XdgAutostart>(platform::XdgAutostart::userFolder(), executable,
                                                              platform::isInBuildOutput(executable)),
        .eventTaps = part(desktop_->eventTaps),
        .eventMonitors = part(desktop_->eventMonitors),
        .applicationState = part(desktop_->application),
        .audioDevices = std::move(speech.devices),
        .makeAudioEngine = std::move(speech.makeEngine),
        .speechRecognizer = std::move(speech.recognizer),
        .speechServerSetup = std::move(speech.serverSetup),
        .languageModel = std::make_shared<platform::HttpLanguageModel>(
            [defaults] { return platform::LanguageModelServerSettings::load(*defaults); }, *httpClient_,
            desktop_->executor),
        .isValidLanguageModelEndpoint = platform::LanguageModelServerSettings::isValidEndpoint,
        .wordTokenizer = std::make_shared<const platform::MecabWordTokenizer>(),
        .accessibility = accessibility,
        .keyboardEvents = std::move(keyboardEvents),
        .inputMethod =
            std::make_shared<platform::DBusInputMethodSwitch>(platform::InputMethodLocations::fromEnvironment()),
        .pasteboard = pasteboard_,
        .workspace = std::move(targetWorkspace),
        .windowList = std::move(windowList),
        .historyDirectory = platform::applicationDataDirectory(),
        .fileManager = std::make_shared<platform::PosixFileManager>(),
        .wallClock = std::make_shared<platform::SystemWallClock>(),
        .overlay = std::move(overlay),
        .windows = std::move(windows),
        .applicationInformation = std::make_shared<platform::BuildApplicationInformation>("Orvane", ORVANE_VERSION),
        .softwareUpdater = std::make_shared<platform::NoSoftwareUpdater>(),
        .startupNotices = sessionNotices(waylandKeys != nullptr),
        .relocation = std::nullopt,
    };
}

} // namespace orvane::cli
