// orvane dictate: one whole dictation through the voice input controller, headless, from a
// sound file or the microphone, with its overlay, insertions and history printed as JSON events.
#include "app/FillerPostProcessor.h"
#include "async/BlockOn.h"
#include "async/Promise.h"
#include "async/RunLoop.h"
#include "async/ThreadPool.h"
#include "cli/Arguments.h"
#include "cli/ClipboardHandOff.h"
#include "cli/Command.h"
#include "cli/DesktopInsertion.h"
#include "cli/DictationEvents.h"
#include "cli/EnterKeyWatcher.h"
#include "cli/MicrophoneInput.h"
#include "filler/BuiltinContextualFillerJudge.h"
#include "filler/ConfiguredContextualFillerJudge.h"
#include "filler/ContextualFillerJudgeSettings.h"
#include "filler/FoundationModelContextualFillerJudge.h"
#include "filler/HybridFillerRemover.h"
#include "filler/UserDefaultsFillerRemovalConfigurationProvider.h"
#include "insertion/PasteKeyRules.h"
#include "pipeline/InputTiming.h"
#include "pipeline/StreamingInputSession.h"
#include "pipeline/VoiceInputController.h"
#include "platform/curl/CurlHttpClient.h"
#include "platform/json/JsonStringTables.h"
#include "platform/llm/HttpLanguageModel.h"
#include "platform/llm/LanguageModelServerSettings.h"
#include "platform/mecab/MecabWordTokenizer.h"
#include "platform/posix/LocaleEnvironment.h"
#include "platform/posix/PlistUserDefaults.h"
#include "platform/posix/ResourcesDirectory.h"
#include "platform/recorded/RecordedSpeechRecognizer.h"
#include "platform/recorded/RecordedSpeechResults.h"
#include "platform/recorded/WavFileAudioDevices.h"
#include "platform/recorded/WavFileAudioEngine.h"
#include "platform/speechserver/AnySpeechServerRecognizer.h"
#include "platform/SystemPermissions.h"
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
    // Empty when dictating from the microphone.
    std::string audio;
    // With the microphone: the release comes after this long, or with Enter.
    std::optional<double> seconds;
    std::string results;
    std::optional<pipeline::InputTiming> timing;
    bool desktop = false;
    bool fast = false;
};

Options parse(std::span<const std::string> args)
{
    Arguments arguments(args, {"fast", "microphone"});
    Options options;
    const bool microphone = arguments.flag("microphone");
    const auto audio = arguments.option("audio");
    if (microphone == audio.has_value()) throw UsageError("dictate from --audio FILE.wav or from the --microphone");
    options.audio = audio.value_or("");
    options.seconds = arguments.secondsOption("seconds");
    if (options.seconds && !microphone) throw UsageError("--seconds goes with --microphone");
    options.results = arguments.option("results").value_or("");
    if (const auto timing = arguments.option("timing")) {
        options.timing = pipeline::inputTimingFromRawValue(*timing);
        if (!options.timing) throw UsageError("--timing is batch or streaming, not \"" + *timing + "\"");
    }
    const auto insert = arguments.option("insert").value_or("stdout");
    if (insert != "stdout" && insert != "desktop") throw UsageError("--insert is stdout or desktop, not \"" + insert + "\"");
    options.desktop = insert == "desktop";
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
    [[nodiscard]] bool canAccessibilityTrustChange() const override { return false; }
    bool isAccessibilityTrustedPrompting() override { return true; }
    void openPrivacySettings(std::string_view, std::string_view) override {}
    [[nodiscard]] std::optional<std::string> privacySettingsOpener(std::string_view) const override
    {
        return std::nullopt;
    }
};

// The headless workspace's streaming sessions: the insertion target is always the current one,
// and text held back for the pasteboard is printed as a pasteboard event.
pipeline::StreamingSessionFactory headlessStreamingSessions(const std::shared_ptr<DictationEvents>& events,
                                                            async::Executor& mainExecutor)
{
    pipeline::StreamingSessionFactory sessions;
    sessions.withTargetCheck = pipeline::StreamingInputSession::withTargetCheck(mainExecutor);
    sessions.forFrontmostApplication = [withTargetCheck = sessions.withTargetCheck, events](
                                           std::shared_ptr<speech::TextInsertionMethod> method,
                                           pipeline::TranscriptPostProcessor postProcessor) {
        return withTargetCheck(
            std::move(method), std::move(postProcessor), [] { return true; },
            [events](const std::string& text) { events->pasteboard(text); });
    };
    return sessions;
}

