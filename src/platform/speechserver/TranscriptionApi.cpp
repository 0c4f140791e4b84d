/*
 * Builds the parts of one transcription request and reads its answer. wavFile writes the header
 * from wavHeader and then each sample little-endian. formParts wraps that file with the model and
 * fixed language and format fields. decodeAnswer takes the "text" out of the JSON reply, trims
 * blanks at both ends and joins Japanese words.
 */
#include "platform/speechserver/TranscriptionApi.h"

#include "platform/speechserver/SpeechServerProtocol.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <stdexcept>

namespace orvane::platform {

namespace {

// Writes the low `bytes` bytes of value, least significant first: 0x1234 with 2 bytes appends
// 0x34, then 0x12.
void appendLittleEndian(std::string& out, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

} // namespace

std::string TranscriptionApi::wavHeader(std::size_t pcmBytes)
{
    const std::uint32_t bytesPerFrame = audioFormat.channelCount * 2;
    const auto dataSize = static_cast<std::uint32_t>(pcmBytes);
    std::string header;
    header.reserve(wavHeaderSize);
    header += "RIFF";
    // The RIFF size counts everything after this field: 4 bytes for "WAVE", 24 for the fmt chunk
    // and 8 for the data chunk's header, hence 36 plus the data.
    appendLittleEndian(header, 36 + dataSize, 4);
    header += "WAVEfmt ";
    appendLittleEndian(header, 16, 4); // the size of the fmt chunk
    appendLittleEndian(header, 1, 2);  // integer PCM
    appendLittleEndian(header, audioFormat.channelCount, 2);
    appendLittleEndian(header, static_cast<std::uint32_t>(audioFormat.sampleRate), 4);
    // Byte rate: at 16000 Hz mono with 2 bytes a frame, 16000 × 2 = 32000 bytes a second.
    appendLittleEndian(header, static_cast<std::uint32_t>(audioFormat.sampleRate) * bytesPerFrame, 4);
    appendLittleEndian(header, bytesPerFrame, 2);
    appendLittleEndian(header, 16, 2); // bits per sample
    header += "data";
    appendLittleEndian(header, dataSize, 4);
    return header;
}

std::string TranscriptionApi::wavFile(std::span<const std::int16_t> samples)
{
    std::string wav = wavHeader(samples.size() * 2);
    wav.reserve(wavHeaderSize + samples.size() * 2);
    // The unsigned cast keeps the two's-complement bits, so -1 goes out as 0xFF 0xFF.
    for (const std::int16_t sample : samples) appendLittleEndian(wav, static_cast<std::uint16_t>(sample), 2);
    return wav;
}

std::vector<HttpFormPart> TranscriptionApi::formParts(std::string wav, std::string model)
{
    return {
        {.name = "file", .data = std::move(wav), .fileName = "audio.wav", .contentType = "audio/wav"},
        {.name = "model", .data = std::move(model)},
        {.name = "language", .data = "ja"},
        {.name = "response_format", .data = "json"},
    };
}

std::string TranscriptionApi::decodeAnswer(std::string_view body)
{
    // Parsing without exceptions gives a discarded value for bad JSON, which is no object and so
    // reaches the throw below.
    const auto answer = nlohmann::json::parse(body, nullptr, false);
    if (!answer.is_object()) throw std::invalid_argument("an answer that is not a JSON object");
    const auto text = answer.find("text");
    if (text == answer.end() || !text->is_string()) throw std::invalid_argument("an answer without a text \"text\"");
    const auto& value = text->get_ref<const std::string&>();
    std::size_t first = 0;
    std::size_t last = value.size();
    while (first < last && isBlank(value[first])) ++first;
    while (last > first && isBlank(value[last - 1])) --last;
    return SpeechServerProtocol::joiningJapaneseWords(std::string_view(value).substr(first, last - first));
}

} // namespace orvane::platform
