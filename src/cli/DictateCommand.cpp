// orvane dictate: one whole dictation through the voice input controller, headless, from a
// sound file, with its overlay, insertions and history printed as JSON events.
#include "async/Background.h"
#include "async/BlockOn.h"
#include "async/Promise.h"
#include "async/RunLoop.h"
#include "async/ThreadPool.h"
#include "cli/Arguments.h"
#include "cli/Command.h"
#include "cli/DictationEvents.h"
#include "filler/FillerRemovalTextProcessor.h"
#include "filler/UserDefaultsFillerRemovalConfigurationProvider.h"
#include "pipeline/InputTiming.h"
#include "pipeline/VoiceInputController.h"
#include "platform/JsonStringTables.h"
#include "platform/SystemPermissions.h"
#include "platform/linux/LocaleEnvironment.h"
#include "platform/linux/MecabWordTokenizer.h"
#include "platform/linux/PlistUserDefaults.h"
#include "platform/linux/ResourcesDirectory.h"
#include "platform/recorded/RecordedSpeechRecognizer.h"
#include "platform/recorded/RecordedSpeechResults.h"
#include "platform/recorded/WavFileAudioDevices.h"
#include "platform/recorded/WavFileAudioEngine.h"
#include "speech/MicrophoneCapture.h"
#include "speech/SystemSpeechEngine.h"

#include <iostream>

