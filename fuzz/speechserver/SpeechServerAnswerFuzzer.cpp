// Feeds arbitrary bytes to the decoder of the speech server's answers, as one text message of the
// WebSocket connection carries them (Boost.Beast reads the frames and puts a message together).
// An answer gives a result, nothing (another JSON object), or the malformedMessage error, never
// another error; a result's text is UTF-8 with no space left between Japanese words, and written
// back in the server's own form it decodes to itself.
#include "FuzzInvariant.h"
#include "base/Unicode.h"
#include "platform/speechserver/SpeechServerError.h"
#include "platform/speechserver/SpeechServerProtocol.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <system_error>

using orvane::platform::SpeechRecognitionResult;
using orvane::platform::SpeechServerError;
using orvane::platform::SpeechServerProtocol;

namespace {

using orvane::fuzz::check;

std::optional<SpeechRecognitionResult> decode(std::string_view message, bool& malformed)
{
    malformed = false;
    try {
        return SpeechServerProtocol::decodeAnswer(message);
    } catch (const std::system_error& error) {
        check(error.code() == SpeechServerError::malformedMessage, "an error other than malformedMessage");
        malformed = true;
        return std::nullopt;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view message(reinterpret_cast<const char*>(data), size);
    if (orvane::base::isValidUtf8(message)) {
        const std::string joined = SpeechServerProtocol::joiningJapaneseWords(message);
        check(joined.size() <= message.size() && orvane::base::isValidUtf8(joined), "joining made longer or broken text");
        check(SpeechServerProtocol::joiningJapaneseWords(joined) == joined, "joining twice takes more away");
    }

    bool malformed = false;
    const auto result = decode(message, malformed);
    if (!result) return 0;
    check(orvane::base::isValidUtf8(result->text), "a result that is not UTF-8");
    check(SpeechServerProtocol::joiningJapaneseWords(result->text) == result->text,
          "a result with spaces between Japanese words");

    const nlohmann::json answer{{result->isFinal ? "text" : "partial", result->text}};
    check(decode(answer.dump(), malformed) == result && !malformed, "a result written back decodes to another");
    return 0;
}
