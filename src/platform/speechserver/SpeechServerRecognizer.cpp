#include "platform/speechserver/SpeechServerRecognizer.h"

#include "async/Promise.h"
#include "async/Spawn.h"
#include "async/Timeout.h"
#include "platform/SpeechRecognizerError.h"
#include "platform/speechserver/JapaneseLocale.h"
#include "platform/speechserver/SpeechServerError.h"

#include <mutex>
#include <stdexcept>
#include <system_error>

namespace orvane::platform {

namespace {

using Connection = WebSocketClient::Connection;

bool isCancellation(const std::system_error& error)
{
    return error.code() == async::cancellationErrorCode();
}

// Where the settings' server listens, when it is one of this kind.
std::optional<WebSocketEndpoint> webSocketOf(const SpeechServerSettings& settings)
{
    const auto address = settings.address();
    if (!address || address->kind != SpeechServerKind::streamingWebSocket) return std::nullopt;
    return address->webSocket;
}

// How a part of the conversation ended; made into an exception by whoever reports it, on its
// own thread.
struct Outcome {
    std::error_code error;
    std::string detail;

    [[noreturn]] void raise() const { throw std::system_error(error, detail); }
};

// What the server answered, handed from the reading task to the transcriber's reader.
struct Delivery {
    SpeechRecognitionResult result;
    Outcome failure;
};

class ServerTranscriber final : public SpeechTranscriber {
public:
    explicit ServerTranscriber(SpeechTranscriberOptions options) : options_(options) {}

    async::Task<std::optional<SpeechRecognitionResult>> nextResult() override { return next(deliveries_); }

    [[nodiscard]] const SpeechTranscriberOptions& options() const noexcept { return options_; }
    void deliver(SpeechRecognitionResult result) const { deliveries_.send({std::move(result), {}}); }
    // Ends the results, with `failure` when it holds an error.
    void end(Outcome failure = {}) const
    {
        if (failure.error) deliveries_.send({{}, std::move(failure)});
        deliveries_.close();
    }

private:
    static async::Task<std::optional<SpeechRecognitionResult>> next(async::AsyncChannel<Delivery> deliveries)
    {
        auto delivery = co_await deliveries.receive();
        if (!delivery) co_return std::nullopt;
        if (delivery->failure.error) delivery->failure.raise();
        co_return std::move(delivery->result);
    }

    const SpeechTranscriberOptions options_;
    const async::AsyncChannel<Delivery> deliveries_;
};

// What the writing and the reading task know of each other: the server answers every frame
// and the end of the audio with one message each, in order, so the answer to the end of the
// audio is the one after the answers to all frames.
class Conversation {
public:
    void frameSent()
    {
        std::lock_guard lock(mutex_);
        ++framesSent_;
    }

    // Recorded before the end of the audio goes out, so that its answer is known when it arrives.
    void endOfAudioSending()
    {
        std::lock_guard lock(mutex_);
        endOfAudioSent_ = true;
    }

    [[nodiscard]] bool hasEndOfAudioBeenSent()
    {
        std::lock_guard lock(mutex_);
        return endOfAudioSent_;
    }

    // Counts an answer; true when it is the answer to the end of the audio.
    bool answerArrived()
    {
        async::Promise<void> waiting;
        bool last = false;
        {
            std::lock_guard lock(mutex_);
            ++answers_;
            last = endOfAudioSent_ && answers_ == framesSent_ + 1;
            waiting = std::exchange(change_, async::Promise<void>());
        }
        waiting.resolve();
        return last;
    }

    // The reading has ended, with `outcome`.
    void finish(Outcome outcome)
    {
        async::Promise<void> waiting;
        {
            std::lock_guard lock(mutex_);
            finished_ = true;
            outcome_ = std::move(outcome);
            waiting = change_;
        }
        waiting.resolve();
    }

