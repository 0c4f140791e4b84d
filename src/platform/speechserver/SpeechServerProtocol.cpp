/*
 * Encodes audio for, and decodes answers from, a Vosk-style streaming server. audioFrame writes a
 * block's samples out as little-endian bytes. decodeAnswer parses one text message with
 * nlohmann::json, and every shape error goes through malformed as a std::system_error carrying
 * malformedMessage. joiningJapaneseWords then drops the spaces that the server puts between
 * non-ASCII words.
 */
#include "platform/speechserver/SpeechServerProtocol.h"

#include "platform/speechserver/SpeechServerError.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <stdexcept>
#include <system_error>

namespace orvane::platform {

namespace {

[[noreturn]] void malformed(std::string_view detail)
{
    throw std::system_error(SpeechServerError::malformedMessage, std::string(detail));
}

// The text under `key` of `object`, nothing when the key is absent.
std::optional<std::string> textAt(const nlohmann::json& object, const char* key)
{
    const auto found = object.find(key);
    if (found == object.end()) return std::nullopt;
    // A key that is present but not a string is an error, not an absent result.
    if (!found->is_string()) malformed(std::string("\"") + key + "\" is not text");
    return found->get<std::string>();
}

bool isAscii(char byte)
{
    return static_cast<unsigned char>(byte) < 0x80;
}

} // namespace

std::string SpeechServerProtocol::audioFrame(const PcmBlock& block)
{
    if (block.format() != audioFormat) throw std::invalid_argument("SpeechServerProtocol: audio not in 16 kHz mono 16-bit");
    const auto samples = block.plane<std::int16_t>(0);
    // Each sample takes two bytes, low byte first, whatever the host byte order: -2 (0xFFFE)
    // becomes FE then FF.
    std::string bytes(samples.size() * 2, '\0');
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const auto value = static_cast<std::uint16_t>(samples[i]);
        bytes[2 * i] = static_cast<char>(value & 0xFF);
        bytes[2 * i + 1] = static_cast<char>(value >> 8);
    }
    return bytes;
}

std::optional<SpeechRecognitionResult> SpeechServerProtocol::decodeAnswer(std::string_view message)
{
    // Parsing without exceptions yields a discarded value for invalid JSON, which is not an object
    // and so is reported as malformed.
    const auto answer = nlohmann::json::parse(message, nullptr, false);
    if (!answer.is_object()) malformed("an answer that is not a JSON object");
    // partial is checked before text, so an answer carrying both counts as tentative.
    if (const auto partial = textAt(answer, "partial")) return SpeechRecognitionResult{joiningJapaneseWords(*partial), false};
    if (const auto text = textAt(answer, "text")) return SpeechRecognitionResult{joiningJapaneseWords(*text), true};
    const auto alternatives = answer.find("alternatives");
    if (alternatives == answer.end()) return std::nullopt;
    if (!alternatives->is_array() || alternatives->empty() || !alternatives->front().is_object())
        malformed("\"alternatives\" is not a list of results");
    const auto best = textAt(alternatives->front(), "text");
    if (!best) malformed("the first alternative has no \"text\"");
    return SpeechRecognitionResult{joiningJapaneseWords(*best), true};
}

std::string SpeechServerProtocol::joiningJapaneseWords(std::string_view text)
{
    std::string joined;
    joined.reserve(text.size());
    std::size_t position = 0;
    while (position < text.size()) {
        if (text[position] != ' ') {
            joined += text[position++];
            continue;
        }
        const std::size_t runEnd = text.find_first_not_of(' ', position);
        // The last byte of a character outside ASCII, and the first byte of one, are both >= 0x80.
        const bool betweenNonAscii = position > 0 && runEnd != std::string_view::npos && !isAscii(text[position - 1]) &&
                                     !isAscii(text[runEnd]);
        const std::size_t end = runEnd == std::string_view::npos ? text.size() : runEnd;
        if (!betweenNonAscii) joined.append(text.substr(position, end - position));
        position = end;
    }
    return joined;
}

} // namespace orvane::platform
