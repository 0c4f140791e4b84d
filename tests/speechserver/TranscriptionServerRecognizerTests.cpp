#include "async/ManualExecutor.h"
#include "async/Spawn.h"
#include "platform/SpeechRecognizerError.h"
#include "platform/speechserver/TranscriptionServerRecognizer.h"
#include "support/LoopbackHttpServer.h"
#include "support/MultipartForm.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdint>
#include <ostream>
#include <vector>

namespace orvane::platform {

void PrintTo(const SpeechRecognitionResult& result, std::ostream* out);

namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;
using orvane::testing::LoopbackHttpServer;
using orvane::testing::MultipartForm;

// A tenth of a second of 16 kHz audio whose samples count up from `first`.
std::shared_ptr<const PcmBlock> tenthOfASecond(std::int16_t first)
{
    std::vector<std::int16_t> samples(1600);
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<std::int16_t>(first + static_cast<int>(i));
    return std::make_shared<const PcmBlock>(PcmBlock::fromInterleaved<std::int16_t>(16000, 1, samples));
}

// A tenth of a second of digital silence.
std::shared_ptr<const PcmBlock> tenthOfSilence()
{
    return std::make_shared<const PcmBlock>(PcmBlock::fromInterleaved<std::int16_t>(16000, 1, std::vector<std::int16_t>(1600)));
}

// The samples of `frames` tenths of a second from tenthOfASecond(0), tenthOfASecond(1), ...,
// as 16-bit little-endian bytes.
std::string pcmOf(int frames)
{
    std::string bytes;
    for (int frame = 0; frame < frames; ++frame) {
        for (int i = 0; i < 1600; ++i) {
            const auto value = static_cast<std::uint16_t>(static_cast<std::int16_t>(frame + i));
            bytes += static_cast<char>(value & 0xFF);
            bytes += static_cast<char>(value >> 8);
        }
    }
    return bytes;
}

LoopbackHttpServer::Response answer(int status, std::string body)
{
    return {.status = status, .body = std::move(body)};
}

class TranscriptionServerRecognizerTest : public ::testing::Test {
protected:
    struct Outcome {
        std::vector<SpeechRecognitionResult> results;
        std::error_code resultsError;
        std::error_code failure;
        std::string failureAddress;
    };

    void TearDown() override { client.shutdown(); }

    std::shared_ptr<TranscriptionServerRecognizer> recognizerFor(
        const std::string& address, std::chrono::milliseconds answerLimit = TranscriptionServerRecognizer::answerTimeLimit,
        const std::string& model = "")
    {
        return std::make_shared<TranscriptionServerRecognizer>(
            [address, model] { return SpeechServerSettings{address, model}; }, client,
            TranscriptionServerRecognizer::Options{.answerLimit = answerLimit});
    }

    // A recogniser that sends pieces cut at the pauses, as in streaming timing.
    std::shared_ptr<TranscriptionServerRecognizer> piecesRecognizerFor(const std::string& address,
                                                                       SilencePhrases phrases = {})
    {
        return std::make_shared<TranscriptionServerRecognizer>(
            [address] { return SpeechServerSettings{address, ""}; }, client,
            TranscriptionServerRecognizer::Options{.sendsPiecesAtPauses = [] { return true; },
                                                   .silencePhrases = std::move(phrases)});
    }

    template <typename T>
    T await(async::Task<T> task)
    {
        const auto handle = async::spawn(executor, std::move(task));
        EXPECT_TRUE(executor.runUntil([&] { return handle.isDone(); }, 10s));
        return handle.get();
    }

    // An analyzer of `recognizer` that has been given `frames` tenths of a second of audio and
    // the end of the input, with its results read by a task of their own and its finalizing
    // started.
    struct Session {
        std::shared_ptr<SpeechAnalyzer> analyzer;
        async::AsyncChannel<SpeechAnalyzerInput> input;
        async::TaskHandle<void> reader;
        async::TaskHandle<void> finalized;
        std::shared_ptr<Outcome> outcome = std::make_shared<Outcome>();
    };
    Session begin(const std::shared_ptr<TranscriptionServerRecognizer>& recognizer, int frames)
    {
        auto session = open(recognizer);
        for (int frame = 0; frame < frames; ++frame) session.input.send(tenthOfASecond(static_cast<std::int16_t>(frame)));
        close(session);
        return session;
    }

