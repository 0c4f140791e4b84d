#include "cli/DesktopPlatform.h"

#include "cli/InterimDesktopAdapters.h"
#include "cli/X11Desktop.h"
#include "platform/JsonStringTables.h"
#include "platform/WallClock.h"
#include "platform/linux/BuildApplicationInformation.h"
#include "platform/linux/CurlHttpClient.h"
#include "platform/linux/DesktopMotionPreference.h"
#include "platform/linux/HttpLanguageModel.h"
#include "platform/linux/LanguageModelServerSettings.h"
#include "platform/linux/LocaleEnvironment.h"
#include "platform/linux/MecabWordTokenizer.h"
#include "platform/linux/NoSoftwareUpdater.h"
#include "platform/linux/PlistUserDefaults.h"
#include "platform/linux/PosixFileManager.h"
#include "platform/linux/ResourcesDirectory.h"
#include "platform/linux/X11Compositor.h"
#include "platform/linux/X11KeyboardEventPoster.h"
#include "platform/linux/XTestTypist.h"
#include "platform/linux/XdgDirectories.h"
#include "platform/recorded/RecordedSpeechRecognizer.h"
#include "platform/recorded/WavFile.h"
#include "platform/recorded/WavFileAudioDevices.h"
#include "platform/recorded/WavFileAudioEngine.h"

#include <cstdlib>

namespace orvane::cli {

namespace {

constexpr const char* replayAudioVariable = "ORVANE_REPLAY_AUDIO";
constexpr const char* replayResultsVariable = "ORVANE_REPLAY_RESULTS";

std::optional<std::filesystem::path> environmentPath(const char* name)
{
    const char* value = std::getenv(name);
    if (!value || !*value) return std::nullopt;
    return std::filesystem::path(value);
}

} // namespace

DesktopPlatform::Replay DesktopPlatform::replayFromEnvironment()
{
    const auto audio = environmentPath(replayAudioVariable);
    const auto results = environmentPath(replayResultsVariable);
    if (audio && results) return {*audio, *results};
    const auto samples = platform::resourcesDirectory() / "samples";
    return {samples / "tenki.wav", samples / "tenki.json"};
}

DesktopPlatform::DesktopPlatform()
    : desktop_(std::make_shared<X11Desktop>())
    , typist_(std::make_unique<platform::XTestTypist>(desktop_->display, desktop_->keymap, desktop_->watcher,
                                                      desktop_->injected, desktop_->executor))
    , httpClient_(std::make_unique<platform::CurlHttpClient>())
    , defaults_(std::make_shared<platform::PlistUserDefaults>(platform::standardUserDefaultsPath()))
    , strings_(std::make_shared<const platform::JsonStringTables>(platform::resourcesDirectory() / "strings",
                                                                 platform::languageFromEnvironment()))
    , pasteboard_(std::make_shared<QtClipboardPasteboard>())
{
}

DesktopPlatform::~DesktopPlatform()
{
    // A judgement given up at its time limit may still be waiting for the server.
    httpClient_->shutdown();
}

async::Executor& DesktopPlatform::mainExecutor() noexcept
{
    return desktop_->executor;
}

ui::OverlayController::Environment DesktopPlatform::overlayEnvironment() const
{
    return {
        .reduceMotion = [] { return platform::desktopPrefersReducedMotion(); },
        .isCompositing = [desktop = desktop_] { return platform::isCompositingManagerRunning(desktop->display); },
    };
}

app::AppPlatform DesktopPlatform::appPlatform(std::shared_ptr<pipeline::OverlayController> overlay,
                                              std::shared_ptr<app::WindowFactory> windows)
{
    // Services that live in the desktop share its lifetime.
    const auto part = [this]<typename Service>(Service& service) { return std::shared_ptr<Service>(desktop_, &service); };

    const Replay replay = replayFromEnvironment();
    const auto file = std::make_shared<const platform::WavFile>(platform::WavFile::read(replay.audio));
    const auto workspace = std::make_shared<ActiveWindowWorkspace>();
    const auto defaults = defaults_;

    return {
        .mainExecutor = desktop_->executor,
        .background = background_,
        .defaults = defaults_,
        .strings = strings_,
        .permissions = std::make_shared<GrantedPermissions>(),
        .eventTaps = part(desktop_->eventTaps),
        .eventMonitors = part(desktop_->eventMonitors),
        .applicationState = part(desktop_->application),
        .audioDevices = std::make_shared<platform::WavFileAudioDevices>(replay.audio.string(),
                                                                        file->format().channelCount),
        .makeAudioEngine = [file]() -> std::unique_ptr<platform::AudioEngine> {
            return std::make_unique<platform::WavFileAudioEngine>(file, platform::WavFileAudioEngine::Pace::realTime);
        },
        .speechRecognizer = std::make_shared<platform::RecordedSpeechRecognizer>(replay.results, background_),
        .languageModel = std::make_shared<platform::HttpLanguageModel>(
            [defaults] { return platform::LanguageModelServerSettings::load(*defaults); }, *httpClient_,
            desktop_->executor),
        .wordTokenizer = std::make_shared<const platform::MecabWordTokenizer>(),
        .accessibility = std::make_shared<InputOnlyAccessibility>(),
        .keyboardEvents =
            std::make_shared<platform::X11KeyboardEventPoster>(*typist_, desktop_->keymap, desktop_->executor),
        .pasteboard = pasteboard_,
        .workspace = workspace,
        .windowList = std::make_shared<ActiveWindowList>(workspace),
        .historyDirectory = platform::applicationDataDirectory(),
        .fileManager = std::make_shared<platform::PosixFileManager>(),
        .wallClock = std::make_shared<platform::SystemWallClock>(),
        .overlay = std::move(overlay),
        .windows = std::move(windows),
        .applicationInformation = std::make_shared<platform::BuildApplicationInformation>("Orvane", ORVANE_VERSION),
        .softwareUpdater = std::make_shared<platform::NoSoftwareUpdater>(),
        .relocation = std::nullopt,
    };
}

} // namespace orvane::cli
