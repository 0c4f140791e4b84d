/*
 * Runs the `orvane dictate` command line against local speech servers and checks the JSON events
 * it prints, the exit code and what reached the server. Each test first starts a server: a
 * ReplayingSpeechServer that replays a recorded WebSocket conversation, or a LoopbackHttpServer
 * that answers as a transcription server. It then writes that server's address into a settings
 * file under the fixture's temporary folder. Only after that does it call dictate or dictateFile.
 * The fixture can also generate WAV files of tones and silences to control when speech starts and
 * stops.
 */
#include "speechserver/ReplayingSpeechServer.h"
#include "support/DictationOutput.h"
#include "support/JsonLines.h"
#include "support/LoopbackHttpServer.h"
#include "support/MultipartForm.h"
#include "support/RunOrvane.h"
#include "support/TemporaryDirectory.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace orvane::cli {
namespace {

using orvane::testing::LoopbackHttpServer;
using orvane::testing::ReplayingSpeechServer;
using ::testing::Contains;
using ::testing::ElementsAre;

// What one run gave: the process exit code and its output parsed line by line as JSON events.
struct Outcome {
    int exitCode;
    std::vector<nlohmann::json> events;
};

// `orvane dictate` of the sample recording without recorded results: the speech server of the
// settings recognises it, a streaming server at a ws:// address and a transcription server at an
// http:// one.
class DictateWithSpeechServer : public ::testing::Test {
protected:
    // The root of the source tree, taken from the environment, under which the sample recording
    // and the recorded conversations lie.
    static std::filesystem::path sourceDirectory() { return std::getenv("ORVANE_SOURCE_DIR"); }

    // Runs `orvane dictate` on the sample with `more` arguments and the test's own settings folder.
    Outcome dictate(const std::vector<std::string>& more = {}) const
    {
        return dictateFile(sourceDirectory() / "resources/samples/tenki.wav", more);
    }

    // Builds `dictate --audio PATH` followed by the extra arguments, so options in `more` come
    // after the audio path.
    Outcome dictateFile(const std::filesystem::path& audio, const std::vector<std::string>& more) const
    {
        std::vector<std::string> arguments{"dictate", "--audio", audio.string()};
        arguments.insert(arguments.end(), more.begin(), more.end());
        // XDG_CONFIG_HOME points the program at the fixture's temporary folder, so it reads the
        // settings storeEndpoint wrote. LC_ALL=C keeps the locale the same on every machine.
        const auto run =
            orvane::testing::runOrvane(arguments, {}, {{"XDG_CONFIG_HOME", config.path().string()}, {"LC_ALL", "C"}});
        // Each output line becomes one event, in the order printed, so tests can check both
        // contents and order.
        return {run.exitCode, orvane::testing::jsonLines(run.output)};
    }

    // Writes a plist whose only fixed key is the endpoint. `more` is pasted raw inside the dict,
    // so it must be whole key and value elements.
    void storeEndpoint(const std::string& address, const std::string& more = "")
    {
        std::filesystem::create_directories(config / "app.orvane.Orvane");
        // The ofstream truncates, so each call replaces the previous settings; the loops over
        // cases depend on this.
        std::ofstream(config / "app.orvane.Orvane" / "defaults.plist")
            << R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict><key>speech.server.endpoint</key><string>)"
            << address << "</string>" << more << "</dict></plist>\n";
    }

    // A 16 kHz mono WAV file of 440 Hz tones at -20 dBFS and silences, of the given lengths in
    // tenths of a second, tone first.
    std::filesystem::path writeTones(const std::string& name, const std::vector<int>& tenths) const
    {
        // Raw little-endian 16-bit PCM. Each tenth of a second is 1600 samples at 16000 Hz, so {8,
        // 12} gives 12800 tone samples then 19200 zeros.
        std::string samples;
        bool tone = true;
        for (const int length : tenths) {
            for (int i = 0; i < length * 1600; ++i) {
                const double value = tone ? 4634.0 * std::sin(2 * std::numbers::pi * 440 * i / 16000.0) : 0;
                // Rounds to an int16, then reinterprets it as uint16 so a negative sample keeps
                // its two's-complement bits for the byte split below.
                const auto sample = static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(value)));
                samples += static_cast<char>(sample & 0xFF);
                samples += static_cast<char>(sample >> 8);
            }
            // The lengths alternate tone, silence, tone, and so on; a zero length skips that
            // stretch entirely.
            tone = !tone;
        }
        const auto little = [](std::uint32_t value, int bytes) {
            std::string out;
            for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
            return out;
        };
        const auto size = static_cast<std::uint32_t>(samples.size());
        const auto path = config.path() / name;
        // A canonical 44-byte header: RIFF size is 36 plus the data size; the fmt chunk is PCM, 1
        // channel, 16000 Hz, 32000 bytes per second, block align 2, 16 bits. For example, 2.0 s of
        // audio is 64000 data bytes.
        std::ofstream(path, std::ios::binary) << "RIFF" << little(36 + size, 4) << "WAVEfmt " << little(16, 4)
                                               << little(1, 2) << little(1, 2) << little(16000, 4) << little(32000, 4)
                                               << little(2, 2) << little(16, 2) << "data" << little(size, 4) << samples;
        return path;
    }

    // Serves both as the settings home and as the folder for generated WAV files, and is removed
    // with the fixture.
    orvane::testing::TemporaryDirectory config;
};