    // An analyzer of `recognizer` that has started, with its results read by a task of their own;
    // the test gives it its input.
    Session open(const std::shared_ptr<TranscriptionServerRecognizer>& recognizer)
    {
        Session session;
        const auto transcriber = recognizer->makeTranscriber("ja-JP", {.reportsVolatileResults = true});
        session.analyzer = recognizer->makeAnalyzer(transcriber);
        session.reader = async::spawn(executor, [transcriber, outcome = session.outcome]() -> async::Task<void> {
            try {
                while (const auto result = co_await transcriber->nextResult()) outcome->results.push_back(*result);
            } catch (const std::system_error& error) {
                outcome->resultsError = error.code();
            }
        });
        await(session.analyzer->start(session.input));
        return session;
    }

    // Sends `tenths` tenths of a second of the counting samples (speech), or of silence.
    static void speak(Session& session, int tenths)
    {
        for (int frame = 0; frame < tenths; ++frame) session.input.send(tenthOfASecond(static_cast<std::int16_t>(frame)));
    }
    static void pause(Session& session, int tenths)
    {
        for (int frame = 0; frame < tenths; ++frame) session.input.send(tenthOfSilence());
    }

    // Ends `session`'s input and starts its finalizing.
    void close(Session& session)
    {
        session.input.close();
        session.finalized = async::spawn(executor, session.analyzer->finalizeAndFinishThroughEndOfInput());
    }

    // Waits for the end of `session`'s finalizing and results, and gives its outcome.
    Outcome finish(Session& session, std::chrono::milliseconds limit = 10s)
    {
        EXPECT_TRUE(executor.runUntil([&] { return session.finalized.isDone() && session.reader.isDone(); }, limit));
        try {
            session.finalized.get();
        } catch (const SpeechServerUnavailable& error) {
            session.outcome->failure = error.code();
            session.outcome->failureAddress = error.address();
        } catch (const std::system_error& error) {
            session.outcome->failure = error.code();
        }
        return *session.outcome;
    }

    Outcome transcribe(const std::shared_ptr<TranscriptionServerRecognizer>& recognizer, int frames)
    {
        auto session = begin(recognizer, frames);
        return finish(session);
    }

    // Runs the executor until the server has received `count` requests, which the executor does
    // not hear of: it looks every few milliseconds.
    bool runUntilRequests(const LoopbackHttpServer& server, std::size_t count)
    {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (std::chrono::steady_clock::now() < deadline) {
            if (executor.runUntil([&] { return server.requests().size() >= count; }, 5ms)) return true;
        }
        return false;
    }

    async::ManualExecutor executor;
    CurlHttpClient client;
};

TEST_F(TranscriptionServerRecognizerTest, PostsTheUtteranceAsOneWavFileAndReportsTheTextAsOneFinalResult)
{
    LoopbackHttpServer server([](const LoopbackHttpServer::Request&) {
        auto response = answer(200, R"({"text": " 今日は いい 天気 ですね\n"})");
        response.chunked = true;
        return response;
    });
    const auto outcome = transcribe(recognizerFor(server.baseUrl()), 3);
    EXPECT_FALSE(outcome.failure) << outcome.failure.message();
    EXPECT_EQ(outcome.results, (std::vector<SpeechRecognitionResult>{{"今日はいい天気ですね", true}}));

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    const auto& request = requests[0];
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, "/v1/audio/transcriptions");
    EXPECT_EQ(request.headers.count("expect"), 0u) << "the body goes out without a 100-continue round trip";
    const auto form = MultipartForm::parse(request.headers.at("content-type"), request.body);
    ASSERT_TRUE(form) << request.body.substr(0, 400);
    ASSERT_EQ(form->parts.size(), 4u);
    const auto& file = form->parts.at("file");
    EXPECT_EQ(file.fileName, "audio.wav");
    EXPECT_EQ(file.contentType, "audio/wav");
    // 9600 bytes of samples (0x2580), a RIFF chunk of 36 + 9600 (0x25A4), 16 kHz (0x3E80), 32000
    // bytes a second (0x7D00), 2 bytes a frame, 16 bits.
    const std::string header = "RIFF\xA4\x25\0\0"s "WAVE"s "fmt \x10\0\0\0"s "\x01\0\x01\0"s "\x80\x3E\0\0"s
                               "\0\x7D\0\0"s "\x02\0\x10\0"s "data"s "\x80\x25\0\0"s;
    ASSERT_EQ(header.size(), 44u);
    EXPECT_TRUE(file.data == header + pcmOf(3)) << "a WAV file of " << file.data.size() << " bytes differs";
    EXPECT_EQ(form->parts.at("model").data, "whisper-1");
    EXPECT_EQ(form->parts.at("language").data, "ja");
    EXPECT_EQ(form->parts.at("response_format").data, "json");
    EXPECT_EQ(form->parts.at("model").fileName, std::nullopt);
}

