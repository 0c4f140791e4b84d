#pragma once

#include "platform/AudioFormat.h"
#include "platform/curl/CurlHttpClient.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::platform {

// The transcription API of OpenAI-compatible speech servers (POST /v1/audio/transcriptions,
// which whisper.cpp's /inference also takes): one request per utterance, a multipart/form-data
// body of
//   file             the audio as a WAV file, 16 kHz mono 16-bit
//   model            the model to use (servers with one model ignore it)
//   language         "ja"
//   response_format  "json"
// answered with {"text": "..."}.
struct TranscriptionApi {
    static constexpr AudioFormat audioFormat{16000, 1, SampleType::int16, true};
    static constexpr std::size_t wavHeaderSize = 44;

    // The 44-byte header of a WAV file in audioFormat whose samples are `pcmBytes` long.
    [[nodiscard]] static std::string wavHeader(std::size_t pcmBytes);

    // A WAV file in audioFormat of `samples`.
    [[nodiscard]] static std::string wavFile(std::span<const std::int16_t> samples);

    // The body's parts for the audio `wav` (a whole WAV file) and `model`.
    [[nodiscard]] static std::vector<HttpFormPart> formParts(std::string wav, std::string model);

    // The transcript in an answer: its "text", without blanks at either end and without the
    // spaces between Japanese words (SpeechServerProtocol::joiningJapaneseWords). Throws
    // std::invalid_argument for an answer that is no JSON object with a text "text".
    [[nodiscard]] static std::string decodeAnswer(std::string_view body);
};

} // namespace orvane::platform
