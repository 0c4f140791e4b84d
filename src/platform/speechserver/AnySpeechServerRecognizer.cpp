/*
 * Picks, at each call, the recogniser of the kind that the settings read at that moment name, and
 * routes the recogniser interface through it. Availability and locale queries each build a fresh
 * recogniser and hand it to a small coroutine that keeps it alive while its task runs.
 * makeTranscriber pairs the kind's transcriber with its recogniser in a KindTranscriber.
 * assetStatus, assetInstallationRequest and makeAnalyzer unwrap that pair through own and forward
 * to the same recogniser, so they never reread the settings.
 */
#include "platform/speechserver/AnySpeechServerRecognizer.h"

#include "platform/speechserver/SpeechServerRecognizer.h"
#include "platform/speechserver/TranscriptionServerRecognizer.h"

#include <stdexcept>

namespace orvane::platform {

namespace {

// A transcriber of one kind's recogniser, which keeps that recogniser for its model and analyzer.
class KindTranscriber final : public SpeechTranscriber {
public:
    KindTranscriber(std::shared_ptr<SpeechRecognizer> recognizer, std::shared_ptr<SpeechTranscriber> transcriber)
        : recognizer_(std::move(recognizer)), transcriber_(std::move(transcriber))
    {
    }

    async::Task<std::optional<SpeechRecognitionResult>> nextResult() override { return transcriber_->nextResult(); }

    [[nodiscard]] SpeechRecognizer& recognizer() const noexcept { return *recognizer_; }
    [[nodiscard]] const std::shared_ptr<SpeechTranscriber>& transcriber() const noexcept { return transcriber_; }

private:
    const std::shared_ptr<SpeechRecognizer> recognizer_;
    const std::shared_ptr<SpeechTranscriber> transcriber_;
};

// Recovers the pair from a transcriber that makeTranscriber returned. Any other transcriber throws
// std::invalid_argument, and so does a null pointer, since dynamic_cast of null yields null.
const KindTranscriber& own(const std::shared_ptr<SpeechTranscriber>& transcriber)
{
    const auto* kind = dynamic_cast<const KindTranscriber*>(transcriber.get());
    if (!kind) throw std::invalid_argument("AnySpeechServerRecognizer: a transcriber of another recogniser");
    return *kind;
}

// The recogniser, made for one use, lives as long as the task that uses it.
async::Task<bool> available(std::shared_ptr<SpeechRecognizer> recognizer)
{
    co_return co_await recognizer->isTranscriberAvailable();
}

// The recogniser and locale are taken by value, so both live in the coroutine frame until the
// inner task ends.
async::Task<std::optional<std::string>> supported(std::shared_ptr<SpeechRecognizer> recognizer, std::string locale)
{
    // Named rather than a temporary in the co_await expression: g++ 12 destroys such temporaries
    // twice.
    auto task = recognizer->supportedLocale(std::move(locale));
    co_return co_await std::move(task);
}

} // namespace

AnySpeechServerRecognizer::AnySpeechServerRecognizer(SettingsSource settings, WebSocketClient webSocketClient,
                                                     CurlHttpClient httpClient,
                                                     TranscriptionServerRecognizer::Options transcription)
    : settings_(std::move(settings)), webSocketClient_(std::move(webSocketClient)), httpClient_(std::move(httpClient)),
      transcription_(std::move(transcription))
{
    if (!settings_) throw std::invalid_argument("AnySpeechServerRecognizer: no settings source");
}

AnySpeechServerRecognizer::AnySpeechServerRecognizer(SettingsSource settings, WebSocketClient webSocketClient,
                                                     CurlHttpClient httpClient)
    : AnySpeechServerRecognizer(std::move(settings), std::move(webSocketClient), std::move(httpClient),
                                TranscriptionServerRecognizer::Options{})
{
}

std::shared_ptr<SpeechRecognizer> AnySpeechServerRecognizer::current() const
{
    // The settings are read once and captured by value in held, so the recogniser made here keeps
    // seeing this snapshot whatever the source returns later.
    const SpeechServerSettings settings = settings_();
    const auto address = settings.address();
    const auto held = [settings] { return settings; };
    if (address && address->kind == SpeechServerKind::transcriptionApi)
        return std::make_shared<TranscriptionServerRecognizer>(held, httpClient_, transcription_);
    return std::make_shared<SpeechServerRecognizer>(held, webSocketClient_);
}

async::Task<bool> AnySpeechServerRecognizer::isTranscriberAvailable()
{
    // The shared_ptr from current() moves into the frame of available, which keeps the recogniser
    // alive after this function returns.
    return available(current());
}

async::Task<std::optional<std::string>> AnySpeechServerRecognizer::supportedLocale(std::string locale)
{
    return supported(current(), std::move(locale));
}

std::shared_ptr<SpeechTranscriber> AnySpeechServerRecognizer::makeTranscriber(const std::string& locale,
                                                                             SpeechTranscriberOptions options)
{
    // This recogniser is the one the asset and analyzer calls will later reach for this
    // transcriber.
    auto recognizer = current();
    auto transcriber = recognizer->makeTranscriber(locale, options);
    return std::make_shared<KindTranscriber>(std::move(recognizer), std::move(transcriber));
}

async::Task<SpeechAssetStatus> AnySpeechServerRecognizer::assetStatus(std::shared_ptr<SpeechTranscriber> transcriber)
{
    // kind refers into the object that the by-value parameter transcriber owns, so it stays valid
    // across the co_await.
    const auto& kind = own(transcriber);
    auto task = kind.recognizer().assetStatus(kind.transcriber());
    co_return co_await std::move(task);
}

async::Task<std::shared_ptr<SpeechAssetInstallationRequest>> AnySpeechServerRecognizer::assetInstallationRequest(
    std::shared_ptr<SpeechTranscriber> transcriber)
{
    const auto& kind = own(transcriber);
    auto task = kind.recognizer().assetInstallationRequest(kind.transcriber());
    co_return co_await std::move(task);
}

std::shared_ptr<SpeechAnalyzer> AnySpeechServerRecognizer::makeAnalyzer(std::shared_ptr<SpeechTranscriber> transcriber)
{
    const auto& kind = own(transcriber);
    // The inner transcriber is passed on, not the wrapper, because each kind's recogniser accepts
    // only its own transcribers.
    return kind.recognizer().makeAnalyzer(kind.transcriber());
}

} // namespace orvane::platform
