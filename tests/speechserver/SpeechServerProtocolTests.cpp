#include "platform/speechserver/SpeechServerError.h"
#include "platform/speechserver/SpeechServerProtocol.h"
#include "platform/speechserver/SpeechServerSettings.h"
#include "platform/speechserver/WebSocketEndpoint.h"
#include "platform/still/InMemoryUserDefaults.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

namespace orvane::platform {
namespace {

TEST(SpeechServerProtocol, JoinsJapaneseWordsAndKeepsSpacesNextToAscii)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"今日 は いい 天気 です ね", "今日はいい天気ですね"},
        {"えー と 、 その", "えーと、その"},
        {"今日  は", "今日は"},                 // a run of spaces between two words goes whole
        {"iPhone を 買っ た", "iPhone を買った"}, // next to Latin letters the space stays
        {"3 時 に 会議", "3 時に会議"},           // and next to digits
        {"ＯＫ です", "ＯＫです"},                // full-width letters are not ASCII
        {"hello world", "hello world"},
        {"です ?", "です ?"},                     // ASCII punctuation keeps its space
        {" 今日 ", " 今日 "},                     // nothing on the other side: the spaces stay
        {"😀 です", "😀です"},                    // four-byte characters count as non-ASCII
        {"", ""},
        {"今日", "今日"},
    };
    for (const auto& [server, joined] : cases)
        EXPECT_EQ(SpeechServerProtocol::joiningJapaneseWords(server), joined) << server;
}

TEST(SpeechServerProtocol, DecodesPartialAndFinalAnswers)
{
    using Result = std::optional<SpeechRecognitionResult>;
    const std::vector<std::pair<std::string, Result>> cases = {
        {R"({"partial" : "今日 は"})", SpeechRecognitionResult{"今日は", false}},
        {R"({"partial" : ""})", SpeechRecognitionResult{"", false}},
        {R"({"result" : [{"conf" : 1.0, "end" : 0.9, "start" : 0.3, "word" : "今日"}], "text" : "今日 は"})",
         SpeechRecognitionResult{"今日は", true}},
        {R"({"text" : ""})", SpeechRecognitionResult{"", true}},
        {R"({"alternatives" : [{"confidence" : 0.9, "text" : "今日 は"}, {"confidence" : 0.1, "text" : "京 は"}]})",
         SpeechRecognitionResult{"今日は", true}},
        {R"({"spk" : [0.1, 0.2]})", std::nullopt},
    };
    for (const auto& [message, expected] : cases) EXPECT_EQ(SpeechServerProtocol::decodeAnswer(message), expected) << message;

    for (const std::string message : {"", "not json", "[]", "\"text\"", R"({"partial" : 3})", R"({"text" : null})",
                                      R"({"alternatives" : []})", R"({"alternatives" : [{"confidence" : 1}]})",
                                      "{\"text\" : \"\xff\"}"}) {
        try {
            (void)SpeechServerProtocol::decodeAnswer(message);
            ADD_FAILURE() << "decoded " << message;
        } catch (const std::system_error& error) {
            EXPECT_EQ(error.code(), SpeechServerError::malformedMessage) << message;
        }
    }
}

TEST(SpeechServerProtocol, SendsSamplesLittleEndian)
{
    const std::array<std::int16_t, 3> samples{1, -2, 0x1234};
    const auto block = PcmBlock::fromInterleaved<std::int16_t>(16000, 1, samples);
    EXPECT_EQ(SpeechServerProtocol::audioFrame(block), std::string("\x01\x00\xfe\xff\x34\x12", 6));

    const std::array<float, 2> floats{0.5F, 0.25F};
    EXPECT_THROW((void)SpeechServerProtocol::audioFrame(PcmBlock::fromInterleaved<float>(16000, 1, floats)),
                 std::invalid_argument);
    EXPECT_THROW((void)SpeechServerProtocol::audioFrame(PcmBlock::fromInterleaved<std::int16_t>(48000, 1, samples)),
                 std::invalid_argument);
}

