/*
 * Recognises speech through a transcription-API server over HTTP. An analyzer cuts its input audio
 * into pieces with a voice-activity segmenter and posts each piece as a request of its own. It
 * hands the transcripts to the transcriber in audio order. start spawns transcribeInput, which
 * spawns one transcribe task per piece and a deliverInOrder task that awaits them in turn through
 * a channel of task handles. A shared Requests list lets any failure or cancellation end every
 * outstanding request. The transcriber is a channel of Delivery values, so a failure reaches
 * nextResult as a thrown error and closing the channel ends the results.
 */
#include "platform/speechserver/TranscriptionServerRecognizer.h"

#include "async/AsyncChannel.h"
#include "async/Cancellation.h"
#include "async/Spawn.h"
#include "base/VoiceActivitySegmenter.h"
#include "platform/SpeechRecognizerError.h"
#include "platform/speechserver/JapaneseLocale.h"

#include <cstdint>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace orvane::platform {

namespace {

bool isCancellation(const std::system_error& error)
{
    return error.code() == async::cancellationErrorCode();
}

// Only a 2xx status succeeds; in transcribe any other status becomes serverFailed, with the status
// and up to 200 bytes of the body.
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
    // An address of another kind, such as a WebSocket server, yields nothing here, which makes
    // this recogniser unavailable and fails start with noServerAddress.
    if (!address || address->kind != SpeechServerKind::transcriptionApi) return std::nullopt;
    return Target{address->transcriptionUrl, settings.endpoint, settings.modelToRequest()};
}

// The transcriber's one final result, or the failure that ends its results.
struct Delivery {
    // A delivery holds either a result, with error empty, or an error code with its message; next
    // tells them apart by the error.
    SpeechRecognitionResult result;
    std::error_code error;
    std::string detail;
};

class TranscriptionTranscriber final : public SpeechTranscriber {
public:
    async::Task<std::optional<SpeechRecognitionResult>> nextResult() override { return next(deliveries_); }

    // Each transcript is sent as a final result, with no error.
    void deliver(std::string text) const { deliveries_.send({{std::move(text), true}, {}, {}}); }
    void fail(const std::system_error& error) const { deliveries_.send({{}, error.code(), error.what()}); }
    void end() const { deliveries_.close(); }

private:
    // A closed, drained channel gives nothing, which ends the results; a failure delivery is
    // rethrown as a system_error with the code and message that fail stored.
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
        // An oversized answer counts as malformed; any kind not listed falls through to
        // serverFailed.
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

using Options = TranscriptionServerRecognizer::Options;
using Answer = std::optional<std::string>;

// The transcript of `piece`, or nothing for a phrase the model invented on silence.
async::Task<Answer> transcribe(CurlHttpClient client, Target target, base::SpeechSegment piece,
                               std::shared_ptr<const Options> options)
{
    const auto sampleRate = static_cast<std::size_t>(TranscriptionApi::audioFormat.sampleRate);
    // The answer limit grows with the audio: a piece of 48000 samples adds 48000 × 1000 / 16000 =
    // 3000 ms to answerLimit.
    const std::chrono::milliseconds audioLength{piece.samples.size() * 1000 / sampleRate};
    HttpRequest request{
        .url = target.url,
        .formParts = TranscriptionApi::formParts(TranscriptionApi::wavFile(piece.samples), target.model),
        .timeLimit = options->answerLimit + audioLength,
        .connectTimeLimit = TranscriptionServerRecognizer::connectTimeLimit,
    };
    // The WAV file holds them now: a long wait for the answer need not keep the audio twice.
    piece.samples = {};
    auto exchange = client.perform(std::move(request));
    HttpResponse response;
    try {
        response = co_await std::move(exchange);
    } catch (const std::system_error& error) {
        // Cancellation passes through unchanged so that deliverInOrder can tell it from a failure;
        // every other transport error becomes SpeechServerUnavailable.
        if (isCancellation(error)) throw;
        throw requestFailure(error, target);
    }
    if (!isSuccess(response.status))
        throw SpeechServerUnavailable(SpeechRecognizerError::serverFailed, target.address,
                                      "HTTP status " + std::to_string(response.status) + ": " + response.body.substr(0, 200));
    std::string text;
    try {
        text = TranscriptionApi::decodeAnswer(response.body);
    } catch (const std::invalid_argument& error) {
        throw SpeechServerUnavailable(SpeechRecognizerError::malformedAnswer, target.address, error.what());
    }
    // A phrase the silence check flags for this piece yields no answer, which deliverInOrder
    // skips.
    if (options->silencePhrases.isInvented(text, piece.speech)) co_return std::nullopt;
    co_return text;
}

// The requests of one transcription, each a task of its own, so that one can be ending while
// the next is cut; they end together. Any thread.
class Requests {
public:
    // A request added after endAll is cancelled at once but still kept, so a piece sent while the
    // transcription ends does not run on.
    void add(const async::TaskHandle<Answer>& request)
    {
        std::lock_guard lock(mutex_);
        if (ended_) request.cancel();
        all_.push_back(request);
    }

