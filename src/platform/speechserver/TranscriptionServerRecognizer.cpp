#include "platform/speechserver/TranscriptionServerRecognizer.h"

#include "async/AsyncChannel.h"
#include "async/Cancellation.h"
#include "async/Spawn.h"
#include "platform/SpeechRecognizerError.h"
#include "platform/speechserver/JapaneseLocale.h"
#include "platform/speechserver/SpeechServerProtocol.h"

#include <stdexcept>
#include <system_error>

namespace orvane::platform {

namespace {

bool isCancellation(const std::system_error& error)
{
    return error.code() == async::cancellationErrorCode();
}

bool isSuccess(long status)
{
    return status >= 200 && status < 300;
}

// Where a transcription goes: the settings' server, when it speaks the transcription API.
struct Target {
    std::string url;
    // As the settings hold it, for the messages.
    std::string address;
    std::string model;
};

std::optional<Target> targetOf(const SpeechServerSettings& settings)
{
    const auto address = settings.address();
    if (!address || address->kind != SpeechServerKind::transcriptionApi) return std::nullopt;
    return Target{address->transcriptionUrl, settings.endpoint, settings.modelToRequest()};
}

// The transcriber's one final result, or the failure that ends its results.
struct Delivery {
    SpeechRecognitionResult result;
    std::error_code error;
    std::string detail;
};

class TranscriptionTranscriber final : public SpeechTranscriber {
public:
    async::Task<std::optional<SpeechRecognitionResult>> nextResult() override { return next(deliveries_); }

    void deliver(std::string text) const { deliveries_.send({{std::move(text), true}, {}, {}}); }
    void fail(const std::system_error& error) const { deliveries_.send({{}, error.code(), error.what()}); }
    void end() const { deliveries_.close(); }

private:
    static async::Task<std::optional<SpeechRecognitionResult>> next(async::AsyncChannel<Delivery> deliveries)
    {
        auto delivery = co_await deliveries.receive();
        if (!delivery) co_return std::nullopt;
        if (delivery->error) throw std::system_error(delivery->error, delivery->detail);
        co_return std::move(delivery->result);
    }

    const async::AsyncChannel<Delivery> deliveries_;
};

// The error of a request that did not complete, for the user.
SpeechServerUnavailable requestFailure(const std::system_error& error, const Target& target)
{
    const auto reason = [&] {
        switch (CurlHttpClient::failureKind(error.code())) {
        case HttpFailureKind::notConnected: return SpeechRecognizerError::serverNotAnswering;
        case HttpFailureKind::timedOut: return SpeechRecognizerError::answerTimedOut;
        case HttpFailureKind::oversizedAnswer: return SpeechRecognizerError::malformedAnswer;
        case HttpFailureKind::other: break;
        }
        return SpeechRecognizerError::serverFailed;
    }();
    return SpeechServerUnavailable(reason, target.address, error.what());
}

// The transcript of all of `input`, posted as one WAV file; nothing without audio.
async::Task<std::optional<std::string>> transcribe(CurlHttpClient client, Target target,
                                                   async::AsyncChannel<SpeechAnalyzerInput> input,
                                                   std::chrono::milliseconds answerLimit)
{
    std::string wav(TranscriptionApi::wavHeaderSize, '\0');
    while (const auto block = co_await input.receive()) wav += SpeechServerProtocol::audioFrame(**block);
    const std::size_t pcmBytes = wav.size() - TranscriptionApi::wavHeaderSize;
    if (pcmBytes == 0) co_return std::nullopt;
    wav.replace(0, TranscriptionApi::wavHeaderSize, TranscriptionApi::wavHeader(pcmBytes));

    const auto bytesPerSecond = static_cast<std::size_t>(TranscriptionApi::audioFormat.sampleRate) * 2;
    const std::chrono::milliseconds audioLength{pcmBytes * 1000 / bytesPerSecond};
    HttpRequest request{
        .url = target.url,
        .formParts = TranscriptionApi::formParts(std::move(wav), target.model),
        .timeLimit = answerLimit + audioLength,
        .connectTimeLimit = TranscriptionServerRecognizer::connectTimeLimit,
    };
    auto exchange = client.perform(std::move(request));
    HttpResponse response;
    try {
        response = co_await std::move(exchange);
    } catch (const std::system_error& error) {
        if (isCancellation(error)) throw;
        throw requestFailure(error, target);
    }
    if (!isSuccess(response.status))
        throw SpeechServerUnavailable(SpeechRecognizerError::serverFailed, target.address,
                                      "HTTP status " + std::to_string(response.status) + ": " + response.body.substr(0, 200));
    try {
        co_return TranscriptionApi::decodeAnswer(response.body);
    } catch (const std::invalid_argument& error) {
        throw SpeechServerUnavailable(SpeechRecognizerError::malformedAnswer, target.address, error.what());
    }
}

// Transcribes, then hands the transcript or the failure to the transcriber and ends its results.
async::Task<void> relay(CurlHttpClient client, Target target, async::AsyncChannel<SpeechAnalyzerInput> input,
                        std::chrono::milliseconds answerLimit, std::shared_ptr<TranscriptionTranscriber> transcriber)
{
    try {
        const auto text = co_await transcribe(std::move(client), std::move(target), std::move(input), answerLimit);
        if (text && !text->empty()) transcriber->deliver(*text);
    } catch (const std::system_error& error) {
        // Cancelled results end without an error, as cancelAndFinishNow promises.
        if (!isCancellation(error)) transcriber->fail(error);
        transcriber->end();
        throw;
    }
    transcriber->end();
}

class TranscriptionAnalyzer final : public SpeechAnalyzer {
public:
    TranscriptionAnalyzer(TranscriptionServerRecognizer::SettingsSource settings, CurlHttpClient client,
                          std::chrono::milliseconds answerLimit, std::shared_ptr<TranscriptionTranscriber> transcriber)
        : settings_(std::move(settings)), client_(std::move(client)), answerLimit_(answerLimit),
          transcriber_(std::move(transcriber))
    {
    }