TEST(WebSocketEndpoint, ReadsWsAddresses)
{
    struct Case {
        std::string address;
        std::optional<WebSocketEndpoint> expected;
    };
    const std::vector<Case> cases = {
        {"ws://127.0.0.1:2700", WebSocketEndpoint{"127.0.0.1", 2700, "/", "127.0.0.1:2700", true}},
        {"ws://localhost:2700/asr?lang=ja", WebSocketEndpoint{"localhost", 2700, "/asr?lang=ja", "localhost:2700", true}},
        {"WS://LocalHost", WebSocketEndpoint{"LocalHost", 80, "/", "LocalHost:80", true}},
        {"ws://[::1]:2700", WebSocketEndpoint{"::1", 2700, "/", "[::1]:2700", true}},
        {"ws://[::ffff:127.0.0.2]:2700", WebSocketEndpoint{"::ffff:127.0.0.2", 2700, "/", "[::ffff:127.0.0.2]:2700", true}},
        {"ws://127.8.9.10:1", WebSocketEndpoint{"127.8.9.10", 1, "/", "127.8.9.10:1", true}},
        {"ws://192.168.1.20:2700", WebSocketEndpoint{"192.168.1.20", 2700, "/", "192.168.1.20:2700", false}},
        {"ws://speech.lan:2700", WebSocketEndpoint{"speech.lan", 2700, "/", "speech.lan:2700", false}},
        {"ws://localhost.example.com", WebSocketEndpoint{"localhost.example.com", 80, "/", "localhost.example.com:80", false}},
        {"ws://[::2]:2700", WebSocketEndpoint{"::2", 2700, "/", "[::2]:2700", false}},
        {"", std::nullopt},
        {"127.0.0.1:2700", std::nullopt},
        {"http://127.0.0.1:2700", std::nullopt},
        {"wss://127.0.0.1:2700", std::nullopt},
        {"ws://user:secret@127.0.0.1:2700", std::nullopt},
        {"ws://127.0.0.1:2700/#part", std::nullopt},
        {"ws://127.0.0.1:0", std::nullopt},
        {"ws://127.0.0.1:65536", std::nullopt},
        {"ws://:2700", std::nullopt},
        {"ws:///path", std::nullopt},
        {"ws://127.0.0.1:2700 ", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(WebSocketEndpoint::parse(c.address), c.expected) << c.address;
}

TEST(SpeechServerSettings, DefaultsToTheLoopbackServerAndCanBeSwitchedOff)
{
    InMemoryUserDefaults defaults;
    EXPECT_EQ(SpeechServerSettings::load(defaults).endpoint, "ws://127.0.0.1:2700");
    EXPECT_EQ(SpeechServerSettings::load(defaults).address()->isLoopback, true);

    defaults.set(SpeechServerSettings::endpointKey, "ws://speech.lan:2700");
    EXPECT_EQ(SpeechServerSettings::load(defaults).address()->webSocket.host, "speech.lan");

    defaults.set(SpeechServerSettings::endpointKey, "");
    EXPECT_FALSE(SpeechServerSettings::load(defaults).address()) << "an empty address switches the server off";

    defaults.set(SpeechServerSettings::endpointKey, std::int64_t{2700});
    EXPECT_FALSE(SpeechServerSettings::load(defaults).address()) << "a stored number is no address";
}

TEST(SpeechServerSettings, AsksForWhisper1UnlessAModelIsStored)
{
    InMemoryUserDefaults defaults;
    EXPECT_EQ(SpeechServerSettings::load(defaults).modelToRequest(), "whisper-1");
    defaults.set(SpeechServerSettings::modelKey, "");
    EXPECT_EQ(SpeechServerSettings::load(defaults).modelToRequest(), "whisper-1");
    defaults.set(SpeechServerSettings::modelKey, std::int64_t{3});
    EXPECT_EQ(SpeechServerSettings::load(defaults).modelToRequest(), "whisper-1");
    defaults.set(SpeechServerSettings::modelKey, "kotoba-whisper-v2.0");
    EXPECT_EQ(SpeechServerSettings::load(defaults).modelToRequest(), "kotoba-whisper-v2.0");
}

} // namespace
} // namespace orvane::platform