// A long dictation: more than a mebibyte of audio goes out at once, to the explicit path and
// with the model of the settings, to a server that takes its time.
TEST_F(TranscriptionServerRecognizerTest, UploadsMoreThanAMebibyteToTheGivenPathAndModel)
{
    LoopbackHttpServer server([](const LoopbackHttpServer::Request&) {
        auto response = answer(200, R"({"text": "長い話"})");
        response.delay = 100ms;
        return response;
    });
    const int frames = 340; // 34 seconds
    const auto outcome = transcribe(recognizerFor(server.baseUrl() + "/inference/", TranscriptionServerRecognizer::answerTimeLimit,
                                                  "kotoba-whisper-v2.0"),
                                    frames);
    EXPECT_FALSE(outcome.failure) << outcome.failure.message();
    EXPECT_EQ(outcome.results, (std::vector<SpeechRecognitionResult>{{"長い話", true}}));
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].target, "/inference");
    EXPECT_EQ(requests[0].headers.count("expect"), 0u);
    const auto form = MultipartForm::parse(requests[0].headers.at("content-type"), requests[0].body);
    ASSERT_TRUE(form);
    const auto& wav = form->parts.at("file").data;
    EXPECT_GT(wav.size(), 1024u * 1024u);
    EXPECT_TRUE(wav.substr(44) == pcmOf(frames));
    EXPECT_EQ(form->parts.at("model").data, "kotoba-whisper-v2.0");
}

TEST_F(TranscriptionServerRecognizerTest, EachFailureSaysWhatTheServerDid)
{
    std::string closedPort;
    {
        LoopbackHttpServer gone([](const auto&) { return answer(200, "{}"); });
        closedPort = gone.baseUrl();
    }
    struct Case {
        const char* what;
        std::optional<LoopbackHttpServer::Response> response; // none: no server
        SpeechRecognizerError expected;
    };
    const std::vector<Case> cases = {
        {"an HTTP error", answer(500, R"({"error": "model not loaded"})"), SpeechRecognizerError::serverFailed},
        {"no such path", answer(404, "Not Found"), SpeechRecognizerError::serverFailed},
        {"no JSON", answer(200, "<html>OK</html>"), SpeechRecognizerError::malformedAnswer},
        {"no text", answer(200, R"({"segments": []})"), SpeechRecognizerError::malformedAnswer},
        {"text that is no string", answer(200, R"({"text": 3})"), SpeechRecognizerError::malformedAnswer},
        {"an oversized answer", answer(200, std::string(CurlHttpClient::maximumResponseSize + 1, ' ')),
         SpeechRecognizerError::malformedAnswer},
        {"no server", std::nullopt, SpeechRecognizerError::serverNotAnswering},
    };
    for (const auto& c : cases) {
        std::optional<LoopbackHttpServer> server;
        if (c.response) server.emplace([response = *c.response](const auto&) { return response; });
        const std::string address = server ? server->baseUrl() : closedPort;
        const auto outcome = transcribe(recognizerFor(address), 1);
        EXPECT_EQ(outcome.failure, make_error_code(c.expected)) << c.what << ": " << outcome.failure.message();
        EXPECT_EQ(outcome.failureAddress, address) << c.what;
        EXPECT_EQ(outcome.resultsError, make_error_code(c.expected)) << c.what << ": the failure also ends the results";
        EXPECT_TRUE(outcome.results.empty()) << c.what;
    }
}

// The backstop, with a limit short enough for a test: a server that took the audio and never
// answers is given up after the limit plus the length of the audio, and its connection dropped.
TEST_F(TranscriptionServerRecognizerTest, GivesUpOnAHungServerAfterTheTimeLimit)
{
    LoopbackHttpServer server([](const auto&) { return std::nullopt; });
    const auto started = std::chrono::steady_clock::now();
    auto session = begin(recognizerFor(server.baseUrl(), 300ms), 2);
    const auto outcome = finish(session);
    const auto waited = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(outcome.failure, make_error_code(SpeechRecognizerError::answerTimedOut)) << outcome.failure.message();
    EXPECT_GE(waited, 500ms) << "the limit is 300 ms beyond the 200 ms of audio";
    EXPECT_LT(waited, 5s);
    EXPECT_TRUE(server.waitForAbandoned(1, 1s));
}

