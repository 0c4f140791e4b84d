// Finds and removes fillers in arbitrary UTF-8 (with MeCab, the built-in list and a few words of
// the input's own) and checks what every caller relies on: occurrences inside the text and in
// order, results never longer than the input, no flag without a removal.
#include "FuzzInvariant.h"
#include "base/GraphemeBreaker.h"
#include "base/Unicode.h"
#include "filler/FillerRemovalDefaults.h"
#include "filler/FillerRemovalTextProcessor.h"
#include "platform/mecab/MecabWordTokenizer.h"

#include <fuzzer/FuzzedDataProvider.h>


using namespace orvane;
using filler::FillerRemovalTextProcessor;

namespace {

using orvane::fuzz::check;

// Each token must be non-empty and end within the text's grapheme count, and neither of its ends
// may come before the previous token's, though tokens may overlap.
void checkTokens(const std::vector<platform::CharacterRange>& tokens, std::size_t count)
{
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        check(tokens[i].lower < tokens[i].upper && tokens[i].upper <= count, "token inside the text");
        if (i > 0) {
            check(tokens[i - 1].lower <= tokens[i].lower && tokens[i - 1].upper <= tokens[i].upper,
                  "tokens in text order");
        }
    }
}

// One pass of the remover: find the occurrences of `mode`, check them, remove them all.
std::string pass(const std::string& text, const std::vector<filler::FillerEntry>& entries, filler::FillerRemovalMode mode,
                 const platform::WordTokenizer& tokenizer)
{
    // Occurrence ranges are checked against this grapheme count, so their bounds count characters,
    // not bytes.
    const std::size_t count = base::graphemeCount(text);
    const auto occurrences = FillerRemovalTextProcessor::findOccurrences(text, entries, mode, tokenizer);
    for (std::size_t i = 0; i < occurrences.size(); ++i) {
        const auto& occurrence = occurrences[i];
        check(occurrence.id == static_cast<std::int64_t>(i + 1), "occurrences numbered from 1");
        check(occurrence.range.lower < occurrence.range.upper && occurrence.range.upper <= count,
              "occurrence inside the text");
        // Starts must strictly increase, so two occurrences never begin at the same character.
        check(i == 0 || occurrences[i - 1].range.lower < occurrence.range.lower, "occurrences in text order");
        // Only the `always` pass must give occurrences that do not overlap; `contextual` ones may
        // share characters.
        if (mode == filler::FillerRemovalMode::always && i > 0) {
            check(occurrences[i - 1].range.upper <= occurrence.range.lower, "always occurrences apart");
        }
        // The context must hold the occurrence's own text wrapped in target tags.
        check(occurrence.context.find("<target>" + occurrence.text + "</target>") != std::string::npos,
              "context marks the occurrence");
    }

    const auto result = FillerRemovalTextProcessor::removeOccurrences(occurrences, text);
    check(base::isValidUtf8(result.text), "result is UTF-8");
    // With nothing found, the text and both whitespace flags must come back untouched, so a flag
    // never appears without a removal.
    if (occurrences.empty()) {
        check(result.text == text && !result.leadingWhitespaceWasRemoved && !result.trailingWhitespaceWasRemoved,
              "nothing found, nothing changed");
    } else {
        // Every occurrence covers at least one character, so any removal must shrink both the byte
        // length and the grapheme count.
        check(result.text.size() < text.size(), "result shorter than the input");
        check(base::graphemeCount(result.text) < count, "result has fewer characters than the input");
    }
    return result.text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Static, so the tokenizer is built once and shared by every input of the run.
    static const platform::MecabWordTokenizer tokenizer;
    FuzzedDataProvider provider(data, size);

    std::vector<filler::FillerEntry> entries = filler::FillerRemovalDefaults::entries();
    // Up to three words of the input's own go in at positions it chooses, so they can land before,
    // between or after the built-in entries.
    const int ownWords = provider.ConsumeIntegralInRange(0, 3);
    for (int i = 0; i < ownWords; ++i) {
        const auto mode = provider.ConsumeBool() ? filler::FillerRemovalMode::always : filler::FillerRemovalMode::contextual;
        std::string word = provider.ConsumeRandomLengthString(12);
        // A word that is not valid UTF-8 ends this input without any check.
        if (!base::isValidUtf8(word)) return 0;
        entries.insert(entries.begin() + static_cast<std::ptrdiff_t>(provider.ConsumeIntegralInRange<std::size_t>(0, entries.size())),
                       filler::FillerEntry{base::Uuid::random(), std::move(word), mode});
    }
    // Whatever bytes are left become the text; invalid UTF-8 skips the input.
    const std::string text = provider.ConsumeRemainingBytesAsString();
    if (!base::isValidUtf8(text)) return 0;

    // Tokens are checked on the raw text before any removal.
    checkTokens(tokenizer.wordTokens(text), base::graphemeCount(text));
    (void)FillerRemovalTextProcessor::normalizedText(text);
    // The remover's order: the `always` pass, then the `contextual` pass on what it left.
    const std::string cleaned = pass(text, entries, filler::FillerRemovalMode::always, tokenizer);
    (void)pass(cleaned, entries, filler::FillerRemovalMode::contextual, tokenizer);
    (void)pass(text, entries, filler::FillerRemovalMode::contextual, tokenizer);
    // The second `contextual` pass runs on the untouched text, so occurrences are also checked
    // where the `always` pass has not removed anything first.
    return 0;
}
