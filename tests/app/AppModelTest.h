#pragma once

#include "app/AppModel.h"
#include "async/ManualExecutor.h"
#include "FakeWindowFactory.h"
#include "platform/KeyCode.h"
#include "platform/ModifierFlag.h"
#include "platform/PcmBlock.h"
#include "platform/posix/PosixFileManager.h"
#include "platform/still/InMemoryUserDefaults.h"
#include "support/FakeAccessibility.h"
#include "support/FakeApplicationInformation.h"
#include "support/FakeApplicationState.h"
#include "support/FakeAudioDevices.h"
#include "support/FakeAudioEngine.h"
#include "support/FakeEventMonitors.h"
#include "support/FakeEventTap.h"
#include "support/FakeKeyboard.h"
#include "support/FakeKeyboardEventPoster.h"
#include "support/FakeLanguageModel.h"
#include "support/FakeLoginItem.h"
#include "support/FakePasteboard.h"
#include "support/FakeSoftwareUpdater.h"
#include "support/FakeSpeechRecognizer.h"
#include "support/FakeSpeechServerSetup.h"
#include "support/FakeSystemPermissions.h"
#include "support/FakeWindow.h"
#include "support/FakeWindowList.h"
#include "support/FakeWordTokenizer.h"
#include "support/FakeWorkspace.h"
#include "support/FixedWallClock.h"
#include "support/KeyStringTables.h"
#include "support/RecordingOverlay.h"
#include "support/TemporaryDirectory.h"
#include "support/TrackedExecutor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace orvane::app {

using namespace std::chrono_literals;

// The Space bar's key code.
inline constexpr std::uint16_t spaceKey = 49;

// User defaults in memory that count the writes of every key.
class WriteCountingDefaults final : public platform::UserDefaults {
public:
    [[nodiscard]] base::PropertyValue::Dictionary dictionaryRepresentation() const override
    {
        return values_.dictionaryRepresentation();
    }
    std::error_code synchronize() override { return {}; }

    [[nodiscard]] int writes(const std::string& key) const
    {
        const auto found = writes_.find(key);
        return found == writes_.end() ? 0 : found->second;
    }

private:
    [[nodiscard]] std::optional<base::PropertyValue> load(std::string_view key) const override
    {
        return values_.object(key);
    }
    void store(std::string_view key, std::optional<base::PropertyValue> value) override
    {
        ++writes_[std::string(key)];
        if (value)
            values_.set(key, std::move(*value));
        else
            values_.remove(key);
    }

    platform::InMemoryUserDefaults values_;
    std::map<std::string, int> writes_;
};

// An application model over fakes of every port, on one manual executor in virtual time (main
// and background alike, told apart), with its history in a temporary folder. The fakes start as
// a machine on which everything is granted, one microphone is present and the speech model is
// installed; tests change them before `makeModel`. Whatever a test does, the sound server is
// never asked on the main executor.
class AppModelTest : public ::testing::Test {
protected:
    AppModelTest()
    {
        permissions->microphoneStatus = platform::MicrophoneAuthorizationStatus::authorized;
        permissions->accessibilityTrusted = true;
        devices->list = {{7, "mic-1", std::string("Built-in Microphone"), 1}};
        devices->defaultInput = "mic-1";
        devices->onQuestion = [this](const std::string& question) { noteWhereAsked(question); };
        information->name = "Orvane";
        information->version = "1.0";
    }

    void TearDown() override
    {
        EXPECT_TRUE(askedOnMain.empty()) << "the sound server was asked on the main executor: " << askedOnMain.front();
    }

    void noteWhereAsked(const std::string& question)
    {
        if (main.isRunningJob()) askedOnMain.push_back(question);
    }

    ~AppModelTest() override
    {
        // Tasks that outlive the model end once they run: let them before the fakes go.
        model.reset();
        executor.runUntilIdle();
        executor.advance(1min);
    }

    AppPlatform platform()
    {
        return {
            .mainExecutor = main,
            .background = background,
            .defaults = defaults,
            .strings = strings,
            .permissions = permissions,
            .loginItem = loginItem,
            .eventTaps = taps,
            .eventMonitors = monitors,
            .applicationState = application,
            .audioDevices = devices,
            .makeAudioEngine =
                [this] {
                    auto engine = std::make_unique<testing::FakeAudioEngine>();
                    engine->probe()->onQuestion = [this](const std::string& question) { noteWhereAsked(question); };
                    if (configureEngine) configureEngine(*engine->probe());
                    engines.push_back(engine->probe());
                    return engine;
                },
            .speechRecognizer = recognizer,
            .speechServerSetup = speechServerSetup,
            .languageModel = languageModel,
            // The address check of the language-model adapter, in short.
            .isValidLanguageModelEndpoint = [](std::string_view endpoint) { return endpoint.starts_with("http://"); },
            .wordTokenizer = tokenizer,
            .accessibility = accessibility,
            .keyboardEvents = keyboardEvents,
            .pasteboard = pasteboard,
            .workspace = workspace,
            .windowList = windowList,
            .historyDirectory = directory.path() / "history",
            .fileManager = fileManager,
            .wallClock = wallClock,
            .overlay = overlay,
            .windows = windows,
            .applicationInformation = information,
            .softwareUpdater = updater,
            .startupNotices = startupNotices,
            .relocation = relocation,
        };
    }

