// Feeds arbitrary bytes to the reader of a transcription server's answers, as the body of an HTTP
// answer (libcurl reads the HTTP itself). An answer gives a transcript or fails with
// std::invalid_argument, never anything else; a transcript is UTF-8 with no blank at either end
// and no space left between Japanese words, and written back in the server's own form it reads as
// itself. Matching it against the silence phrases never fails, and its folded form (what the
// matching compares) is UTF-8 and folds to itself.
#include "FuzzInvariant.h"
#include "base/Unicode.h"
#include "platform/speechserver/SilencePhrases.h"
#include "platform/speechserver/SpeechServerProtocol.h"
#include "platform/speechserver/TranscriptionApi.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

using orvane::platform::SilencePhrases;
using orvane::platform::SpeechServerProtocol;
using orvane::platform::TranscriptionApi;

namespace {

using orvane::fuzz::check;

std::optional<std::string> decode(std::string_view body)
{
    try {
        return TranscriptionApi::decodeAnswer(body);
    } catch (const std::invalid_argument&) {
        return std::nullopt;
    }
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    const auto text = decode(body);
    if (!text) return 0;
    check(orvane::base::isValidUtf8(*text), "a transcript that is not UTF-8");
    check(text->empty() || (!isBlank(text->front()) && !isBlank(text->back())), "a transcript with blanks at an end");
    check(SpeechServerProtocol::joiningJapaneseWords(*text) == *text, "a transcript with spaces between Japanese words");
    check(decode(nlohmann::json{{"text", *text}}.dump()) == text, "a transcript written back reads as another");

    static const SilencePhrases phrases({"ご視聴ありがとうございました", "Thank you for watching."});
    (void)phrases.isInvented(*text, {});
    const std::string folded = orvane::base::lettersAndDigitsFolded(*text);
    check(orvane::base::isValidUtf8(folded), "a folded transcript that is not UTF-8");
    check(orvane::base::lettersAndDigitsFolded(folded) == folded, "folding twice changes the text");
    return 0;
}