    ~TranscriptionAnalyzer() override
    {
        exchange_.cancel();
        transcriber_->end();
    }

    TranscriptionAnalyzer(const TranscriptionAnalyzer&) = delete;
    TranscriptionAnalyzer& operator=(const TranscriptionAnalyzer&) = delete;

    async::Task<std::optional<AudioFormat>> bestAvailableAudioFormat() override
    {
        co_return TranscriptionServerRecognizer::audioFormat;
    }

    async::Task<void> start(async::AsyncChannel<SpeechAnalyzerInput> input) override
    {
        const auto settings = settings_();
        target_ = targetOf(settings);
        if (!target_)
            throw SpeechServerUnavailable(SpeechRecognizerError::noServerAddress, settings.endpoint,
                                          "no usable transcription server address is set up");
        input_ = std::move(input);
        co_return;
    }

    async::Task<void> finalizeAndFinishThroughEndOfInput() override
    {
        if (!target_) {
            transcriber_->end();
            co_return;
        }
        // A task of its own, so that cancelAndFinishNow can end the request from another task.
        const async::TaskContext& context = co_await async::currentContext();
        exchange_ = async::spawn(*context.executor, relay(client_, *target_, *input_, answerLimit_, transcriber_));
        const async::CancellationRegistration link(context.token, [exchange = exchange_] { exchange.cancel(); });
        co_await exchange_.result();
    }

    async::Task<void> cancelAndFinishNow() override
    {
        exchange_.cancel();
        if (exchange_) co_await exchange_.join();
        transcriber_->end();
    }

private:
    const TranscriptionServerRecognizer::SettingsSource settings_;
    const CurlHttpClient client_;
    const std::chrono::milliseconds answerLimit_;
    const std::shared_ptr<TranscriptionTranscriber> transcriber_;
    std::optional<Target> target_;
    std::optional<async::AsyncChannel<SpeechAnalyzerInput>> input_;
    async::TaskHandle<void> exchange_;
};

} // namespace

TranscriptionServerRecognizer::TranscriptionServerRecognizer(SettingsSource settings, CurlHttpClient client,
                                                             std::chrono::milliseconds answerLimit)
    : settings_(std::move(settings)), client_(std::move(client)), answerLimit_(answerLimit)
{
    if (!settings_) throw std::invalid_argument("TranscriptionServerRecognizer: no settings source");
}

async::Task<bool> TranscriptionServerRecognizer::isTranscriberAvailable()
{
    const auto target = targetOf(settings_());
    if (!target) co_return false;
    // Named rather than a temporary in the co_await expression: g++ 12 destroys such temporaries
    // twice.
    auto probe = client_.perform({.url = target->url, .timeLimit = probeTimeLimit, .connectTimeLimit = connectTimeLimit});
    try {
        (void)co_await std::move(probe);
    } catch (const std::system_error& error) {
        if (isCancellation(error)) throw;
        co_return false;
    }
    co_return true;
}

async::Task<std::optional<std::string>> TranscriptionServerRecognizer::supportedLocale(std::string locale)
{
    if (!isJapaneseLocale(locale)) co_return std::nullopt;
    co_return std::string(supportedLocaleIdentifier);
}

std::shared_ptr<SpeechTranscriber> TranscriptionServerRecognizer::makeTranscriber(const std::string&,
                                                                                 SpeechTranscriberOptions)
{
    // One final result per transcription: there is nothing tentative to report.
    return std::make_shared<TranscriptionTranscriber>();
}

async::Task<SpeechAssetStatus> TranscriptionServerRecognizer::assetStatus(std::shared_ptr<SpeechTranscriber>)
{
    // The model is the server's.
    co_return SpeechAssetStatus::installed;
}

async::Task<std::shared_ptr<SpeechAssetInstallationRequest>> TranscriptionServerRecognizer::assetInstallationRequest(
    std::shared_ptr<SpeechTranscriber>)
{
    co_return nullptr;
}

std::shared_ptr<SpeechAnalyzer> TranscriptionServerRecognizer::makeAnalyzer(std::shared_ptr<SpeechTranscriber> transcriber)
{
    auto own = std::dynamic_pointer_cast<TranscriptionTranscriber>(transcriber);
    if (!own) throw std::invalid_argument("TranscriptionServerRecognizer: a transcriber of another recogniser");
    return std::make_shared<TranscriptionAnalyzer>(settings_, client_, answerLimit_, std::move(own));
}

} // namespace orvane::platform