    // The list is swapped out under the lock and cancelled outside it, so cancellation never runs
    // while the mutex is held; a second call finds an empty list.
    void endAll()
    {
        std::vector<async::TaskHandle<Answer>> all;
        {
            std::lock_guard lock(mutex_);
            ended_ = true;
            all.swap(all_);
        }
        for (const auto& request : all) request.cancel();
    }

private:
    std::mutex mutex_;
    bool ended_ = false;
    std::vector<async::TaskHandle<Answer>> all_;
};

// Hands the answers to the transcriber in the order of their audio, waiting for each in turn;
// the first failure ends the other requests and goes to the transcriber.
async::Task<void> deliverInOrder(async::AsyncChannel<async::TaskHandle<Answer>> answers,
                                 std::shared_ptr<Requests> requests,
                                 std::shared_ptr<TranscriptionTranscriber> transcriber)
{
    // Handles come in the order the pieces were sent, so an answer that arrives early waits for
    // the earlier ones; the loop ends when transcribeInput closes the channel.
    while (const auto request = co_await answers.receive()) {
        Answer text;
        try {
            text = co_await request->result();
        } catch (const std::system_error& error) {
            requests->endAll();
            // Cancelled results end without an error, as cancelAndFinishNow promises.
            if (!isCancellation(error)) transcriber->fail(error);
            // Rethrowing ends this task with the error, which transcribeInput picks up when it
            // awaits delivery.result().
            throw;
        }
        // Dropped answers and empty transcripts never reach the transcriber.
        if (text && !text->empty()) transcriber->deliver(std::move(*text));
    }
}

// Cuts `input` into pieces as they end and sends each; then waits for every answer and ends the
// transcriber's results.
async::Task<void> transcribeInput(CurlHttpClient client, Target target, async::AsyncChannel<SpeechAnalyzerInput> input,
                                  base::VoiceActivitySegmenter::Cutting cutting, std::shared_ptr<const Options> options,
                                  std::shared_ptr<TranscriptionTranscriber> transcriber)
{
    const async::TaskContext& context = co_await async::currentContext();
    async::Executor& executor = *context.executor;
    const auto requests = std::make_shared<Requests>();
    const async::AsyncChannel<async::TaskHandle<Answer>> answers;
    // Delivery starts before the first piece is cut, so answers are handed on while the input is
    // still arriving.
    const auto delivery = async::spawn(executor, deliverInOrder(answers, requests, transcriber));
    // Cancelling the task running transcribeInput reaches the spawned tasks through this
    // registration: it ends every request and the delivery task.
    const async::CancellationRegistration link(context.token, [requests, delivery] {
        requests->endAll();
        delivery.cancel();
    });
    // Each piece gets its own request task; it is registered with Requests before it is queued for
    // delivery, so endAll can reach it.
    const auto send = [&](base::SpeechSegment piece) {
        const auto request = async::spawn(executor, transcribe(client, target, std::move(piece), options));
        requests->add(request);
        answers.send(request);
    };

    std::exception_ptr failure;
    try {
        base::VoiceActivitySegmenter segmenter(TranscriptionApi::audioFormat.sampleRate, cutting);
        while (const auto block = co_await input.receive()) {
            // Each block must already be 16 kHz mono 16-bit; any other format ends the
            // transcription with invalid_argument through the catch below.
            if ((*block)->format() != TranscriptionApi::audioFormat)
                throw std::invalid_argument("TranscriptionServerRecognizer: audio not in 16 kHz mono 16-bit");
            for (auto& piece : segmenter.push((*block)->plane<std::int16_t>(0))) send(std::move(piece));
        }
        // finish gives the piece still open when the input ends, if there is one.
        if (auto last = segmenter.finish()) send(std::move(*last));
    } catch (...) {
        failure = std::current_exception();
        requests->endAll();
        delivery.cancel();
    }
    // Closing lets deliverInOrder leave its loop once it has handled every handle already sent.
    answers.close();
    try {
        co_await delivery.result();
    } catch (...) {
        // The input's own failure is kept over the delivery's; without one, a failed or cancelled
        // delivery becomes this task's error.
        if (!failure) failure = std::current_exception();
    }
    // Runs on every path, so nextResult returns nothing after the last transcript or after the
    // failure.
    transcriber->end();
    if (failure) std::rethrow_exception(failure);
}

class TranscriptionAnalyzer final : public SpeechAnalyzer {
public:
    TranscriptionAnalyzer(TranscriptionServerRecognizer::SettingsSource settings, CurlHttpClient client,
                          std::shared_ptr<const Options> options, std::shared_ptr<TranscriptionTranscriber> transcriber)
        : settings_(std::move(settings)), client_(std::move(client)), options_(std::move(options)),
          transcriber_(std::move(transcriber))
    {
    }