// Cancelling the dictation and quitting the application (the client's shutdown) both end a
// request to a hung server within moments, long before any time limit.
TEST_F(TranscriptionServerRecognizerTest, CancellingOrQuittingEndsTheRequestAtOnce)
{
    for (const bool quit : {false, true}) {
        LoopbackHttpServer server([](const auto&) { return std::nullopt; });
        const CurlHttpClient own;
        const auto recognizer = std::make_shared<TranscriptionServerRecognizer>(
            [address = server.baseUrl()] { return SpeechServerSettings{address, ""}; }, own);
        auto session = begin(recognizer, 2);
        ASSERT_TRUE(runUntilRequests(server, 1)) << quit;
        const auto stopped = std::chrono::steady_clock::now();
        if (quit) {
            own.shutdown();
        } else {
            await(session.analyzer->cancelAndFinishNow());
        }
        const auto outcome = finish(session, 2s);
        EXPECT_TRUE(server.waitForAbandoned(1, 1s)) << quit;
        EXPECT_LT(std::chrono::steady_clock::now() - stopped, 1s) << quit;
        EXPECT_EQ(outcome.failure, async::cancellationErrorCode()) << quit;
        EXPECT_FALSE(outcome.resultsError) << quit << ": cancelled results end without an error";
    }
}

TEST_F(TranscriptionServerRecognizerTest, SilenceOfNoLengthMakesNoRequest)
{
    LoopbackHttpServer server([](const auto&) { return answer(200, R"({"text": "ご視聴ありがとうございました"})"); });
    const auto outcome = transcribe(recognizerFor(server.baseUrl()), 0);
    EXPECT_FALSE(outcome.failure);
    EXPECT_TRUE(outcome.results.empty());
    EXPECT_TRUE(server.requests().empty());
}

// Streaming timing: each piece goes out as soon as its pause has ended it, while the speech goes
// on, and the answers become results in the order of their audio, though the second comes first.
TEST_F(TranscriptionServerRecognizerTest, SendsEachPieceAsItsPauseEndsAndKeepsTheAnswersInOrder)
{
    LoopbackHttpServer server(
        [count = std::make_shared<std::atomic<int>>(0)](const auto&) {
            const int index = (*count)++;
            auto response = answer(200, nlohmann::json{{"text", index == 0 ? "一つ目" : "二つ目"}}.dump());
            if (index == 0) response.delay = 500ms;
            return response;
        },
        LoopbackHttpServer::Serving::concurrently);
    auto session = open(piecesRecognizerFor(server.baseUrl()));
    speak(session, 8);
    pause(session, 6);
    ASSERT_TRUE(runUntilRequests(server, 1)) << "the first piece goes out while the input goes on";
    speak(session, 5);
    pause(session, 6);
    ASSERT_TRUE(runUntilRequests(server, 2));
    pause(session, 3);
    close(session);
    const auto outcome = finish(session);
    EXPECT_FALSE(outcome.failure) << outcome.failure.message();
    EXPECT_EQ(outcome.results, (std::vector<SpeechRecognitionResult>{{"一つ目", true}, {"二つ目", true}}));

    // Each piece keeps its pause; the silence after the last one is not sent.
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    std::vector<std::size_t> lengths;
    for (const auto& request : requests) {
        const auto form = MultipartForm::parse(request.headers.at("content-type"), request.body);
        ASSERT_TRUE(form);
        lengths.push_back(form->parts.at("file").data.size() - 44);
    }
    EXPECT_EQ(lengths, (std::vector<std::size_t>{41600, 35200})) << "1.3 s and 1.1 s";
}

TEST_F(TranscriptionServerRecognizerTest, AudioWithoutSpeechMakesNoRequestInEitherTiming)
{
    LoopbackHttpServer server([](const auto&) { return answer(200, R"({"text": "ご視聴ありがとうございました"})"); });
    for (const bool pieces : {false, true}) {
        auto session = open(pieces ? piecesRecognizerFor(server.baseUrl()) : recognizerFor(server.baseUrl()));
        pause(session, 30);
        close(session);
        const auto outcome = finish(session);
        EXPECT_FALSE(outcome.failure) << pieces;
        EXPECT_TRUE(outcome.results.empty()) << pieces;
    }
    EXPECT_TRUE(server.requests().empty());
}