    // Builds the model and lets its start-up tasks (the model-status query) run.
    AppModel& makeModel()
    {
        model = AppModel::create(platform());
        executor.runUntilIdle();
        return *model;
    }

    // A block of input as the microphone delivers it: 2048 frames of a quiet tone, 48 kHz stereo.
    static std::shared_ptr<const platform::PcmBlock> audioBlock()
    {
        std::vector<float> samples(2048 * 2);
        for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = (i % 20 < 10) ? 0.2F : -0.2F;
        return std::make_shared<const platform::PcmBlock>(
            platform::PcmBlock::fromInterleaved<float>(48000, 2, std::span<const float>(samples)));
    }

    // The microphone of the running dictation delivers `blocks` blocks.
    void speak(int blocks)
    {
        ASSERT_FALSE(engines.empty());
        for (int block = 0; block < blocks; ++block) {
            ASSERT_TRUE(engines.back()->deliver(audioBlock()));
            executor.runUntilIdle();
        }
    }

    // The recogniser's answer for the next dictation: `text` as one final result at the end.
    void recognizerWillHear(const std::string& text) { recognizer->resultsAtFinalize = {{text, true}}; }

    // The user holds the default shortcut (right Option alone), speaks and lets go.
    void dictateWithDefaultShortcut(int blocks = 3)
    {
        keyboard.press(platform::KeyCode::rightOption);
        executor.runUntilIdle();
        speak(blocks);
        keyboard.release(platform::KeyCode::rightOption);
        executor.runUntilIdle();
    }

    async::ManualExecutor executor;
    // The model's executors.
    testing::TrackedExecutor main{executor};
    testing::TrackedExecutor background{executor};
    std::vector<std::string> askedOnMain;
    testing::TemporaryDirectory directory;
    std::shared_ptr<WriteCountingDefaults> defaults = std::make_shared<WriteCountingDefaults>();
    // Every text is its key, so tests see which one was chosen; the about window's title format
    // shows its argument after the key.
    std::shared_ptr<testing::KeyStringTables> strings =
        std::make_shared<testing::KeyStringTables>(" %1", testing::KeyStringTables::Keys{"about.window.title"});
    std::shared_ptr<testing::FakeSystemPermissions> permissions = std::make_shared<testing::FakeSystemPermissions>();
    std::shared_ptr<testing::FakeLoginItem> loginItem = std::make_shared<testing::FakeLoginItem>();
    std::shared_ptr<testing::FakeEventTapFactory> taps = std::make_shared<testing::FakeEventTapFactory>();
    std::shared_ptr<testing::FakeEventMonitorFactory> monitors = std::make_shared<testing::FakeEventMonitorFactory>();
    std::shared_ptr<testing::FakeApplicationState> application = std::make_shared<testing::FakeApplicationState>();
    testing::FakeKeyboard keyboard{*taps, *monitors, *application};
    std::shared_ptr<testing::FakeAudioDevices> devices = std::make_shared<testing::FakeAudioDevices>();
    std::vector<std::shared_ptr<testing::FakeAudioEngine::Probe>> engines;
    // Scripts every audio engine as it is made.
    std::function<void(testing::FakeAudioEngine::Probe&)> configureEngine;
    std::shared_ptr<testing::FakeSpeechRecognizer> recognizer = std::make_shared<testing::FakeSpeechRecognizer>();
    // None: the recogniser is no server of the user's.
    std::shared_ptr<testing::FakeSpeechServerSetup> speechServerSetup;
    std::shared_ptr<testing::FakeLanguageModel> languageModel = std::make_shared<testing::FakeLanguageModel>();
    std::shared_ptr<testing::FakeWordTokenizer> tokenizer = std::make_shared<testing::FakeWordTokenizer>();
    std::shared_ptr<testing::FakeAccessibility> accessibility = std::make_shared<testing::FakeAccessibility>();
    std::shared_ptr<testing::FakeKeyboardEventPoster> keyboardEvents =
        std::make_shared<testing::FakeKeyboardEventPoster>();
    std::shared_ptr<testing::FakePasteboard> pasteboard = std::make_shared<testing::FakePasteboard>();
    std::shared_ptr<testing::FakeWorkspace> workspace = std::make_shared<testing::FakeWorkspace>();
    std::shared_ptr<testing::FakeWindowList> windowList = std::make_shared<testing::FakeWindowList>();
    std::shared_ptr<platform::PosixFileManager> fileManager = std::make_shared<platform::PosixFileManager>();
    std::shared_ptr<testing::FixedWallClock> wallClock = std::make_shared<testing::FixedWallClock>();
    std::shared_ptr<testing::RecordingOverlay> overlay = std::make_shared<testing::RecordingOverlay>();
    std::shared_ptr<testing::FakeWindowSystem> windowSystem = std::make_shared<testing::FakeWindowSystem>(application.get());
    std::shared_ptr<FakeWindowFactory> windows = std::make_shared<FakeWindowFactory>(windowSystem);
    std::shared_ptr<testing::FakeApplicationInformation> information =
        std::make_shared<testing::FakeApplicationInformation>();
    std::shared_ptr<testing::FakeSoftwareUpdater> updater = std::make_shared<testing::FakeSoftwareUpdater>();
    std::vector<OneTimeNotice> startupNotices;
    std::optional<AppRelocation> relocation;

    std::shared_ptr<AppModel> model;
};

} // namespace orvane::app
