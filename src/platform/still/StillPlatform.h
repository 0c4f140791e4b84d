#pragma once

#include "platform/Accessibility.h"
#include "platform/ApplicationState.h"
#include "platform/AudioDevices.h"
#include "platform/EventMonitor.h"
#include "platform/EventTap.h"
#include "platform/FileManager.h"
#include "platform/KeyboardEventPoster.h"
#include "platform/LanguageModel.h"
#include "platform/LoginItem.h"
#include "platform/Pasteboard.h"
#include "platform/ProcessRunner.h"
#include "platform/SpeechRecognizer.h"
#include "platform/SpeechServerSetup.h"
#include "platform/SystemPermissions.h"
#include "platform/TranslocationLookup.h"
#include "platform/WallClock.h"
#include "platform/Window.h"
#include "platform/WindowList.h"
#include "platform/WordTokenizer.h"
#include "platform/Workspace.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orvane::platform {

// What a machine that stands still looks like.
struct StillMachine {
    MicrophoneAuthorizationStatus microphone = MicrophoneAuthorizationStatus::authorized;
    bool accessibilityTrusted = true;
    // The tool the microphone's settings open; nullopt: none is installed.
    std::optional<std::string> soundSettingsTool = "pavucontrol";
    bool startsAtLogin = false;
    std::vector<AudioDeviceDescription> devices;
    std::optional<std::string> defaultInputDeviceUID;
    SpeechAssetStatus speechModel = SpeechAssetStatus::installed;
    // The speech server at ws://127.0.0.1:2700, as its check finds it; none: the recogniser is
    // no server of the user's.
    std::optional<SpeechServerStatus> speechServer = SpeechServerStatus::connected;
    LanguageModelAvailability languageModel = LanguageModelAvailability::available;
};

// The platform services of a machine that stands still, for drawing the views without a desktop
// session (screenshots for documentation and review): each answers from a fixed state, and
// nothing reaches the real machine: no key is watched or typed, no microphone opened, no file
// written, no process run, no window opened, and the clock stands at one moment.
struct StillServices {
    std::shared_ptr<SystemPermissions> permissions;
    std::shared_ptr<LoginItem> loginItem;
    std::shared_ptr<EventTapFactory> eventTaps;
    std::shared_ptr<EventMonitorFactory> eventMonitors;
    std::shared_ptr<const ApplicationState> applicationState;
    std::shared_ptr<AudioDevices> audioDevices;
    std::shared_ptr<SpeechRecognizer> speechRecognizer;
    // Null when the machine has no speech server.
    std::shared_ptr<SpeechServerSetup> speechServerSetup;
    std::shared_ptr<LanguageModel> languageModel;
    std::shared_ptr<const WordTokenizer> wordTokenizer;
    std::shared_ptr<Accessibility> accessibility;
    std::shared_ptr<KeyboardEventPoster> keyboardEvents;
    std::shared_ptr<Pasteboard> pasteboard;
    std::shared_ptr<Workspace> workspace;
    std::shared_ptr<const WindowList> windowList;
    std::shared_ptr<FileManager> fileManager;
    std::shared_ptr<const WallClock> wallClock;
    std::shared_ptr<ProcessRunner> processRunner;
    std::shared_ptr<const TranslocationLookup> translocation;
};

[[nodiscard]] StillServices makeStillServices(const StillMachine& machine);

// A window that never reaches the screen and never becomes key.
[[nodiscard]] std::unique_ptr<Window> makeStillWindow();

} // namespace orvane::platform
