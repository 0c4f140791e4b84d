#pragma once

#include "app/AppModel.h"
#include "async/ManualExecutor.h"
#include "platform/AudioDevices.h"
#include "platform/InMemoryUserDefaults.h"
#include "platform/LanguageModel.h"
#include "platform/SpeechRecognizer.h"
#include "platform/StringTables.h"
#include "platform/SystemPermissions.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orvane::ui {

// What the still desktop's machine looks like.
struct StillDesktopState {
    platform::MicrophoneAuthorizationStatus microphone = platform::MicrophoneAuthorizationStatus::authorized;
    bool accessibilityTrusted = true;
    std::vector<platform::AudioDeviceDescription> devices;
    std::optional<std::string> defaultInputDeviceUID;
    platform::SpeechAssetStatus speechModel = platform::SpeechAssetStatus::installed;
    platform::LanguageModelAvailability languageModel = platform::LanguageModelAvailability::available;
    std::string displayName = std::string(app::AppModel::fallbackDisplayName);
    std::string versionString = std::string(app::AppModel::fallbackVersionString);
};

// An application model on a desktop that stands still, for drawing the views without a desktop
// session (screenshots for documentation and review): every platform service answers from a
// fixed state, settings live in memory, and nothing reaches the real machine: no key is
// watched or typed, no microphone opened, no file written, no window opened. Time is virtual;
// the model's start-up tasks have run when the constructor returns.
class StillDesktop {
public:
    StillDesktop(const StillDesktopState& state, std::shared_ptr<const platform::StringTables> strings);
    ~StillDesktop();
    StillDesktop(const StillDesktop&) = delete;
    StillDesktop& operator=(const StillDesktop&) = delete;

    [[nodiscard]] app::AppModel& model() const noexcept { return *model_; }
    [[nodiscard]] async::ManualExecutor& executor() noexcept { return executor_; }
    [[nodiscard]] platform::InMemoryUserDefaults& defaults() const noexcept { return *defaults_; }

private:
    async::ManualExecutor executor_;
    std::shared_ptr<platform::InMemoryUserDefaults> defaults_;
    std::shared_ptr<app::AppModel> model_;
};

} // namespace orvane::ui
