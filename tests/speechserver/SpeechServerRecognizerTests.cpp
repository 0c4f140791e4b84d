#include "async/ManualExecutor.h"
#include "async/Spawn.h"
#include "platform/SpeechRecognizerError.h"
#include "platform/speechserver/SpeechServerError.h"
#include "platform/speechserver/SpeechServerRecognizer.h"
#include "speech/SystemSpeechEngine.h"
#include "speech/SystemSpeechEngineError.h"
#include "speechserver/ReplayingSpeechServer.h"
#include "support/LoopbackHttpServer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <vector>

namespace orvane::platform {

void PrintTo(const SpeechRecognitionResult& result, std::ostream* out)
{
    *out << "{\"" << result.text << "\", " << (result.isFinal ? "final" : "tentative") << "}";
}

namespace {

using namespace std::chrono_literals;
using orvane::testing::ReplayingSpeechServer;
using ::testing::ElementsAre;

using Conversations = std::vector<ReplayingSpeechServer::Conversation>;

const std::string configuration = R"({"config" : {"sample_rate" : 16000}})";
const std::string endOfAudio = R"({"eof" : 1})";

// A tenth of a second of 16 kHz audio whose samples count up from `first`.
std::shared_ptr<const PcmBlock> tenthOfASecond(std::int16_t first)
{
    std::vector<std::int16_t> samples(1600);
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<std::int16_t>(first + static_cast<int>(i));
    return std::make_shared<const PcmBlock>(PcmBlock::fromInterleaved<std::int16_t>(16000, 1, samples));
}

class SpeechServerRecognizerTest : public ::testing::Test {
protected:
    struct Transcript {
        std::vector<SpeechRecognitionResult> results;
        // How the results ended, and how finalizing did.
        std::error_code resultsError;
        std::error_code finalizeError;
    };

    void TearDown() override { client.shutdown(); }

    std::shared_ptr<SpeechServerRecognizer> recognizerFor(const std::string& address)
    {
        return std::make_shared<SpeechServerRecognizer>([address] { return SpeechServerSettings{address}; }, client);
    }

    // Runs `task` on the executor until it ends (in real time: the network answers) and gives
    // its outcome.
    template <typename T>
    T await(async::Task<T> task)
    {
        const auto handle = async::spawn(executor, std::move(task));
        EXPECT_TRUE(executor.runUntil([&] { return handle.isDone(); }, 10s));
        return handle.get();
    }

    // Starts an analyzer on `server`, reads its results on a task of their own, and sends
    // `frames` tenths of a second of audio.
    struct Session {
        std::shared_ptr<SpeechTranscriber> transcriber;
        std::shared_ptr<SpeechAnalyzer> analyzer;
        async::AsyncChannel<SpeechAnalyzerInput> input;
        async::TaskHandle<void> reader;
        std::shared_ptr<Transcript> transcript = std::make_shared<Transcript>();
    };
    Session open(const std::string& address, int frames, bool tentativeResults = true)
    {
        Session session;
        const auto recognizer = recognizerFor(address);
        session.transcriber = recognizer->makeTranscriber("ja-JP", {.reportsVolatileResults = tentativeResults});
        session.analyzer = recognizer->makeAnalyzer(session.transcriber);
        session.reader = async::spawn(executor, [transcriber = session.transcriber,
                                                 transcript = session.transcript]() -> async::Task<void> {
            try {
                while (const auto result = co_await transcriber->nextResult()) transcript->results.push_back(*result);
            } catch (const std::system_error& error) {
                transcript->resultsError = error.code();
            }
        });
        await(session.analyzer->start(session.input));
        for (int frame = 0; frame < frames; ++frame) session.input.send(tenthOfASecond(static_cast<std::int16_t>(frame)));
        return session;
    }

    // Ends the audio of `session`, finalizes and waits for the results to end.
    Transcript finish(Session& session)
    {
        session.input.close();
        const auto finalized = async::spawn(executor, session.analyzer->finalizeAndFinishThroughEndOfInput());
        EXPECT_TRUE(executor.runUntil([&] { return finalized.isDone() && session.reader.isDone(); }, 10s));
        try {
            finalized.get();
        } catch (const std::system_error& error) {
            session.transcript->finalizeError = error.code();
            await(session.analyzer->cancelAndFinishNow());
        }
        return *session.transcript;
    }