    // Whether the reading has ended, and otherwise what settles at the next answer or the end.
    [[nodiscard]] std::pair<std::optional<Outcome>, async::Promise<void>> state()
    {
        std::lock_guard lock(mutex_);
        return {finished_ ? std::optional(outcome_) : std::nullopt, change_};
    }

private:
    std::mutex mutex_;
    std::size_t framesSent_ = 0;
    bool endOfAudioSent_ = false;
    std::size_t answers_ = 0;
    bool finished_ = false;
    Outcome outcome_;
    async::Promise<void> change_;
};

async::Task<void> settled(async::Promise<void> promise)
{
    co_await promise.value();
}

// Sends every block of `input` as one frame, then the end of the audio.
async::Task<void> writeAudio(std::shared_ptr<Connection> connection, async::AsyncChannel<SpeechAnalyzerInput> input,
                             std::shared_ptr<Conversation> conversation)
{
    while (const auto block = co_await input.receive()) {
        if ((*block)->frameLength() == 0) continue;
        connection->send({SpeechServerProtocol::audioFrame(**block), false});
        conversation->frameSent();
    }
    conversation->endOfAudioSending();
    connection->send({std::string(SpeechServerProtocol::endOfAudioMessage), true});
}

// Passes the server's answers to the transcriber until the answer to the end of the audio, or
// until the server closes the connection after the end of the audio.
async::Task<Outcome> readAnswers(std::shared_ptr<Connection> connection, std::shared_ptr<ServerTranscriber> transcriber,
                                 std::shared_ptr<Conversation> conversation)
{
    // The tentative text reported since the last final result.
    std::string tentative;
    for (;;) {
        std::optional<WebSocketMessage> message;
        std::optional<SpeechRecognitionResult> result;
        try {
            message = co_await connection->receive();
            if (!message) {
                if (conversation->hasEndOfAudioBeenSent()) co_return Outcome{};
                co_return Outcome{SpeechServerError::connectionLost, "the speech server closed the connection"};
            }
            if (!message->isText)
                co_return Outcome{SpeechServerError::malformedMessage, "the speech server sent binary data"};
            result = SpeechServerProtocol::decodeAnswer(message->data);
        } catch (const std::system_error& error) {
            if (isCancellation(error)) throw;
            if (error.code().category() == speechServerErrorCategory()) co_return Outcome{error.code(), error.what()};
            co_return Outcome{SpeechServerError::connectionLost, error.what()};
        }
        const bool last = conversation->answerArrived();
        if (result) {
            bool report = true;
            if (!result->isFinal) {
                report = transcriber->options().reportsVolatileResults && result->text != tentative;
                if (report) tentative = result->text;
            } else {
                report = !result->text.empty() || !tentative.empty();
                tentative.clear();
            }
            if (report) transcriber->deliver(std::move(*result));
        }
        if (last) co_return Outcome{};
    }
}

// Reads the answers, then ends the results and the conversation with the outcome.
async::Task<void> relayAnswers(std::shared_ptr<Connection> connection, std::shared_ptr<ServerTranscriber> transcriber,
                               std::shared_ptr<Conversation> conversation)
{
    Outcome outcome;
    bool cancelled = false;
    try {
        outcome = co_await readAnswers(connection, transcriber, conversation);
    } catch (const std::system_error& error) {
        cancelled = isCancellation(error);
        outcome = {error.code(), error.what()};
    } catch (const std::exception& error) {
        outcome = {SpeechServerError::connectionLost, error.what()};
    }
    // Cancelled results end without an error, as cancelAndFinishNow promises.
    transcriber->end(cancelled ? Outcome{} : outcome);
    conversation->finish(std::move(outcome));
    if (cancelled) async::throwCancellation();
}

class ServerAnalyzer final : public SpeechAnalyzer {
public:
    ServerAnalyzer(SpeechServerRecognizer::SettingsSource settings, WebSocketClient client,
                   std::shared_ptr<ServerTranscriber> transcriber)
        : settings_(std::move(settings)), client_(std::move(client)), transcriber_(std::move(transcriber))
    {
    }

    ~ServerAnalyzer() override
    {
        stop();
        transcriber_->end();
    }

    ServerAnalyzer(const ServerAnalyzer&) = delete;
    ServerAnalyzer& operator=(const ServerAnalyzer&) = delete;

    async::Task<std::optional<AudioFormat>> bestAvailableAudioFormat() override
    {
        co_return SpeechServerRecognizer::audioFormat;
    }