// The recogniser of the dictation: the recorded results when --results names them, otherwise the
// speech server of the settings, of the kind its address names. The dictation's own exchange with
// that server is the check that it answers; when it does not, the dictation fails with a message
// that names its address. A transcription server is sent pieces cut at the pauses in streaming
// timing.
std::shared_ptr<platform::SpeechRecognizer> makeRecognizer(const Options& options, pipeline::InputTiming timing,
                                                           const std::shared_ptr<platform::PlistUserDefaults>& defaults,
                                                           const platform::WebSocketClient& speechServerClient,
                                                           const platform::CurlHttpClient& httpClient,
                                                           async::Executor& background)
{
    if (!options.results.empty())
        return std::make_shared<platform::RecordedSpeechRecognizer>(options.results, background);
    return std::make_shared<platform::AnySpeechServerRecognizer>(
        [defaults] { return platform::SpeechServerSettings::load(*defaults); }, speechServerClient, httpClient,
        platform::TranscriptionServerRecognizer::Options{
            .sendsPiecesAtPauses = [timing] { return timing == pipeline::InputTiming::streaming; },
            .silencePhrases = platform::SilencePhrases::load(platform::resourcesDirectory() /
                                                            platform::SilencePhrases::resourcePath),
        });
}

// Presses at the start of the audio and returns once the dictation is over (`over`). The
// release comes from the engine at the end of a file; from the microphone it comes with Enter or
// `pressed` arms it. A language-model server chosen as the contextual judge is asked once first,
// so that the judge knows whether it may be used.
async::Task<void> dictate(std::shared_ptr<pipeline::VoiceInputController> controller,
                          std::shared_ptr<platform::HttpLanguageModel> model, bool probeModel, async::Promise<void> over,
                          std::function<void()> pressed)
{
    if (probeModel) (void)co_await model->probeAvailability();
    controller->startRecording();
    pressed();
    co_await over.value();
}

