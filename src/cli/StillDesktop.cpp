/*
 * Builds a real application model on the still platform so views can be drawn without a desktop
 * session. The constructor creates StillServices from the state's machine and wires them into
 * AppModel::create, with stubs for the overlay and windows, an in-memory defaults store and one
 * ManualExecutor as both main and background executor. It then drains that executor so start-up
 * work has run. The destructor drops the model first, then drains the executor and advances its
 * virtual clock so leftover tasks finish while the services still exist.
 */
#include "cli/StillDesktop.h"

#include "platform/llm/LanguageModelServerSettings.h"
#include "platform/posix/BuildApplicationInformation.h"
#include "platform/posix/NoSoftwareUpdater.h"

#include <chrono>
#include <stdexcept>

namespace orvane::cli {

namespace {

using namespace std::chrono_literals;

// Accepts every overlay request and draws nothing.
class StillOverlay final : public pipeline::OverlayController {
public:
    void show(pipeline::RecordingOverlayMode, const std::string&, float) override {}
    void hide() override {}
};

// The model's own windows stay off the screen: the views are drawn by whoever holds the desktop.
class StillWindows final : public app::WindowFactory {
public:
    // Each factory method ignores its arguments and returns a still window.
    std::unique_ptr<platform::Window> makeOnboardingWindow(const platform::WindowDescription&, app::AppModel&,
                                                           app::OnboardingFlowModel&, std::function<void()>) override
    {
        return platform::makeStillWindow();
    }
    std::unique_ptr<platform::Window> makeSettingsWindow(const platform::WindowDescription&, app::AppModel&) override
    {
        return platform::makeStillWindow();
    }
    std::unique_ptr<platform::Window> makeAboutWindow(const platform::WindowDescription&, app::AppModel&) override
    {
        return platform::makeStillWindow();
    }
    std::unique_ptr<platform::Window> makeNoticeWindow(const platform::WindowDescription&, const std::string&,
                                                       std::function<void()>) override
    {
        return platform::makeStillWindow();
    }
    std::unique_ptr<platform::Window> makeMoveToApplicationsWindow(const platform::WindowDescription&,
                                                                   relocation::MoveToApplicationsController&) override
    {
        return platform::makeStillWindow();
    }
};

} // namespace

// executor_ is declared before defaults_ and model_, so it is built first and destroyed last,
// outliving every task the model queues on it.
StillDesktop::StillDesktop(const StillDesktopState& state, std::shared_ptr<const platform::StringTables> strings)
    : defaults_(std::make_shared<platform::InMemoryUserDefaults>())
{
    const platform::StillServices services = platform::makeStillServices(state.machine);
    model_ = app::AppModel::create({
        .mainExecutor = executor_,
        .background = executor_,
        .defaults = defaults_,
        .strings = std::move(strings),
        .permissions = services.permissions,
        .loginItem = services.loginItem,
        .eventTaps = services.eventTaps,
        .eventMonitors = services.eventMonitors,
        .applicationState = services.applicationState,
        .audioDevices = services.audioDevices,
        .makeAudioEngine = []() -> std::unique_ptr<platform::AudioEngine> {
            // Any attempt by the model to record fails loudly with logic_error instead of reaching
            // an audio device.
            throw std::logic_error("a still desktop records no audio");
        },
        .speechRecognizer = services.speechRecognizer,
        .speechServerSetup = services.speechServerSetup,
        .languageModel = services.languageModel,
        .isValidLanguageModelEndpoint = platform::LanguageModelServerSettings::isValidEndpoint,
        .wordTokenizer = services.wordTokenizer,
        .accessibility = services.accessibility,
        .keyboardEvents = services.keyboardEvents,
        .pasteboard = services.pasteboard,
        .workspace = services.workspace,
        .windowList = services.windowList,
        .historyDirectory = "/nonexistent/orvane-still-desktop",
        .fileManager = services.fileManager,
        .wallClock = services.wallClock,
        .overlay = std::make_shared<StillOverlay>(),
        .windows = std::make_shared<StillWindows>(),
        .applicationInformation =
            std::make_shared<platform::BuildApplicationInformation>(state.displayName, state.versionString),
        .softwareUpdater = std::make_shared<platform::NoSoftwareUpdater>(),
        .startupNotices = {},
        .relocation = std::nullopt,
    });
    // Create queues start-up work on the executor; running it here means the model is settled when
    // callers draw from it.
    executor_.runUntilIdle();
}

StillDesktop::~StillDesktop()
{
    // Tasks that outlive the model end once they run: let them, before the services go.
    model_.reset();
    // Resetting model_ before this drain lets the tasks it left behind run while the executor and
    // services are still alive.
    executor_.runUntilIdle();
    // Moving virtual time a minute on also fires delayed tasks due within that minute, which
    // runUntilIdle alone would leave pending.
    executor_.advance(1min);
}

} // namespace orvane::cli