    ~TranscriptionAnalyzer() override
    {
        // Destroying the analyzer cancels its transcription and ends the results, so a reader
        // waiting on nextResult is released.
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
        // The settings are read at each start, so a changed server or model applies to the next
        // transcription.
        const auto settings = settings_();
        const auto target = targetOf(settings);
        if (!target)
            throw SpeechServerUnavailable(SpeechRecognizerError::noServerAddress, settings.endpoint,
                                          "no usable transcription server address is set up");
        // An unset sendsPiecesAtPauses counts as false: the whole input then goes as one piece at
        // its end.
        const bool inPieces = options_->sendsPiecesAtPauses && options_->sendsPiecesAtPauses();
        const auto cutting = inPieces ? base::VoiceActivitySegmenter::Cutting::atPauses
                                      : base::VoiceActivitySegmenter::Cutting::atEndOnly;
        // A task of its own, which takes the input as it comes, so that cancelAndFinishNow can end
        // it from another task.
        const async::TaskContext& context = co_await async::currentContext();
        exchange_ = async::spawn(*context.executor,
                                 transcribeInput(client_, *target, std::move(input), cutting, options_, transcriber_));
    }

    async::Task<void> finalizeAndFinishThroughEndOfInput() override
    {
        // With no exchange started there is nothing to wait for; ending the transcriber still lets
        // a reader of nextResult finish.
        if (!exchange_) {
            transcriber_->end();
            co_return;
        }
        const async::TaskContext& context = co_await async::currentContext();
        // Cancelling the finalizing task cancels the exchange too.
        const async::CancellationRegistration link(context.token, [exchange = exchange_] { exchange.cancel(); });
        // Returns once transcribeInput has delivered every answer, and rethrows its failure.
        co_await exchange_.result();
    }

    async::Task<void> cancelAndFinishNow() override
    {
        exchange_.cancel();
        // Waits for the exchange to stop before ending the results, so no delivery follows the
        // end.
        if (exchange_) co_await exchange_.join();
        transcriber_->end();
    }

private:
    const TranscriptionServerRecognizer::SettingsSource settings_;
    const CurlHttpClient client_;
    const std::shared_ptr<const Options> options_;
    const std::shared_ptr<TranscriptionTranscriber> transcriber_;
    async::TaskHandle<void> exchange_;
};

} // namespace

TranscriptionServerRecognizer::TranscriptionServerRecognizer(SettingsSource settings, CurlHttpClient client,
                                                             Options options)
    : settings_(std::move(settings)), client_(std::move(client)),
      options_(std::make_shared<const Options>(std::move(options)))
{
    // The source is checked once here, because start and isTranscriberAvailable call it without a
    // check.
    if (!settings_) throw std::invalid_argument("TranscriptionServerRecognizer: no settings source");
}

TranscriptionServerRecognizer::TranscriptionServerRecognizer(SettingsSource settings, CurlHttpClient client)
    : TranscriptionServerRecognizer(std::move(settings), std::move(client), Options{})
{
}

async::Task<bool> TranscriptionServerRecognizer::isTranscriberAvailable()
{
    // The settings are read at every check, so a changed address is noticed without rebuilding the
    // recogniser.
    const auto target = targetOf(settings_());
    if (!target) co_return false;
    // Named rather than a temporary in the co_await expression: g++ 12 destroys such temporaries
    // twice.
    auto probe = client_.perform({.url = target->url, .timeLimit = probeTimeLimit, .connectTimeLimit = connectTimeLimit});
    // Any completed exchange counts as available, whatever its HTTP status; only a transport
    // failure gives false, and cancellation is rethrown.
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
    // Every Japanese locale maps to the one identifier ja-JP; any other locale has none.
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
    // The analyzer needs this transcriber's delivery channel, so only a transcriber from this
    // class's makeTranscriber is accepted.
    auto own = std::dynamic_pointer_cast<TranscriptionTranscriber>(transcriber);
    if (!own) throw std::invalid_argument("TranscriptionServerRecognizer: a transcriber of another recogniser");
    return std::make_shared<TranscriptionAnalyzer>(settings_, client_, options_, std::move(own));
}

} // namespace orvane::platform