    Transcript converse(const std::string& address, int frames, bool tentativeResults = true)
    {
        auto session = open(address, frames, tentativeResults);
        return finish(session);
    }

    // Runs the executor until `done` holds for what the server has seen, which the executor
    // does not hear of: it looks every few milliseconds.
    bool runUntilServer(const ReplayingSpeechServer& server, const std::function<bool(const Conversations&)>& done)
    {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (std::chrono::steady_clock::now() < deadline) {
            if (executor.runUntil([&] { return done(server.conversations()); }, 5ms)) return true;
        }
        return false;
    }

    async::ManualExecutor executor;
    WebSocketClient client;
};

TEST_F(SpeechServerRecognizerTest, SendsTheConfigurationThenTheAudioThenTheEndOfTheAudio)
{
    ReplayingSpeechServer server({});
    const auto transcript = converse(server.address(), 3);
    EXPECT_FALSE(transcript.finalizeError);

    const auto conversations = server.conversations();
    ASSERT_EQ(conversations.size(), 1u);
    const auto& received = conversations[0].received;
    ASSERT_EQ(received.size(), 5u);
    EXPECT_TRUE(received[0].isText);
    EXPECT_EQ(received[0].data, configuration);
    for (int frame = 0; frame < 3; ++frame) {
        const auto& message = received[1 + static_cast<std::size_t>(frame)];
        EXPECT_FALSE(message.isText);
        ASSERT_EQ(message.data.size(), 3200u) << "a tenth of a second of 16 kHz 16-bit audio";
        // Sample 1 of the frame is frame + 1, little-endian.
        EXPECT_EQ(message.data.substr(2, 2), std::string({static_cast<char>(frame + 1), '\0'}));
    }
    EXPECT_TRUE(received[4].isText);
    EXPECT_EQ(received[4].data, endOfAudio) << "the reference server compares it byte for byte";
}

TEST_F(SpeechServerRecognizerTest, ReportsTheScriptedResultsWithoutTheSpacesBetweenJapaneseWords)
{
    ReplayingSpeechServer server({.answers = {
                                      {0.1, R"({"partial" : "今日 は"})"},
                                      // The next frame repeats the tentative text: reported once.
                                      {0.3, R"({"result" : [{"conf" : 1.0, "word" : "今日"}], "text" : "今日 は いい 天気"})"},
                                      {0.4, R"({"partial" : ""})"},
                                      {0.5, R"({"partial" : "OK です"})"},
                                  },
                                  .endOfAudioAnswer = R"({"text" : "OK です ね"})"});
    const auto transcript = converse(server.address(), 5);
    EXPECT_FALSE(transcript.finalizeError);
    EXPECT_FALSE(transcript.resultsError);
    EXPECT_THAT(transcript.results,
                ElementsAre(SpeechRecognitionResult{"今日は", false}, SpeechRecognitionResult{"今日はいい天気", true},
                            SpeechRecognitionResult{"OK です", false}, SpeechRecognitionResult{"OK ですね", true}));

    // Without tentative results only the final ones come.
    const auto finals = converse(server.address(), 5, false);
    EXPECT_THAT(finals.results,
                ElementsAre(SpeechRecognitionResult{"今日はいい天気", true}, SpeechRecognitionResult{"OK ですね", true}));
}

TEST_F(SpeechServerRecognizerTest, AnEmptyFinalResultReplacesAPendingTentativeOne)
{
    ReplayingSpeechServer server({.answers = {{0.1, R"({"text" : ""})"}, {0.2, R"({"partial" : "あ"})"}},
                                  .endOfAudioAnswer = R"({"text" : ""})"});
    EXPECT_THAT(converse(server.address(), 2).results,
                ElementsAre(SpeechRecognitionResult{"あ", false}, SpeechRecognitionResult{"", true}))
        << "an empty final result with nothing tentative before it is not reported";
}

TEST_F(SpeechServerRecognizerTest, FailsWhenTheServerBreaksOff)
{
    struct Case {
        std::string name;
        ReplayingSpeechServer::Script script;
        std::error_code expected;
    };
    const std::vector<Case> cases = {
        {"the connection drops", {.dropAtFrame = 2}, SpeechServerError::connectionLost},
        {"an answer that is no result", {.answers = {{0.1, "Internal error"}}}, SpeechServerError::malformedMessage},
    };
    for (const auto& c : cases) {
        ReplayingSpeechServer server(c.script);
        const auto transcript = converse(server.address(), 3);
        EXPECT_EQ(transcript.finalizeError, c.expected) << c.name;
        EXPECT_EQ(transcript.resultsError, c.expected) << c.name;
    }
}

TEST_F(SpeechServerRecognizerTest, GivesUpFiveSecondsAfterTheServerFellSilent)
{
    ReplayingSpeechServer server({.endOfAudioAnswer = std::nullopt});
    auto session = open(server.address(), 0);
    session.input.close();
    const auto finalized = async::spawn(executor, session.analyzer->finalizeAndFinishThroughEndOfInput());
    ASSERT_TRUE(runUntilServer(server, [](const Conversations& c) { return c.size() == 1 && c[0].received.size() == 2; }));
    executor.runUntilIdle();

    executor.advance(SpeechServerRecognizer::finalResultTimeLimit - 1ms);
    EXPECT_FALSE(finalized.isDone());
    executor.advance(1ms);
    ASSERT_TRUE(executor.runUntil([&] { return finalized.isDone(); }, 1s));
    try {
        finalized.get();
        ADD_FAILURE() << "finalizing a silent server succeeded";
    } catch (const std::system_error& error) {
        EXPECT_EQ(error.code(), SpeechServerError::finalResultTimedOut);
    }
    await(session.analyzer->cancelAndFinishNow());
    EXPECT_TRUE(server.waitUntil([](const Conversations& c) { return c[0].ended && !c[0].closedByClient; }))
        << "the connection is dropped";
}

TEST_F(SpeechServerRecognizerTest, TheTimeLimitStartsAgainAtEveryAnswer)
{
    // A server still working through the audio when it ends: it reads on only after answering
    // the frame, four seconds into finalizing, and then falls silent.
    ReplayingSpeechServer server({.answers = {{0.1, R"({"partial" : "今日 は"})"}},
                                  .endOfAudioAnswer = std::nullopt,
                                  .holdsAnswers = true});
    auto session = open(server.address(), 1);
    session.input.close();
    const auto finalized = async::spawn(executor, session.analyzer->finalizeAndFinishThroughEndOfInput());
    ASSERT_TRUE(runUntilServer(server, [](const Conversations& c) { return c.size() == 1 && c[0].received.size() == 2; }));
    executor.runUntilIdle();
    executor.advance(4s);
    ASSERT_FALSE(finalized.isDone());

    server.releaseAnswers();
    ASSERT_TRUE(executor.runUntil([&] { return session.transcript->results.size() == 1; }, 10s));
    ASSERT_TRUE(server.waitUntil([](const Conversations& c) { return c[0].received.size() == 3; }))
        << "the end of the audio follows the frame";
    executor.advance(SpeechServerRecognizer::finalResultTimeLimit - 1ms);
    EXPECT_FALSE(finalized.isDone()) << "nine seconds into finalizing, but not five after the answer";
    executor.advance(1ms);
    ASSERT_TRUE(executor.runUntil([&] { return finalized.isDone(); }, 1s));
    try {
        finalized.get();
        ADD_FAILURE() << "finalizing a silent server succeeded";
    } catch (const std::system_error& error) {
        EXPECT_EQ(error.code(), SpeechServerError::finalResultTimedOut);
    }
    await(session.analyzer->cancelAndFinishNow());
}

TEST_F(SpeechServerRecognizerTest, CancellingDropsTheConnectionAtOnce)
{
    ReplayingSpeechServer server({});
    auto session = open(server.address(), 2);
    ASSERT_TRUE(runUntilServer(server, [](const Conversations& c) { return c.size() == 1 && c[0].received.size() == 3; }));
    await(session.analyzer->cancelAndFinishNow());
    EXPECT_TRUE(executor.runUntil([&] { return session.reader.isDone(); }, 1s));
    EXPECT_FALSE(session.transcript->resultsError) << "cancelled results end without an error";
    EXPECT_TRUE(server.waitUntil([](const Conversations& c) { return c[0].ended; }, 1s));
    EXPECT_FALSE(server.conversations()[0].closedByClient);
    EXPECT_EQ(server.conversations()[0].received.size(), 3u) << "no end of the audio after a cancellation";
}

TEST_F(SpeechServerRecognizerTest, IsAvailableWhenTheHandshakeSucceeds)
{
    ReplayingSpeechServer server({});
    orvane::testing::LoopbackHttpServer notWebSocket([](const auto&) {
        return orvane::testing::LoopbackHttpServer::Response{200, "{}"};
    });
    std::string closedPort;
    {
        ReplayingSpeechServer gone({});
        closedPort = gone.address();
    }
    const std::vector<std::pair<std::string, bool>> cases = {
        {server.address(), true},
        {"ws://127.0.0.1:" + std::to_string(notWebSocket.port()), false},
        {closedPort, false},
        {"", false},
        {"http://127.0.0.1:" + std::to_string(server.port()), false},
    };
    for (const auto& [address, available] : cases)
        EXPECT_EQ(await(recognizerFor(address)->isTranscriberAvailable()), available) << address;

    ASSERT_TRUE(server.waitUntil([](const Conversations& c) { return c.size() == 1 && c[0].ended; }));
    EXPECT_TRUE(server.conversations()[0].received.empty());
    EXPECT_TRUE(server.conversations()[0].closedByClient) << "the check closes its connection politely";
}

TEST_F(SpeechServerRecognizerTest, TakesEveryJapaneseLocale)
{
    const auto recognizer = recognizerFor("");
    for (const auto& [asked, expected] : std::vector<std::pair<std::string, std::optional<std::string>>>{
             {"ja-JP", "ja-JP"}, {"ja_JP", "ja-JP"}, {"JA", "ja-JP"}, {"en-US", std::nullopt}, {"jav", std::nullopt}}) {
        EXPECT_EQ(await(recognizer->supportedLocale(asked)), expected) << asked;
    }
}

// The engine as the application uses it: unsupported without a server, installed with one; each
// status query is one short connection.
TEST_F(SpeechServerRecognizerTest, TheEngineSeesTheModelOnlyWhileTheServerAnswers)
{
    std::string address;
    {
        ReplayingSpeechServer server({});
        address = server.address();
        speech::SystemSpeechEngine engine(recognizerFor(address), executor);
        EXPECT_EQ(await(engine.modelStatus()), speech::SpeechModelStatus::installed);
        ASSERT_TRUE(server.waitUntil([](const Conversations& c) { return c.size() == 1 && c[0].ended; }));
        EXPECT_TRUE(server.conversations()[0].closedByClient);
        EXPECT_NO_THROW(await(engine.installModel()));
        EXPECT_TRUE(server.waitUntil([](const Conversations& c) { return c.size() == 2 && c[1].ended; }));
    }
    speech::SystemSpeechEngine engine(recognizerFor(address), executor);
    EXPECT_EQ(await(engine.modelStatus()), speech::SpeechModelStatus::unsupported);
    try {
        await(engine.installModel());
        ADD_FAILURE() << "installed a model without a server";
    } catch (const std::system_error& error) {
        EXPECT_EQ(error.code(), speech::SystemSpeechEngineError::localeUnsupported);
    }
}

// The start is the dictation's only contact with the server, so its failure says which server
// to start, or that none is set up.
TEST_F(SpeechServerRecognizerTest, StartingFailsWithoutAServer)
{
    std::string address;
    {
        ReplayingSpeechServer gone({});
        address = gone.address();
    }
    for (const auto& [setting, expected] : std::vector<std::pair<std::string, SpeechRecognizerError>>{
             {address, SpeechRecognizerError::serverNotAnswering},
             {"", SpeechRecognizerError::noServerAddress},
             {"wss://127.0.0.1:2700", SpeechRecognizerError::noServerAddress}}) {
        const auto recognizer = recognizerFor(setting);
        const auto analyzer = recognizer->makeAnalyzer(recognizer->makeTranscriber("ja-JP", {}));
        const auto started = async::spawn(executor, analyzer->start({}));
        ASSERT_TRUE(executor.runUntil([&] { return started.isDone(); }, 10s));
        try {
            started.get();
            ADD_FAILURE() << "started without a server: " << setting;
        } catch (const SpeechServerUnavailable& error) {
            EXPECT_EQ(error.code(), expected) << setting;
            EXPECT_EQ(error.address(), setting);
        }
    }
}

} // namespace
} // namespace orvane::platform
