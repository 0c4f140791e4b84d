#pragma once

#include "filler/FillerEntry.h"
#include "filler/FillerOccurrence.h"
#include "filler/FillerRemovalMode.h"
#include "filler/FillerRemovalResult.h"
#include "filler/NormalizedCharacter.h"
#include "platform/WordTokenizer.h"

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::filler {

// The text algorithms of filler removal: normalizing Japanese for matching, finding the
// occurrences of filler words where they stand as words of their own, and taking occurrences
// out while repairing the commas, sentence ends and spaces they leave behind.
//
// Texts are UTF-8; a character is a grapheme cluster, and positions and ranges count characters.
// Every operation is a pure function and may be called from any thread.
class FillerRemovalTextProcessor {
public:
    FillerRemovalTextProcessor() = delete;

    // The characters of `text` normalized (normalizedCharacterValue in FillerCharacterClasses.h),
    // in text order, with every run of long-vowel marks folded into one "ー" that covers the
    // whole run: «エーーー» gives «え» [0,1) and «ー» [1,4).
    [[nodiscard]] static std::vector<NormalizedCharacter> normalizedCharacters(std::string_view text);

    // The values of normalizedCharacters joined: «エーーー» gives «えー». Two entries whose
    // normalized texts are equal are the same word.
    [[nodiscard]] static std::string normalizedText(std::string_view text);

    // The occurrences of the `mode` entries of `entries` in `text`, in text order, numbered
    // from 1. `entries` is the whole configured list (both modes): at each position the longest
    // matching entry wins, an `always` one over a `contextual` one of equal length, then the
    // earlier in the list; it is reported only when its mode is `mode`. A match must begin and
    // end at word boundaries by `tokenizer`: a filler inside a longer word is not one. The
    // `always` search goes on after a match, the `contextual` search one character after its
    // start. Entries whose normalized text is empty never match.
    // Throws std::invalid_argument when `text` is not valid UTF-8.
    [[nodiscard]] static std::vector<FillerOccurrence> findOccurrences(std::string_view text,
                                                                       std::span<const FillerEntry> entries,
                                                                       FillerRemovalMode mode,
                                                                       const platform::WordTokenizer& tokenizer);

    // `text` without `occurrences` (found in this very text), repaired: of overlapping
    // occurrences the one that starts first stays; occurrences apart only by white space and
    // commas go together; the white space around each removal goes with it, except between two
    // ASCII words, which keep one run; a comma or sentence end left dangling or doubled goes too.
    // The flags tell whether a removal at the start (end) of the text took white space with it.
    // Throws std::out_of_range when an occurrence's range is empty or reaches beyond the text.
    [[nodiscard]] static FillerRemovalResult removeOccurrences(std::span<const FillerOccurrence> occurrences,
                                                               std::string_view text);
};

} // namespace orvane::filler