// Expected-event builders, so tests compare whole JSON objects rather than single fields.
nlohmann::json event(const std::string& name, const std::string& text)
{
    return {{"event", name}, {"text", text}};
}
nlohmann::json insertion(const std::string& method, const std::string& text)
{
    return {{"event", "insert"}, {"method", method}, {"text", text}};
}

TEST_F(DictateWithSpeechServer, PastesTheCleanedTranscriptOfTheServer)
{
    ReplayingSpeechServer server(
        ReplayingSpeechServer::Script::load(sourceDirectory() / "tests/speechserver/tenki-conversation.json"));
    storeEndpoint(server.address());
    // `--fast` is dropped from the real-time tests, which need the recording to play out at its
    // own pace.
    const auto outcome = dictate({"--timing", "batch", "--fast"});
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_THAT(outcome.events, Contains(event("history", "今日はいい天気ですね")));
    EXPECT_THAT(outcome.events, Contains(insertion("clipboard-command-v", "今日はいい天気ですね")));
    EXPECT_EQ(outcome.events.back(), (nlohmann::json{{"event", "done"}}));
    // Exactly one WebSocket connection is expected, so no separate probe of the server may precede
    // the dictation.
    EXPECT_EQ(server.conversations().size(), 1u) << "the dictation's own connection is its only handshake";
}

TEST_F(DictateWithSpeechServer, TypesThePiecesTheServerFinalizesInStreamingTiming)
{
    ReplayingSpeechServer server(
        ReplayingSpeechServer::Script::load(sourceDirectory() / "tests/speechserver/tenki-conversation.json"));
    storeEndpoint(server.address());
    const auto outcome = dictate({"--timing", "streaming", "--fast"});
    EXPECT_EQ(outcome.exitCode, 0);
    // Only insert events are kept, so overlay and other events in between don't affect the
    // comparison.
    std::vector<nlohmann::json> typed;
    for (const auto& e : outcome.events)
        if (e["event"] == "insert") typed.push_back(e);
    // The recorded conversation finalises two pieces, and each is typed as it arrives rather than
    // joined at the end.
    EXPECT_EQ(typed, (std::vector<nlohmann::json>{insertion("unicode-keyboard-events", "今日は"),
                                                  insertion("unicode-keyboard-events", "いい天気ですね")}));
}

// In real time, so that the failure comes while the shortcut is still held: the message says
// which server to start, or that none is set up, and stays until the overlay hides.
TEST_F(DictateWithSpeechServer, SaysWhichServerDoesNotAnswer)
{
    // The server is destroyed at the end of the inner block, leaving an address of a server that
    // no longer runs.
    std::string gone;
    {
        ReplayingSpeechServer server({});
        gone = server.address();
    }
    // The empty address stands for settings without a server at all, which gets its own message.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {gone, "The speech server at " + gone + " isn't answering. Start it or change the address in the settings."},
        {"", "No speech server is set up. Enter its address in the settings."},
    };
    for (const auto& [address, message] : cases) {
        storeEndpoint(address);
        const auto outcome = dictate();
        EXPECT_EQ(outcome.exitCode, 1) << address;
        // Only the events after the recording meter are compared: the failure overlay with level
        // 0, then its hiding, then done, with nothing in between.
        EXPECT_THAT(orvane::testing::afterTheRecordingMeter(outcome.events),
                    ElementsAre(nlohmann::json{{"event", "overlay"}, {"mode", "failure"}, {"text", message}, {"level", 0.0}},
                                nlohmann::json{{"event", "overlay-hidden"}}, nlohmann::json{{"event", "done"}}))
            << address;
    }
}

