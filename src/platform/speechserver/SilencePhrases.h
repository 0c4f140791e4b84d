#pragma once

#include "base/VoiceActivitySegmenter.h"

#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::platform {

// The phrases that Whisper-family models write for audio without speech ("ご視聴ありがとうございました",
// "Thank you for watching.": the closing words of the videos they learned from), and the judgement
// of a transcript against them. A transcript is taken for one of them when its letters and digits,
// folded (base::lettersAndDigitsFolded), are those of a phrase; it is dropped only when the speech
// in its audio was marginal, so that the phrase said aloud still comes through.
class SilencePhrases {
public:
    // Speech shorter than this, all told, is marginal: each phrase takes a speaker a second or more.
    static constexpr std::chrono::milliseconds marginalVoicedLength{800};
    // Speech whose loudest frame stays below this (RMS, dBFS) is marginal: speech into a microphone
    // reaches -25 dBFS and more, breathing and rustling stay far below.
    static constexpr double marginalLevel = -32.0;

    // Where the program's list lies in its resources folder.
    static constexpr std::string_view resourcePath = "speech/silence-phrases.txt";

    // None.
    SilencePhrases() = default;
    explicit SilencePhrases(const std::vector<std::string>& phrases);

    // The phrases of a UTF-8 text file, one a line; blank lines and lines beginning with # are
    // skipped. Throws std::runtime_error when the file cannot be read or is not UTF-8.
    [[nodiscard]] static SilencePhrases load(const std::filesystem::path& file);

    [[nodiscard]] static bool isMarginal(const base::SpeechMeasure& speech) noexcept;

    // Whether `transcript` of audio with `speech` in it is a phrase the model invented.
    [[nodiscard]] bool isInvented(std::string_view transcript, const base::SpeechMeasure& speech) const;

private:
    std::set<std::string> folded_;
};

} // namespace orvane::platform