    async::Task<void> start(async::AsyncChannel<SpeechAnalyzerInput> input) override
    {
        const auto settings = settings_();
        const auto endpoint = webSocketOf(settings);
        if (!endpoint)
            throw SpeechServerUnavailable(SpeechRecognizerError::noServerAddress, settings.endpoint,
                                          "no usable speech server address is set up");
        try {
            connection_ = co_await client_.connect(*endpoint, SpeechServerRecognizer::connectTimeLimit);
        } catch (const std::system_error& error) {
            if (isCancellation(error)) throw;
            throw SpeechServerUnavailable(SpeechRecognizerError::serverNotAnswering, settings.endpoint, error.what());
        }
        connection_->send({std::string(SpeechServerProtocol::configMessage), true});

        const async::TaskContext& context = co_await async::currentContext();
        reader_ = async::spawn(*context.executor, relayAnswers(connection_, transcriber_, conversation_));
        writer_ = async::spawn(*context.executor, writeAudio(connection_, std::move(input), conversation_));
    }

    async::Task<void> finalizeAndFinishThroughEndOfInput() override
    {
        if (!writer_) {
            transcriber_->end();
            co_return;
        }
        co_await writer_.result();
        for (;;) {
            const auto state = conversation_->state();
            if (const auto& outcome = state.first) {
                if (outcome->error) outcome->raise();
                break;
            }
            auto nextChange = [change = state.second] { return settled(change); };
            co_await async::withTimeout(SpeechServerRecognizer::finalResultTimeLimit, std::move(nextChange),
                                        make_error_code(SpeechServerError::finalResultTimedOut));
        }
        connection_->close();
    }

    async::Task<void> cancelAndFinishNow() override
    {
        stop();
        if (writer_) co_await writer_.join();
        if (reader_) co_await reader_.join();
        transcriber_->end();
    }

private:
    void stop()
    {
        if (connection_) connection_->abort();
        writer_.cancel();
        reader_.cancel();
    }

    const SpeechServerRecognizer::SettingsSource settings_;
    const WebSocketClient client_;
    const std::shared_ptr<ServerTranscriber> transcriber_;
    const std::shared_ptr<Conversation> conversation_ = std::make_shared<Conversation>();
    std::shared_ptr<Connection> connection_;
    async::TaskHandle<void> reader_;
    async::TaskHandle<void> writer_;
};

} // namespace

SpeechServerRecognizer::SpeechServerRecognizer(SettingsSource settings, WebSocketClient client)
    : settings_(std::move(settings)), client_(std::move(client))
{
    if (!settings_) throw std::invalid_argument("SpeechServerRecognizer: no settings source");
}

async::Task<bool> SpeechServerRecognizer::isTranscriberAvailable()
{
    const auto endpoint = webSocketOf(settings_());
    if (!endpoint) co_return false;
    try {
        const auto connection = co_await client_.connect(*endpoint, connectTimeLimit);
        connection->close();
    } catch (const std::system_error& error) {
        if (isCancellation(error)) throw;
        co_return false;
    }
    co_return true;
}

async::Task<std::optional<std::string>> SpeechServerRecognizer::supportedLocale(std::string locale)
{
    if (!isJapaneseLocale(locale)) co_return std::nullopt;
    co_return std::string(supportedLocaleIdentifier);
}

std::shared_ptr<SpeechTranscriber> SpeechServerRecognizer::makeTranscriber(const std::string&,
                                                                          SpeechTranscriberOptions options)
{
    return std::make_shared<ServerTranscriber>(options);
}

async::Task<SpeechAssetStatus> SpeechServerRecognizer::assetStatus(std::shared_ptr<SpeechTranscriber>)
{
    // The model is the server's; a transcriber exists only while the server answers.
    co_return SpeechAssetStatus::installed;
}

async::Task<std::shared_ptr<SpeechAssetInstallationRequest>> SpeechServerRecognizer::assetInstallationRequest(
    std::shared_ptr<SpeechTranscriber>)
{
    co_return nullptr;
}

std::shared_ptr<SpeechAnalyzer> SpeechServerRecognizer::makeAnalyzer(std::shared_ptr<SpeechTranscriber> transcriber)
{
    auto server = std::dynamic_pointer_cast<ServerTranscriber>(transcriber);
    if (!server) throw std::invalid_argument("SpeechServerRecognizer: a transcriber of another recogniser");
    return std::make_shared<ServerAnalyzer>(settings_, client_, std::move(server));
}

} // namespace orvane::platform
