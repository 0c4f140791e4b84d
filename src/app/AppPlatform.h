#pragma once

#include "app/OneTimeNotices.h"
#include "app/WindowFactory.h"
#include "async/Executor.h"
#include "pipeline/OverlayController.h"
#include "platform/Accessibility.h"
#include "platform/ApplicationInformation.h"
#include "platform/ApplicationState.h"
#include "platform/AudioDevices.h"
#include "platform/AudioEngine.h"
#include "platform/EventMonitor.h"
#include "platform/EventTap.h"
#include "platform/FileManager.h"
#include "platform/InputMethodSwitch.h"
#include "platform/KeyboardEventPoster.h"
#include "platform/LanguageModel.h"
#include "platform/LoginItem.h"
#include "platform/Pasteboard.h"
#include "platform/SoftwareUpdater.h"
#include "platform/SpeechRecognizer.h"
#include "platform/SpeechServerSetup.h"
#include "platform/StringTables.h"
#include "platform/SystemPermissions.h"
#include "platform/UserDefaults.h"
#include "platform/WallClock.h"
#include "platform/WindowList.h"
#include "platform/WordTokenizer.h"
#include "platform/Workspace.h"
#include "relocation/MoveScript.h"
#include "relocation/RelocationEnvironment.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::app {

// What moving the application into an Applications folder needs to know about the running
// program. Only a platform whose application is a movable bundle supplies it.
struct AppRelocation {
    // The running application bundle.
    std::filesystem::path bundleURL;
    // Its bundle identifier, when it has one.
    std::optional<std::string> bundleIdentifier;
    // The user's home folder.
    std::filesystem::path homeDirectoryURL;
    // The process's full argument list, the program's path first: a copy started after a move
    // finds its cleanup request there.
    std::vector<std::string> arguments;
    // The tools and services relocation runs; they must outlive the model.
    relocation::RelocationEnvironment environment;
    // The owner of a copy installed with administrator rights.
    relocation::UserIdentity user;
    // Asks this application to quit, after the new copy has started.
    std::function<void()> terminateApplication;
    // Runs the moves; null: the mover starts a thread of its own.
    async::Executor* moverExecutor = nullptr;
};

// Everything the application model is built from: the executors and one object per platform
// service. The desktop fills it with the platform's adapters, tests with fakes. Every pointer
// must be set, except `speechServerSetup` and `relocation`. The model keeps the services alive for as long as it lives;
// the executors must outlive it.
//
// Threads: the model calls every service from the main executor's thread, except where the
// service's own header allows other threads and a component says it uses them: the speech
// recogniser, the language model, the word tokenizer, accessibility, keyboard events and the
// workspace's frontmost-application query from the background executor (speech, filler removal
// and insertion run there), the file manager's writes from the background executor too (the
// history's), the audio devices' queries and the audio engine's input questions from the
// background executor as well (they may wait for the sound server), the audio devices' change
// handler and the audio engine's tap from the adapter's threads, and the permissions' microphone
// completion from any thread.
struct AppPlatform {
    // The main thread's executor: every operation of the model, its tasks and every handler it
    // installs run here.
    async::Executor& mainExecutor;
    // Where transcription, filler removal, insertion and the questions to the sound server do
    // their work while the main thread's task waits, and where the input history is written.
    async::Executor& background;

    std::shared_ptr<platform::UserDefaults> defaults;
    std::shared_ptr<const platform::StringTables> strings;
    std::shared_ptr<platform::SystemPermissions> permissions;
    // The system's record that starts the application at login.
    std::shared_ptr<platform::LoginItem> loginItem;

    // Watching the keyboard for the shortcut, and recording a new one.
    std::shared_ptr<platform::EventTapFactory> eventTaps;
    std::shared_ptr<platform::EventMonitorFactory> eventMonitors;
    std::shared_ptr<const platform::ApplicationState> applicationState;

    // Microphones, and a new audio engine for every dictation.
    std::shared_ptr<platform::AudioDevices> audioDevices;
    std::function<std::unique_ptr<platform::AudioEngine>()> makeAudioEngine;
    std::shared_ptr<platform::SpeechRecognizer> speechRecognizer;
    // The speech server the recogniser uses, where it is a server run by the user; null
    // otherwise (the settings then show the model's status alone).
    std::shared_ptr<platform::SpeechServerSetup> speechServerSetup{};

    // Filler removal: the language model of the contextual judge on a server, whether an address
    // can be that server's (any thread), and the word tokenizer (also the built-in judge's).
    std::shared_ptr<platform::LanguageModel> languageModel;
    std::function<bool(std::string_view)> isValidLanguageModelEndpoint;
    std::shared_ptr<const platform::WordTokenizer> wordTokenizer;

    // Putting text into other applications, and finding the one in front.
    std::shared_ptr<platform::Accessibility> accessibility;
    std::shared_ptr<platform::KeyboardEventPoster> keyboardEvents;
    // Switches an input method that composes to direct input while text is typed; null: keys go
    // into whatever input method there is.
    std::shared_ptr<platform::InputMethodSwitch> inputMethod{};
    std::shared_ptr<platform::Pasteboard> pasteboard;
    std::shared_ptr<platform::Workspace> workspace;
    std::shared_ptr<const platform::WindowList> windowList;

    // The input history: its folder, the file manager that writes it, and the time of entries.
    std::filesystem::path historyDirectory;
    std::shared_ptr<platform::FileManager> fileManager;
    std::shared_ptr<const platform::WallClock> wallClock;

    // The application shell: the recording overlay, the windows, what the packaging records and
    // the software updater (created, not started).
    std::shared_ptr<pipeline::OverlayController> overlay;
    std::shared_ptr<WindowFactory> windows;
    std::shared_ptr<const platform::ApplicationInformation> applicationInformation;
    std::shared_ptr<platform::SoftwareUpdater> softwareUpdater;
    // What this session's platform tells the user once, at the first launch it applies to (a
    // Wayland session: which windows dictation reaches), in this order. May be empty.
    std::vector<OneTimeNotice> startupNotices;

    // Moving the application into an Applications folder; nullopt where the application is no
    // movable bundle (Linux: the package manager or the user places it), so no move is offered
    // and no cleanup after a move is looked for.
    std::optional<AppRelocation> relocation;
};

} // namespace orvane::app
