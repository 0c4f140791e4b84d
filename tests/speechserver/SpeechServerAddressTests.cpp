#include "platform/speechserver/SpeechServerAddress.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

namespace orvane::platform {
namespace {

using Problem = SpeechServerAddressProblem;

// What an address reads as, in short: the kind's URL and whether it is on this machine.
struct Reading {
    SpeechServerKind kind;
    std::string url;
    bool isLoopback;

    friend bool operator==(const Reading&, const Reading&) = default;
};

std::variant<Reading, Problem> read(const std::string& text)
{
    const auto parsed = SpeechServerAddress::parse(text);
    if (const auto* problem = std::get_if<Problem>(&parsed)) return *problem;
    const auto& address = std::get<SpeechServerAddress>(parsed);
    if (address.kind == SpeechServerKind::transcriptionApi)
        return Reading{address.kind, address.transcriptionUrl, address.isLoopback};
    return Reading{address.kind, "ws://" + address.webSocket.hostHeader + address.webSocket.target, address.isLoopback};
}

std::ostream& operator<<(std::ostream& out, const std::variant<Reading, Problem>& reading)
{
    if (const auto* problem = std::get_if<Problem>(&reading)) return out << "problem " << static_cast<int>(*problem);
    const auto& r = std::get<Reading>(reading);
    return out << (r.kind == SpeechServerKind::transcriptionApi ? "transcription " : "streaming ") << r.url
               << (r.isLoopback ? " (loopback)" : " (remote)");
}

TEST(SpeechServerAddress, TheSchemeTellsTheKindAndTheTranscriptionPathIsCompleted)
{
    constexpr auto streaming = SpeechServerKind::streamingWebSocket;
    constexpr auto transcription = SpeechServerKind::transcriptionApi;
    const std::vector<std::pair<std::string, std::variant<Reading, Problem>>> cases = {
        {"ws://127.0.0.1:2700", Reading{streaming, "ws://127.0.0.1:2700/", true}},
        {"ws://speech.lan:2700/asr", Reading{streaming, "ws://speech.lan:2700/asr", false}},
        {"http://127.0.0.1:8080", Reading{transcription, "http://127.0.0.1:8080/v1/audio/transcriptions", true}},
        {"http://127.0.0.1:8080/", Reading{transcription, "http://127.0.0.1:8080/v1/audio/transcriptions", true}},
        {"http://127.0.0.1:8080/inference", Reading{transcription, "http://127.0.0.1:8080/inference", true}},
        {"http://127.0.0.1:8080/inference/", Reading{transcription, "http://127.0.0.1:8080/inference", true}},
        {"http://localhost:8000/v1/audio/transcriptions",
         Reading{transcription, "http://localhost:8000/v1/audio/transcriptions", true}},
        {"HTTP://[::1]:9000", Reading{transcription, "http://[::1]:9000/v1/audio/transcriptions", true}},
        {"https://whisper.lan", Reading{transcription, "https://whisper.lan/v1/audio/transcriptions", false}},
        {"http://192.168.1.20:8080/asr?task=transcribe",
         Reading{transcription, "http://192.168.1.20:8080/asr?task=transcribe", false}},
        {"wss://127.0.0.1:2700", Problem::secureWebSocket},
        {"ftp://127.0.0.1", Problem::unsupportedScheme},
        {"localhost:8080", Problem::unsupportedScheme},
        {"http://user:secret@127.0.0.1:8080", Problem::credentials},
        {"ws://user@127.0.0.1:2700", Problem::credentials},
        {"http://127.0.0.1:8080/#top", Problem::fragment},
        {"", Problem::notAnAddress},
        {"127.0.0.1:8080", Problem::notAnAddress},
        {"speech server", Problem::notAnAddress},
        {"http://127.0.0.1:8080 ", Problem::notAnAddress},
        {"http://", Problem::notAnAddress},
        {"http:///inference", Problem::notAnAddress},
        {"http://127.0.0.1:0", Problem::notAnAddress},
        {"http://127.0.0.1:65536", Problem::notAnAddress},
        {"http://127.0.0.1:/", Problem::notAnAddress},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(read(text), expected) << "\"" << text << "\"";
}

} // namespace
} // namespace orvane::platform