// A transcription server that answers as whisper.cpp's server does, after a moment's work and in
// chunks; it keeps the request.
LoopbackHttpServer::Response transcript(const std::string& text)
{
    // The 50 ms delay and chunked body make the client wait for and reassemble the answer instead
    // of reading it in one piece.
    return {.status = 200, .body = nlohmann::json{{"text", text}}.dump(), .delay = std::chrono::milliseconds(50), .chunked = true};
}

TEST_F(DictateWithSpeechServer, PastesTheTranscriptOfATranscriptionServer)
{
    // The server's text starts with a space and a filler word; the expected history and paste lack
    // both, which is the cleanup under test.
    LoopbackHttpServer server([](const auto&) { return transcript(" えーと今日は、いい天気ですね"); });
    // The model setting is passed as an extra plist pair; it should come back as the "model" part
    // of the form.
    storeEndpoint(server.baseUrl() + "/inference", "<key>speech.server.model</key><string>large-v3</string>");
    const auto outcome = dictate({"--timing", "batch", "--fast"});
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_THAT(outcome.events, Contains(event("history", "今日は、いい天気ですね")));
    EXPECT_THAT(outcome.events, Contains(insertion("clipboard-command-v", "今日は、いい天気ですね")));
    EXPECT_EQ(outcome.events.back(), (nlohmann::json{{"event", "done"}}));

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u) << "the dictation's request is its only contact with the server";
    EXPECT_EQ(requests[0].target, "/inference");
    // The body is parsed as multipart/form-data using the boundary from the request's content-type
    // header.
    const auto form = orvane::testing::MultipartForm::parse(requests[0].headers.at("content-type"), requests[0].body);
    ASSERT_TRUE(form);
    EXPECT_EQ(form->parts.at("model").data, "large-v3");
    const std::string& wav = form->parts.at("file").data;
    ASSERT_GT(wav.size(), 44u);
    // Reads a little-endian 32-bit value at a byte offset of the uploaded WAV.
    const auto declared = [&](std::size_t at) {
        return static_cast<std::size_t>(static_cast<unsigned char>(wav[at])) |
               static_cast<std::size_t>(static_cast<unsigned char>(wav[at + 1])) << 8 |
               static_cast<std::size_t>(static_cast<unsigned char>(wav[at + 2])) << 16 |
               static_cast<std::size_t>(static_cast<unsigned char>(wav[at + 3])) << 24;
    };
    // Offset 40 of a 44-byte header is the data chunk size, so it must equal the bytes after the
    // header. At 32000 bytes per second, 3.21 s gives about 102720 bytes.
    EXPECT_EQ(declared(40), wav.size() - 44) << "the data chunk holds all of the audio";
    // The sample lasts 3.21 s (154107 frames at 48 kHz): all of it is sent, at 16 kHz and 16 bits.
    EXPECT_NEAR(static_cast<double>(wav.size() - 44) / 32000.0, 3.21, 0.01);
}

// A transcription server answers once, at the end: in streaming timing its text is typed then.
TEST_F(DictateWithSpeechServer, TypesTheTranscriptOfATranscriptionServerAtTheEndInStreamingTiming)
{
    LoopbackHttpServer server([](const auto&) { return transcript("今日はいい天気ですね"); });
    storeEndpoint(server.baseUrl());
    const auto outcome = dictate({"--timing", "streaming", "--fast"});
    EXPECT_EQ(outcome.exitCode, 0);
    std::vector<nlohmann::json> typed;
    for (const auto& e : outcome.events)
        if (e["event"] == "insert") typed.push_back(e);
    // A single request and a single insertion: the whole transcript is typed once the recording
    // ends.
    EXPECT_EQ(typed, (std::vector<nlohmann::json>{insertion("unicode-keyboard-events", "今日はいい天気ですね")}));
    EXPECT_EQ(server.requests().size(), 1u);
}