int run(std::span<const std::string> args)
{
    const Options options = parse(args);

    std::shared_ptr<const platform::WavFile> file;
    try {
        if (!options.audio.empty())
            file = std::make_shared<const platform::WavFile>(platform::WavFile::read(options.audio));
    } catch (const std::exception& e) {
        throw UsageError(e.what());
    }
    try {
        if (!options.results.empty()) (void)platform::RecordedSpeechResults::load(options.results);
    } catch (const std::exception& e) {
        throw UsageError(options.results + ": " + e.what());
    }

    // What a desktop dictation leaves on the clipboard outlives the command.
    std::optional<ClipboardHandOff> handOff;
    if (options.desktop) {
        if (const auto code = handOff.emplace().waitInParent()) return *code;
    }
    // The loop outlives the pool, whose threads post their results to it until they are joined.
    async::RunLoop loop;
    async::ThreadPool background(2);
    const auto defaults = std::make_shared<platform::PlistUserDefaults>(platform::standardUserDefaultsPath());
    const auto strings = std::make_shared<const platform::JsonStringTables>(platform::resourcesDirectory() / "strings",
                                                                           platform::languageFromEnvironment());
    const auto events = std::make_shared<DictationEvents>(std::cout);
    const auto desktop =
        options.desktop ? std::make_unique<DesktopInsertion>(events, background,
                                                             [defaults] { return insertion::loadPasteKeyRules(*defaults); })
                        : nullptr;
    const auto devices =
        file ? std::make_shared<const platform::WavFileAudioDevices>(options.audio, file->format().channelCount) : nullptr;
    const auto permissions = std::make_shared<FileInputPermissions>();
    const std::optional<MicrophoneInput> microphone = file ? std::nullopt : std::make_optional<MicrophoneInput>();
    const platform::WebSocketClient speechServerClient;
    const platform::CurlHttpClient client;
    const auto timing = options.timing.value_or(pipeline::loadInputTiming(*defaults));
    const auto recognizer = makeRecognizer(options, timing, defaults, speechServerClient, client, background);

    const auto model = std::make_shared<platform::HttpLanguageModel>(
        [defaults] { return platform::LanguageModelServerSettings::load(*defaults); }, client, loop);
    const auto tokenizer = std::make_shared<const platform::MecabWordTokenizer>();
    const auto remover = std::make_shared<filler::HybridFillerRemover>(
        std::make_shared<const filler::UserDefaultsFillerRemovalConfigurationProvider>(defaults),
        std::make_shared<filler::ConfiguredContextualFillerJudge>(
            defaults, std::make_shared<filler::BuiltinContextualFillerJudge>(tokenizer),
            std::make_shared<filler::FoundationModelContextualFillerJudge>(model)),
        tokenizer);
    const bool probeModel =
        filler::UserDefaultsFillerRemovalConfigurationProvider::load(*defaults).isEnabled &&
        filler::ContextualFillerJudgeSettings::loadJudge(*defaults) == filler::ContextualFillerJudgeKind::languageModel &&
        platform::LanguageModelServerSettings::load(*defaults).endpoint.has_value();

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

    // The release of the shortcut.
    const auto release = [&loop, &weakController] {
        loop.post([weakController] {
            if (const auto locked = weakController.lock()) locked->stopRecording();
        });
    };
    const auto pace = options.fast ? WavFileAudioEngine::Pace::asFastAsPossible : WavFileAudioEngine::Pace::realTime;
    const auto controller = pipeline::VoiceInputController::create(
        {
            .speechEngine = std::make_shared<speech::SystemSpeechEngine>(recognizer, background),
            .insertionMethod = desktop ? desktop->pasting()
                                       : std::make_shared<PrintingInsertionMethod>(events, pasteMethodIdentifier),
            .streamingInsertionMethod =
                desktop ? desktop->typing() : std::make_shared<PrintingInsertionMethod>(events, typingMethodIdentifier),
            .postProcessor = app::fillerPostProcessor(remover, background),
            .inputTimingProvider = [timing] { return timing; },
            .directInsertionMethodProvider = [] { return std::shared_ptr<speech::TextInsertionMethod>(); },
            .overlay = overlay,
            .inputHistory = std::make_shared<PrintingHistory>(events),
            .captureFactory =
                [&]() -> std::shared_ptr<speech::AudioCaptureSource> {
                // A sound server that ends the recording ends the dictation as a release does,
                // and the overlay says so once the text is in.
                if (microphone) return microphone->makeCapture(defaults, loop, background);
                auto engine = std::make_unique<WavFileAudioEngine>(file, pace);
                // The release of the shortcut comes with the end of the audio.
                engine->setEndOfFileHandler(release);
                return std::make_shared<speech::MicrophoneCapture>(
                    speech::MicrophoneCapture::Collaborators{std::move(engine), devices, permissions, defaults}, loop,
                    background);
            },
            .streamingSessions = desktop ? desktop->streamingSessions(loop) : headlessStreamingSessions(events, loop),
        },
        loop, strings);
    weakController = controller;

    // From the microphone the release comes with Enter (watched from the press on, so that an
    // early Enter is not lost on a dictation that has not begun) or after --seconds; the end of
    // the input counts as Enter only when nothing else could end the recording.
    std::optional<EnterKeyWatcher> enterKey;
    const auto pressed = [&] {
        if (!microphone) return;
        enterKey.emplace(!options.seconds, release);
        if (options.seconds)
            loop.postDelayed(std::chrono::duration_cast<async::Duration>(std::chrono::duration<double>(*options.seconds)),
                             release);
    };
    async::blockOn(loop, dictate(controller, model, probeModel, over, pressed));
    enterKey.reset();
    // A judgement given up at the time limit, or a transcription of a dictation that failed, may
    // still be winding down: end its transfer, then let its task finish before the loop goes away.
    client.shutdown();
    speechServerClient.shutdown();
    loop.post([&loop] { loop.stop(); });
    loop.run();
    events->done();
    const int code = overlay->hasShownFailure() ? exitFailure : exitSuccess;
    if (desktop) desktop->finish(*handOff, code);
    return code;
}

} // namespace

extern const Command dictateCommand{
    "dictate",
    "orvane dictate (--audio FILE.wav | --microphone [--seconds N]) [--results FILE.json]\n"
    "               [--timing batch|streaming] [--insert stdout|desktop] [--fast]\n"
    "                              one dictation of a sound file, or of the microphone until Enter (or\n"
    "                              N seconds), recognised by the speech server of the settings or\n"
    "                              replaying recorded recogniser results; prints the overlay,\n"
    "                              insertions and history as JSON events; with --insert desktop also\n"
    "                              inserts into the focused window",
    run,
};

} // namespace orvane::cli