namespace orvane::cli {

namespace {

using platform::WavFileAudioEngine;
using pipeline::RecordingOverlayMode;

// The technique identifiers that the printed insertions stand for.
constexpr const char* pasteMethodIdentifier = "clipboard-command-v";
constexpr const char* typingMethodIdentifier = "unicode-keyboard-events";

struct Options {
    std::string audio;
    std::string results;
    std::optional<pipeline::InputTiming> timing;
    bool fast = false;
};

Options parse(std::span<const std::string> args)
{
    Arguments arguments(args, {"fast", "microphone"});
    if (arguments.flag("microphone") || arguments.option("seconds"))
        throw UsageError("--microphone is not available in this build yet; dictate from a file with --audio FILE.wav");
    Options options;
    const auto audio = arguments.option("audio");
    if (!audio) throw UsageError("--audio FILE.wav is required");
    options.audio = *audio;
    options.results = arguments.option("results").value_or("");
    if (const auto timing = arguments.option("timing")) {
        options.timing = pipeline::inputTimingFromRawValue(*timing);
        if (!options.timing) throw UsageError("--timing is batch or streaming, not \"" + *timing + "\"");
    }
    const auto insert = arguments.option("insert").value_or("stdout");
    if (insert == "desktop") throw UsageError("--insert desktop is not available in this build yet; use --insert stdout");
    if (insert != "stdout") throw UsageError("--insert is stdout or desktop, not \"" + insert + "\"");
    options.fast = arguments.flag("fast");
    arguments.finish();
    return options;
}

// A machine whose microphone is a file asks for no permission.
class FileInputPermissions final : public platform::SystemPermissions {
public:
    [[nodiscard]] platform::MicrophoneAuthorizationStatus microphoneAuthorizationStatus() const override
    {
        return platform::MicrophoneAuthorizationStatus::authorized;
    }
    void requestMicrophoneAccess(std::function<void(bool)> completion) override { completion(true); }
    [[nodiscard]] bool isAccessibilityTrusted() const override { return true; }
    bool isAccessibilityTrustedPrompting() override { return true; }
    void openPrivacySettings(std::string_view, std::string_view) override {}
};

async::Task<pipeline::TranscriptPostProcessingResult> removeAlwaysFillers(
    std::shared_ptr<const filler::FillerRemovalConfigurationProviding> configuration,
    std::shared_ptr<const platform::WordTokenizer> tokenizer, async::Executor* background, std::string text)
{
    // Awaited as a named awaiter: g++ 12 destroys a capturing lambda in a co_await operand twice.
    auto removal = async::runInBackground(*background, [configuration, tokenizer, text = std::move(text)] {
        const auto settings = configuration->loadConfiguration();
        if (!settings.isEnabled) return pipeline::TranscriptPostProcessingResult{text, false, false};
        try {
            const auto occurrences = filler::FillerRemovalTextProcessor::findOccurrences(
                text, settings.entries, filler::FillerRemovalMode::always, *tokenizer);
            auto removed = filler::FillerRemovalTextProcessor::removeOccurrences(occurrences, text);
            return pipeline::TranscriptPostProcessingResult{std::move(removed.text), removed.leadingWhitespaceWasRemoved,
                                                            removed.trailingWhitespaceWasRemoved};
        } catch (const std::exception&) {
            // Post-processing never fails: the text stays as it is.
            return pipeline::TranscriptPostProcessingResult{text, false, false};
        }
    });
    co_return co_await removal;
}

// The dictation's post-processing: filler removal as the stored settings say, the `always`
// pass (the hybrid remover with its contextual judge takes this place once it exists).
pipeline::TranscriptPostProcessor makePostProcessor(std::shared_ptr<const platform::UserDefaults> defaults,
                                                    async::Executor& background)
{
    auto configuration = std::make_shared<const filler::UserDefaultsFillerRemovalConfigurationProvider>(defaults);
    auto tokenizer = std::make_shared<const platform::MecabWordTokenizer>();
    return pipeline::TranscriptPostProcessor([configuration, tokenizer, background = &background](std::string text) {
        return removeAlwaysFillers(configuration, tokenizer, background, std::move(text));
    });
}

// The headless workspace's streaming sessions: the insertion target is always the current
// one, and text held back for the pasteboard is printed as a pasteboard event. The session
// construction with a target check and a pasteboard action (StreamingInputSession) is not
// part of this build yet; until it is, streaming dictations report that no session exists.
pipeline::StreamingSessionFactory headlessStreamingSessions(const std::shared_ptr<DictationEvents>& events)
{
    pipeline::StreamingSessionFactory sessions;
    sessions.forFrontmostApplication = [withTargetCheck = sessions.withTargetCheck, events](
                                           std::shared_ptr<speech::TextInsertionMethod> method,
                                           pipeline::TranscriptPostProcessor postProcessor)
        -> std::shared_ptr<pipeline::StreamingSession> {
        if (!withTargetCheck) return nullptr;
        return withTargetCheck(
            std::move(method), std::move(postProcessor), [] { return true; },
            [events](const std::string& text) { events->pasteboard(text); });
    };
    return sessions;
}

// Presses at the start of the audio and returns once the dictation is over (`over`). The
// release comes from the engine at the end of the file.
async::Task<void> dictate(std::shared_ptr<pipeline::VoiceInputController> controller, async::Promise<void> over)
{
    controller->startRecording();
    co_await over.value();
}

int run(std::span<const std::string> args)
{
    const Options options = parse(args);

    std::shared_ptr<const platform::WavFile> file;
    try {
        file = std::make_shared<const platform::WavFile>(platform::WavFile::read(options.audio));
    } catch (const std::exception& e) {
        throw UsageError(e.what());
    }
    if (options.results.empty()) {
        std::cerr << "orvane dictate: no speech recogniser is configured in this build; replay recorded results "
                     "with --results FILE.json\n";
        return exitFailure;
    }
    try {
        (void)platform::RecordedSpeechResults::load(options.results);
    } catch (const std::exception& e) {
        throw UsageError(options.results + ": " + e.what());
    }

    async::ThreadPool background(2);
    async::RunLoop loop;
    const auto defaults = std::make_shared<platform::PlistUserDefaults>(platform::standardUserDefaultsPath());
    const auto strings = std::make_shared<const platform::JsonStringTables>(platform::resourcesDirectory() / "strings",
                                                                           platform::languageFromEnvironment());
    const auto events = std::make_shared<DictationEvents>(std::cout);
    const auto devices = std::make_shared<const platform::WavFileAudioDevices>(options.audio, file->format().channelCount);
    const auto permissions = std::make_shared<FileInputPermissions>();
    const auto recognizer = std::make_shared<platform::RecordedSpeechRecognizer>(options.results, background);

    const async::Promise<void> over;
    std::weak_ptr<pipeline::VoiceInputController> weakController;
    const auto overlay = std::make_shared<PrintingOverlay>(
        events, strings,
        PrintingOverlay::Hooks{
            .finalDisplayShown =
                [&](RecordingOverlayMode) {
                    if (!options.fast) return;
                    // Ends the display at once; the controller hides the overlay.
                    loop.post([weakController] {
                        if (const auto locked = weakController.lock()) locked->cancel();
                    });
                },
            .hidden = [over] { over.resolve(); },
        });

    const auto pace = options.fast ? WavFileAudioEngine::Pace::asFastAsPossible : WavFileAudioEngine::Pace::realTime;
    const auto timing = options.timing.value_or(pipeline::loadInputTiming(*defaults));
    const auto controller = pipeline::VoiceInputController::create(
        {
            .speechEngine = std::make_shared<speech::SystemSpeechEngine>(recognizer, background),
            .insertionMethod = std::make_shared<PrintingInsertionMethod>(events, pasteMethodIdentifier),
            .streamingInsertionMethod = std::make_shared<PrintingInsertionMethod>(events, typingMethodIdentifier),
            .postProcessor = makePostProcessor(defaults, background),
            .inputTimingProvider = [timing] { return timing; },
            .directInsertionMethodProvider = [] { return std::shared_ptr<speech::TextInsertionMethod>(); },
            .overlay = overlay,
            .inputHistory = std::make_shared<PrintingHistory>(events),
            .captureFactory =
                [&]() -> std::shared_ptr<speech::AudioCaptureSource> {
                auto engine = std::make_unique<WavFileAudioEngine>(file, pace);
                // The release of the shortcut comes with the end of the audio.
                engine->setEndOfFileHandler([&loop, &weakController] {
                    loop.post([weakController] {
                        if (const auto locked = weakController.lock()) locked->stopRecording();
                    });
                });
                return std::make_shared<speech::MicrophoneCapture>(
                    speech::MicrophoneCapture::Collaborators{std::move(engine), devices, permissions, defaults}, loop);
            },
            .streamingSessions = headlessStreamingSessions(events),
        },
        loop, strings);
    weakController = controller;

    async::blockOn(loop, dictate(controller, over));
    events->done();
    return overlay->hasShownFailure() ? exitFailure : exitSuccess;
}

} // namespace

extern const Command dictateCommand{
    "dictate",
    "orvane dictate --audio FILE.wav --results FILE.json [--timing batch|streaming] [--insert stdout] [--fast]\n"
    "                              one dictation of a sound file, replaying recorded recogniser results;\n"
    "                              prints the overlay, insertions and history as JSON events",
    run,
};

} // namespace orvane::cli