// In real time: the first piece is typed while the recording goes on (its level meter still shows
// the second tone afterwards), and each piece is a request of its own.
TEST_F(DictateWithSpeechServer, TypesThePiecesOfATranscriptionServerWhileTheUserSpeaksInStreamingTiming)
{
    // A shared atomic counter lets copies of the handler and overlapping requests agree on which
    // answer is first. The first call gets the first piece; every later call gets the second.
    LoopbackHttpServer server(
        [count = std::make_shared<std::atomic<int>>(0)](const auto&) {
            return transcript((*count)++ == 0 ? "一つ目。" : "二つ目。");
        },
        LoopbackHttpServer::Serving::concurrently);
    storeEndpoint(server.baseUrl());
    // Tones of 0.8 s and 0.8 s separated by 1.2 s of silence, then 0.2 s of silence. Without
    // `--fast` the file plays in real time, so the pause can end the first piece while the second
    // tone is still coming.
    const auto outcome = dictateFile(writeTones("pieces.wav", {8, 12, 8, 2}), {"--timing", "streaming"});
    EXPECT_EQ(outcome.exitCode, 0);
    std::vector<nlohmann::json> typed;
    std::optional<std::size_t> firstTyped;
    std::size_t lastLoud = 0;
    for (std::size_t i = 0; i < outcome.events.size(); ++i) {
        const auto& e = outcome.events[i];
        if (e["event"] == "insert") {
            typed.push_back(e);
            if (!firstTyped) firstTyped = i;
        }
        // Remembers the index of the last recording-overlay event whose level exceeds 0.3, that
        // is, the end of the second tone's metering.
        if (e["event"] == "overlay" && e["mode"] == "recording" && e["level"].get<double>() > 0.3) lastLoud = i;
    }
    EXPECT_EQ(typed, (std::vector<nlohmann::json>{insertion("unicode-keyboard-events", "一つ目。"),
                                                  insertion("unicode-keyboard-events", "二つ目。")}));
    ASSERT_TRUE(firstTyped);
    // An insert printed before that index was typed while the recording was still going on.
    EXPECT_LT(*firstTyped, lastLoud) << "the first piece came before the second was spoken";
    EXPECT_EQ(server.requests().size(), 2u);
}

TEST_F(DictateWithSpeechServer, SilenceMakesNoRequestOfATranscriptionServer)
{
    LoopbackHttpServer server([](const auto&) { return transcript("ご視聴ありがとうございました"); });
    storeEndpoint(server.baseUrl());
    // A zero-length tone followed by 2.0 s of silence, so the file contains no sound at all.
    const auto silent = writeTones("silent.wav", {0, 20});
    for (const char* timing : {"batch", "streaming"}) {
        const auto outcome = dictateFile(silent, {"--timing", timing, "--fast"});
        for (const auto& e : outcome.events) EXPECT_NE(e["event"], "insert") << timing << ": " << e.dump();
    }
    // The check covers both timings, because the same server saw both runs.
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(DictateWithSpeechServer, SaysWhatWentWrongWithATranscriptionServer)
{
    std::string gone;
    {
        LoopbackHttpServer server([](const auto&) { return transcript(""); });
        gone = server.baseUrl();
    }
    struct Case {
        // With no response, no server is started and the closed server's address is used.
        std::optional<LoopbackHttpServer::Response> response; // none: no server
        std::string message;                                  // %1 for the address
    };
    const std::vector<Case> cases = {
        {std::nullopt, "The speech server at %1 isn't answering. Start it or change the address in the settings."},
        {LoopbackHttpServer::Response{.status = 500, .body = "{\"error\": \"out of memory\"}"},
         "The speech server at %1 couldn't transcribe the recording. Its log may say why."},
        {LoopbackHttpServer::Response{.status = 200, .body = "<html></html>", .contentType = "text/html"},
         "The speech server at %1 answered with something other than a transcript. Check that the address is that of a "
         "transcription server."},
    };
    for (const auto& c : cases) {
        std::optional<LoopbackHttpServer> server;
        // A server is started only for cases with a response, and it answers every request with
        // that response.
        if (c.response) server.emplace([response = *c.response](const auto&) { return response; });
        const std::string address = server ? server->baseUrl() : gone;
        storeEndpoint(address);
        const auto outcome = dictate({"--fast"});
        std::string message = c.message;
        // Each message holds exactly one %1, which is replaced by the address actually stored in
        // the settings.
        message.replace(message.find("%1"), 2, address);
        EXPECT_EQ(outcome.exitCode, 1) << message;
        EXPECT_THAT(orvane::testing::afterTheRecordingMeter(outcome.events),
                    Contains(nlohmann::json{{"event", "overlay"}, {"mode", "failure"}, {"text", message}, {"level", 0.0}}))
            << message;
    }
}

} // namespace
} // namespace orvane::cli
