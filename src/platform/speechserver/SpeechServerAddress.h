#pragma once

#include "platform/SpeechServerSetup.h"
#include "platform/speechserver/WebSocketEndpoint.h"

#include <string>
#include <string_view>
#include <variant>

namespace orvane::platform {

// Which protocol a speech server speaks, told by the scheme of its address.
enum class SpeechServerKind {
    // ws://: the Vosk server's WebSocket protocol, streaming (SpeechServerProtocol).
    streamingWebSocket,
    // http:// and https://: the transcription API of OpenAI-compatible servers (whisper.cpp's
    // server, faster-whisper servers, LocalAI, vLLM), one upload per utterance (TranscriptionApi).
    transcriptionApi,
};

// A usable address of a speech server, read from what the user typed.
struct SpeechServerAddress {
    // The path of the transcription API, taken when an http(s) address has none.
    static constexpr std::string_view defaultTranscriptionPath = "/v1/audio/transcriptions";

    SpeechServerKind kind = SpeechServerKind::streamingWebSocket;
    // streamingWebSocket: where to connect.
    WebSocketEndpoint webSocket;
    // transcriptionApi: the URL the audio is posted to, with its path (the default one when the
    // address has none; without a trailing slash) and query.
    std::string transcriptionUrl;
    // Whether the server is on this machine's loopback interface ("localhost", 127.0.0.0/8, ::1),
    // so that audio sent to it stays on the machine.
    bool isLoopback = false;

    friend bool operator==(const SpeechServerAddress&, const SpeechServerAddress&) = default;

    // The address `text` names, or why it is not taken. `text` is taken as it is: no blank is
    // trimmed.
    [[nodiscard]] static std::variant<SpeechServerAddress, SpeechServerAddressProblem> parse(std::string_view text);
};

} // namespace orvane::platform