// A phrase of the list is taken for the model's invention only on audio with little speech.
TEST_F(TranscriptionServerRecognizerTest, DropsAnInventedPhraseOfAPieceWithMarginalSpeech)
{
    LoopbackHttpServer server([](const auto&) { return answer(200, R"({"text": "ご視聴ありがとうございました。"})"); });
    auto session = open(piecesRecognizerFor(server.baseUrl(), SilencePhrases({"ご視聴ありがとうございました"})));
    speak(session, 3);
    pause(session, 6);
    speak(session, 15);
    close(session);
    const auto outcome = finish(session);
    EXPECT_FALSE(outcome.failure) << outcome.failure.message();
    EXPECT_EQ(server.requests().size(), 2u);
    EXPECT_EQ(outcome.results, (std::vector<SpeechRecognitionResult>{{"ご視聴ありがとうございました。", true}}))
        << "only the answer for the piece of 1.5 s of speech is kept";
}

// Cancelling ends every piece's request at once.
TEST_F(TranscriptionServerRecognizerTest, CancellingEndsEveryPiecesRequest)
{
    LoopbackHttpServer server([](const auto&) { return std::nullopt; }, LoopbackHttpServer::Serving::concurrently);
    auto session = open(piecesRecognizerFor(server.baseUrl()));
    speak(session, 3);
    pause(session, 6);
    speak(session, 3);
    pause(session, 6);
    ASSERT_TRUE(runUntilRequests(server, 2));
    const auto stopped = std::chrono::steady_clock::now();
    await(session.analyzer->cancelAndFinishNow());
    close(session);
    const auto outcome = finish(session, 2s);
    EXPECT_TRUE(server.waitForAbandoned(2, 1s));
    EXPECT_LT(std::chrono::steady_clock::now() - stopped, 1s);
    EXPECT_EQ(outcome.failure, async::cancellationErrorCode());
    EXPECT_FALSE(outcome.resultsError);
}

// The start contacts nobody: it fails only when no transcription server is set up.
TEST_F(TranscriptionServerRecognizerTest, StartingFailsOnlyWithoutATranscriptionServerAddress)
{
    for (const auto& [setting, fails] : std::vector<std::pair<std::string, bool>>{
             {"", true}, {"ws://127.0.0.1:2700", true}, {"http://user:pw@127.0.0.1:9", true}, {"http://127.0.0.1:9", false}}) {
        const auto recognizer = recognizerFor(setting);
        const auto analyzer = recognizer->makeAnalyzer(recognizer->makeTranscriber("ja-JP", {}));
        const auto started = async::spawn(executor, analyzer->start({}));
        ASSERT_TRUE(executor.runUntil([&] { return started.isDone(); }, 1s)) << setting;
        try {
            started.get();
            EXPECT_FALSE(fails) << setting;
        } catch (const SpeechServerUnavailable& error) {
            EXPECT_TRUE(fails) << setting;
            EXPECT_EQ(error.code(), SpeechRecognizerError::noServerAddress) << setting;
            EXPECT_EQ(error.address(), setting);
        }
    }
}

// The status query: a GET of the address answered with any HTTP status.
TEST_F(TranscriptionServerRecognizerTest, IsAvailableWhenTheServerAnswersAtAll)
{
    LoopbackHttpServer server([](const auto&) { return answer(405, "Method Not Allowed"); });
    std::string closedPort;
    {
        LoopbackHttpServer gone([](const auto&) { return answer(200, "{}"); });
        closedPort = gone.baseUrl();
    }
    const std::vector<std::pair<std::string, bool>> cases = {
        {server.baseUrl(), true},
        {server.baseUrl() + "/inference", true},
        {closedPort, false},
        {"", false},
        {"ws://127.0.0.1:" + std::to_string(server.port()), false},
    };
    for (const auto& [address, available] : cases)
        EXPECT_EQ(await(recognizerFor(address)->isTranscriberAvailable()), available) << address;
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, "/v1/audio/transcriptions");
    EXPECT_EQ(requests[1].target, "/inference");
}

} // namespace
} // namespace orvane::platform
