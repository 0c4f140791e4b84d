#pragma once

#include "platform/AudioFormat.h"
#include "platform/PcmBlock.h"
#include "platform/SpeechRecognizer.h"

#include <optional>
#include <string>
#include <string_view>

namespace orvane::platform {

// What a streaming speech server of the Vosk kind (the Vosk server's WebSocket protocol, which
// several on-device engines speak) takes and answers, one conversation per connection:
//
//   client                                   server
//   text   {"config" : {"sample_rate" : 16000}}   (no answer)
//   binary 16-bit little-endian mono PCM     text {"partial" : "..."} or {"text" : "...", ...}
//   ...                                      (one answer per frame, in order)
//   text   {"eof" : 1}                       text {"text" : "..."}, the last final result; then it
//                                            closes the connection
//
// Japanese results come with a space between words; decoding removes those (see
// joiningJapaneseWords).
struct SpeechServerProtocol {
    // The audio the server is told to expect: 16 kHz mono 16-bit.
    static constexpr AudioFormat audioFormat{16000, 1, SampleType::int16, true};
    // Sent first, as text.
    static constexpr std::string_view configMessage = R"({"config" : {"sample_rate" : 16000}})";
    // Sent as text after the last audio. The reference server compares it byte for byte.
    static constexpr std::string_view endOfAudioMessage = R"({"eof" : 1})";

    // The payload of a binary frame: the block's samples, little-endian. Throws
    // std::invalid_argument when the block is not in audioFormat.
    [[nodiscard]] static std::string audioFrame(const PcmBlock& block);

    // The result that one answer of the server carries: {"partial": S} is tentative,
    // {"text": S, ...} final, and so is {"alternatives": [{"text": S, ...}, ...]} (servers asked
    // for alternatives answer so; the first is the best). Nothing for another JSON object (the
    // answer still counts as one). Throws std::system_error(SpeechServerError::malformedMessage)
    // for anything that is not such an object.
    [[nodiscard]] static std::optional<SpeechRecognitionResult> decodeAnswer(std::string_view message);

    // `text` without the spaces between Japanese words: a run of spaces (U+0020) between two
    // non-ASCII characters goes; spaces next to an ASCII character (Latin letters, digits,
    // ASCII punctuation) or at either end stay. `text` is valid UTF-8.
    [[nodiscard]] static std::string joiningJapaneseWords(std::string_view text);
};

} // namespace orvane::platform
