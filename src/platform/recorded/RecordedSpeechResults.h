#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::platform {

// One recorded recogniser result: its text, whether it was final, and the point in the audio
// (seconds from its start) at which the recogniser reported it.
struct RecordedSpeechResult {
    double at = 0;
    std::string text;
    bool isFinal = false;

    friend bool operator==(const RecordedSpeechResult&, const RecordedSpeechResult&) = default;
};

// What a recogniser said about one recording, kept in a JSON file:
//   {"locale":"ja-JP","results":[{"at":0.80,"text":"えーと","isFinal":false}, ...]}
// The results are in the order they were reported; their times never go back.
struct RecordedSpeechResults {
    std::string locale;
    std::vector<RecordedSpeechResult> results;

    // Throws std::invalid_argument naming what is wrong: not JSON (or not UTF-8), a missing or
    // empty locale, a result without a finite time of at least 0, a text or a final flag, or
    // times that go back.
    [[nodiscard]] static RecordedSpeechResults decode(std::string_view json);
    // The file's results; throws std::runtime_error when it cannot be read, and what decode
    // throws when its contents are not results.
    [[nodiscard]] static RecordedSpeechResults load(const std::filesystem::path& file);
};

} // namespace orvane::platform
