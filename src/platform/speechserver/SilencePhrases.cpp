/*
 * Keeps a set of folded phrases and judges transcripts against it. load splits a UTF-8 file into
 * lines, and the constructor folds each line and keeps the non-empty ones. isInvented folds the
 * transcript the same way and looks it up only for marginal speech.
 */
#include "platform/speechserver/SilencePhrases.h"

#include "base/Unicode.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace orvane::platform {

SilencePhrases::SilencePhrases(const std::vector<std::string>& phrases)
{
    for (const auto& phrase : phrases) {
        auto folded = base::lettersAndDigitsFolded(phrase);
        // A phrase of punctuation alone would match every transcript without letters.
        if (!folded.empty()) folded_.insert(std::move(folded));
    }
}

SilencePhrases SilencePhrases::load(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream content;
    if (in) content << in.rdbuf();
    // A file that cannot be opened leaves in failed and throws here.
    if (!in) throw std::runtime_error("cannot read the silence phrases in " + file.string());
    const std::string text = content.str();
    if (!base::isValidUtf8(text)) throw std::runtime_error(file.string() + " is not UTF-8");
    std::vector<std::string> phrases;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        const auto trimmed = base::trimmingWhitespaceAndNewlines(line);
        if (!trimmed.empty() && trimmed.front() != '#') phrases.emplace_back(trimmed);
    }
    return SilencePhrases(phrases);
}

bool SilencePhrases::isMarginal(const base::SpeechMeasure& speech) noexcept
{
    // Either test alone is enough: 2 s of speech peaking at -40 dBFS is marginal, and so is 500 ms
    // at -20 dBFS.
    return speech.voiced < marginalVoicedLength || speech.loudestLevel < marginalLevel;
}

bool SilencePhrases::isInvented(std::string_view transcript, const base::SpeechMeasure& speech) const
{
    // Folding and lookup run only when the speech is marginal.
    return isMarginal(speech) && folded_.contains(base::lettersAndDigitsFolded(transcript));
}

} // namespace orvane::platform
