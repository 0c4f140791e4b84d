#include "speech/SystemSpeechEngine.h"

#include "async/Spawn.h"
#include "speech/BufferConverter.h"
#include "speech/SystemSpeechEngineError.h"
#include "speech/TranscriptAccumulator.h"

#include <exception>
#include <stdexcept>
#include <system_error>

namespace orvane::speech {

namespace {

using platform::SpeechAnalyzerInput;
using platform::SpeechAssetStatus;
using platform::SpeechRecognizer;
using platform::SpeechTranscriber;

[[noreturn]] void fail(SystemSpeechEngineError error)
{
    throw std::system_error(error);
}

// Runs `task` as a task of its own on `executor`, cancelled together with the awaiting task,
// and gives its outcome.
template <typename T>
async::Task<T> runOn(async::Executor& executor, async::Task<T> task)
{
    const auto handle = async::spawn(executor, std::move(task));
    const async::TaskContext& context = co_await async::currentContext();
    const async::CancellationRegistration link(context.token, [handle] { handle.cancel(); });
    co_return co_await handle.result();
}

// Whether making a transcriber asks the recogniser if transcription is available, or leaves
// that to the analyzer's start.
enum class AvailabilityCheck { ask, byStart };

// A transcriber for the supported locale equivalent to `locale` (not `locale` itself), with
// tentative results; fails with localeUnsupported when there is none, or when the recogniser is
// asked and is not available.
async::Task<std::shared_ptr<SpeechTranscriber>> makeTranscriber(std::shared_ptr<SpeechRecognizer> recognizer,
                                                                std::string locale,
                                                                AvailabilityCheck check = AvailabilityCheck::ask)
{
    if (check == AvailabilityCheck::ask && !co_await recognizer->isTranscriberAvailable())
        fail(SystemSpeechEngineError::localeUnsupported);
    const auto supported = co_await recognizer->supportedLocale(std::move(locale));
    if (!supported) fail(SystemSpeechEngineError::localeUnsupported);
    co_return recognizer->makeTranscriber(*supported, {.reportsVolatileResults = true});
}

async::Task<void> ensureModelInstalled(std::shared_ptr<SpeechRecognizer> recognizer,
                                       std::shared_ptr<SpeechTranscriber> transcriber)
{
    if (co_await recognizer->assetStatus(transcriber) == SpeechAssetStatus::installed) co_return;
    const auto request = co_await recognizer->assetInstallationRequest(transcriber);
    if (request) {
        co_await request->downloadAndInstall();
        co_return;
    }
    if (co_await recognizer->assetStatus(transcriber) == SpeechAssetStatus::installed) co_return;
    fail(SystemSpeechEngineError::modelDownloadUnavailable);
}

SpeechModelStatus modelStatusOf(SpeechAssetStatus status) noexcept
{
    switch (status) {
    case SpeechAssetStatus::supported:
        return SpeechModelStatus::supported;
    case SpeechAssetStatus::downloading:
        return SpeechModelStatus::downloading;
    case SpeechAssetStatus::installed:
        return SpeechModelStatus::installed;
    case SpeechAssetStatus::unsupported:
        break;
    }
    return SpeechModelStatus::unsupported;
}

async::Task<SpeechModelStatus> queryModelStatus(std::shared_ptr<SpeechRecognizer> recognizer, std::string locale)
{
    SpeechModelStatus status = SpeechModelStatus::unsupported;
    try {
        const auto transcriber = co_await makeTranscriber(recognizer, std::move(locale));
        status = modelStatusOf(co_await recognizer->assetStatus(transcriber));
    } catch (...) {
        // Every failure reads as unsupported.
    }
    co_return status;
}

async::Task<void> install(std::shared_ptr<SpeechRecognizer> recognizer, std::string locale)
{
    const auto transcriber = co_await makeTranscriber(recognizer, std::move(locale));
    co_await ensureModelInstalled(std::move(recognizer), transcriber);
}

// The results task: applies every result to the transcript and reports it; gives the
// finalized transcript once the results have ended.
async::Task<std::string> readResults(std::shared_ptr<SpeechTranscriber> transcriber,
                                     SpeechEngine::UpdateHandler onUpdate)
{
    TranscriptAccumulator accumulator;
    while (const auto result = co_await transcriber->nextResult()) onUpdate(accumulator.apply(result->text, result->isFinal));
    co_return accumulator.finalizedText();
}

void handOn(const AudioBuffer& converted, const async::AsyncChannel<SpeechAnalyzerInput>& input)
{
    // The resampler's first blocks may be empty while it fills its filter; they carry nothing.
    if (converted.frameLength() > 0) input.send(converted.sharedBlock());
}

// Converts every buffer of `audio` into `format` and hands it to the analyzer's input, then
// what the converter still holds at the end of the audio.
async::Task<void> feed(AudioStream audio, async::AsyncChannel<SpeechAnalyzerInput> input, platform::AudioFormat format)
{
    BufferConverter converter;
    while (const auto buffer = co_await audio.next()) handOn(converter.convert(*buffer, format), input);
    if (const auto rest = converter.drain()) handOn(*rest, input);
}

async::Task<std::string> transcription(std::shared_ptr<SpeechRecognizer> recognizer, std::string locale,
                                       async::Executor* background, AudioStream audio,
                                       SpeechEngine::UpdateHandler onUpdate)
{
    // Nothing has started before the model is known to be installed. A recogniser whose analyzer
    // tells whether it is available is not asked first: that would contact its server twice.
    const auto check = recognizer->startTellsAvailability() ? AvailabilityCheck::byStart : AvailabilityCheck::ask;
    const auto transcriber = co_await makeTranscriber(recognizer, std::move(locale), check);
    co_await ensureModelInstalled(recognizer, transcriber);

    const auto analyzer = recognizer->makeAnalyzer(transcriber);
    const auto format = co_await analyzer->bestAvailableAudioFormat();
    if (!format || !format->isValid()) fail(SystemSpeechEngineError::audioFormatUnavailable);

    const async::AsyncChannel<SpeechAnalyzerInput> input;
    const auto results = async::spawn(*background, readResults(transcriber, std::move(onUpdate)));

    std::exception_ptr failure;
    try {
        co_await analyzer->start(input);
        co_await feed(std::move(audio), input, *format);
        input.close();
        co_await async::checkCancellation();
        // Tentative results become final before the results end.
        co_await analyzer->finalizeAndFinishThroughEndOfInput();
        co_return co_await results.result();
    } catch (...) {
        failure = std::current_exception();
    }

    input.close();
    co_await analyzer->cancelAndFinishNow();
    results.cancel();
    co_await results.join();
    std::rethrow_exception(failure);
}

} // namespace

SystemSpeechEngine::SystemSpeechEngine(std::shared_ptr<platform::SpeechRecognizer> recognizer,
                                       async::Executor& background, std::string identifier, std::string locale)
    : recognizer_(std::move(recognizer)), background_(background), identifier_(std::move(identifier)),
      locale_(std::move(locale))
{
    if (!recognizer_) throw std::invalid_argument("SystemSpeechEngine: no recogniser");
}

async::Task<SpeechModelStatus> SystemSpeechEngine::modelStatus()
{
    return runOn(background_, queryModelStatus(recognizer_, locale_));
}

async::Task<void> SystemSpeechEngine::installModel()
{
    return runOn(background_, install(recognizer_, locale_));
}

async::Task<std::string> SystemSpeechEngine::transcribe(AudioStream audio, UpdateHandler onUpdate)
{
    if (!onUpdate) throw std::invalid_argument("SystemSpeechEngine: no update handler");
    return runOn(background_, transcription(recognizer_, locale_, &background_, std::move(audio), std::move(onUpdate)));
}

} // namespace orvane::speech
