#include "filler/FillerRemovalTextProcessor.h"

#include "base/GraphemeBreaker.h"
#include "base/Unicode.h"
#include "filler/FillerCharacterClasses.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <unordered_map>

namespace orvane::filler {

using platform::CharacterRange;

namespace {

// How many characters of context the snippet shows on each side of an occurrence.
constexpr std::size_t contextCharacterCount = 40;

// What every long-vowel variant normalizes to.
constexpr std::string_view longVowelMark = "ー";

// A text with its character boundaries: character i is bytes [boundaries[i], boundaries[i + 1]).
class Characters {
public:
    explicit Characters(std::string_view text) : text_(text), boundaries_(base::graphemeBoundaries(text)) {}

    [[nodiscard]] std::size_t count() const noexcept { return boundaries_.size() - 1; }
    [[nodiscard]] std::size_t byteOffset(std::size_t position) const { return boundaries_[position]; }
    [[nodiscard]] std::string_view operator[](std::size_t index) const { return slice(index, index + 1); }
    [[nodiscard]] std::string_view slice(std::size_t lower, std::size_t upper) const
    {
        return text_.substr(boundaries_[lower], boundaries_[upper] - boundaries_[lower]);
    }

private:
    std::string_view text_;
    std::vector<std::size_t> boundaries_;
};

std::vector<NormalizedCharacter> normalize(const Characters& characters)
{
    std::vector<NormalizedCharacter> normalized;
    normalized.reserve(characters.count());
    for (std::size_t i = 0; i < characters.count(); ++i) {
        std::string value = normalizedCharacterValue(characters[i]);
        if (value == longVowelMark && !normalized.empty() && normalized.back().value == longVowelMark) {
            normalized.back().range.upper = i + 1;
        } else {
            normalized.push_back({std::move(value), {i, i + 1}});
        }
    }
    return normalized;
}

// Normalized characters as integers, so that matching every entry at every position compares
// numbers rather than strings. A character of up to seven bytes is its bytes with its length in
// the top byte; a longer one (an emoji sequence, stacked marks) gets a number of its own, the
// same for equal characters while one keyer lives.
class CharacterKeys {
public:
    std::uint64_t operator()(std::string_view character)
    {
        if (character.size() < sizeof(std::uint64_t)) {
            std::uint64_t key = static_cast<std::uint64_t>(character.size()) << 56;
            for (std::size_t i = 0; i < character.size(); ++i) {
                key |= static_cast<std::uint64_t>(static_cast<unsigned char>(character[i])) << (8 * i);
            }
            return key;
        }
        return long_.try_emplace(std::string(character), longTag | long_.size()).first->second;
    }

private:
    static constexpr std::uint64_t longTag = std::uint64_t{0xFF} << 56;
    std::unordered_map<std::string, std::uint64_t> long_;
};

// An entry that can match, with the keys of its normalized characters.
struct Candidate {
    const FillerEntry* entry;
    std::vector<std::uint64_t> keys;
};

// Whether `keys` stand in `text` from `start` on.
bool standsAt(const std::vector<std::uint64_t>& text, std::size_t start, const std::vector<std::uint64_t>& keys)
{
    // A plain loop: std::equal would call memcmp, which costs more than the few compares here.
    if (start + keys.size() > text.size()) return false;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (text[start + i] != keys[i]) return false;
    }
    return true;
}

// A candidate may not begin or end inside a word: no token that overlaps it may reach beyond it.
bool isWholeWords(const std::vector<CharacterRange>& tokens, CharacterRange candidate)
{
    // Tokens are in text order with nondecreasing ends, so the ones that overlap the candidate
    // follow the last token that ends at or before its start.
    auto token = std::partition_point(tokens.begin(), tokens.end(),
                                      [&](const CharacterRange& t) { return t.upper <= candidate.lower; });
    for (; token != tokens.end() && token->lower < candidate.upper; ++token) {
        if (token->lower < candidate.lower || candidate.upper < token->upper) return false;
    }
    return true;
}

std::string contextSnippet(const Characters& characters, CharacterRange range)
{
    const std::size_t start = range.lower - std::min(range.lower, contextCharacterCount);
    const std::size_t end = std::min(characters.count(), range.upper + contextCharacterCount);
    std::string snippet;
    snippet.append(characters.slice(start, range.lower))
        .append("<target>")
        .append(characters.slice(range.lower, range.upper))
        .append("</target>")
        .append(characters.slice(range.upper, end));
    return snippet;
}

// The characters of a text from its start on, segmented only as far as they are asked for.
class LazyCharacters {
public:
    // Walks `text` with `breaker`, which it restarts.
    LazyCharacters(std::string_view text, base::GraphemeBreaker& breaker) : text_(text), breaker_(breaker)
    {
        breaker_.setText(text);
    }

    // Character `index`, or nullopt when the text has fewer characters.
    [[nodiscard]] std::optional<std::string_view> at(std::size_t index)
    {
        while (ends_.size() <= index) {
            const auto end = breaker_.next();
            if (!end) return std::nullopt;
            ends_.push_back(*end);
        }
        return text_.substr(byteOffset(index), ends_[index] - byteOffset(index));
    }

    // The byte offset of position `position` (at most the number of characters read so far).
    [[nodiscard]] std::size_t byteOffset(std::size_t position) const { return position == 0 ? 0 : ends_[position - 1]; }

    [[nodiscard]] bool isEnd(std::size_t position) const { return byteOffset(position) == text_.size(); }

private:
    std::string_view text_;
    base::GraphemeBreaker& breaker_;
    std::vector<std::size_t> ends_;
};

// The removal of one merged range from the current text: characters [from, range.upper) of the
// source text and the first `following` characters of the text after the range.
struct Removal {
    std::size_t from;
    std::size_t following;
};

// Decides, by the characters around `range`, how much goes with it. `source` holds the text
// before and inside the range (unchanged so far, because ranges are removed from the last one
// backwards); `after` is the current text from the end of the range on.
Removal removalFor(CharacterRange range, const Characters& source, LazyCharacters& after)
{
    std::size_t lower = range.lower;
    std::size_t upper = 0; // characters of `after`
    auto skip = [&](bool (*belongs)(std::string_view) noexcept) {
        while (const auto character = after.at(upper)) {
            if (!belongs(*character)) break;
            ++upper;
        }
    };

    while (lower > 0 && isWhitespaceCharacter(source[lower - 1])) --lower;
    skip(isWhitespaceCharacter);
    const std::size_t whitespaceAfter = upper;
    const std::optional<std::string_view> before = lower > 0 ? std::optional(source[lower - 1]) : std::nullopt;
    const std::optional<std::string_view> next = after.at(upper);

    if (!before) {
        // At the start of the text nothing may be left to lead it: punctuation goes, and the
        // white space after it, and a further sentence end if the filler stood before one.
        skip([](std::string_view c) noexcept { return isComma(c) || isSentenceEnd(c); });
        skip(isWhitespaceCharacter);
        if (next && isSentenceEnd(*next)) skip(isSentenceEnd);
    } else if (next && isAsciiAlphanumeric(*before) && isAsciiAlphanumeric(*next)) {
        // Two ASCII words keep one of the spaces between them.
        if (lower < range.lower) return {range.lower, upper};
        if (whitespaceAfter > 0) return {lower, 0};
    } else if (isComma(*before) && next && isComma(*next)) {
        skip(isComma);
    } else if (isComma(*before) && (!next || isSentenceEnd(*next))) {
        while (lower > 0 && isComma(source[lower - 1])) --lower;
    } else if (isSentenceEnd(*before) && next && isComma(*next)) {
        skip(isComma);
    } else if (isSentenceEnd(*before) && next && isSentenceEnd(*next)) {
        skip(isSentenceEnd);
    }
    return {lower, upper};
}

} // namespace

std::vector<NormalizedCharacter> FillerRemovalTextProcessor::normalizedCharacters(std::string_view text)
{
    return normalize(Characters(text));
}

std::string FillerRemovalTextProcessor::normalizedText(std::string_view text)
{
    std::string joined;
    for (const auto& character : normalizedCharacters(text)) joined += character.value;
    return joined;
}

std::vector<FillerOccurrence> FillerRemovalTextProcessor::findOccurrences(std::string_view text,
                                                                          std::span<const FillerEntry> entries,
                                                                          FillerRemovalMode mode,
                                                                          const platform::WordTokenizer& tokenizer)
{
    if (!base::isValidUtf8(text)) throw std::invalid_argument("findOccurrences: text is not valid UTF-8");

    CharacterKeys keyOf;
    std::vector<Candidate> candidates;
    for (const FillerEntry& entry : entries) {
        std::vector<std::uint64_t> keys;
        for (const auto& character : normalizedCharacters(entry.text)) keys.push_back(keyOf(character.value));
        if (!keys.empty()) candidates.push_back({&entry, std::move(keys)});
    }
    // Longest first, `always` before `contextual` at equal length, otherwise the list's order.
    std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
        if (a.keys.size() != b.keys.size()) return a.keys.size() > b.keys.size();
        return a.entry->mode == FillerRemovalMode::always && b.entry->mode == FillerRemovalMode::contextual;
    });

    if (candidates.empty()) return {};
    const Characters characters(text);
    const std::vector<NormalizedCharacter> normalized = normalize(characters);
    if (normalized.empty()) return {};
    std::vector<std::uint64_t> keys;
    keys.reserve(normalized.size());
    for (const auto& character : normalized) keys.push_back(keyOf(character.value));
    const std::vector<CharacterRange> tokens = tokenizer.wordTokens(text);

    std::vector<FillerOccurrence> occurrences;
    std::int64_t nextID = 1;
    for (std::size_t position = 0; position < normalized.size();) {
        const Candidate* match = nullptr;
        CharacterRange range;
        for (const Candidate& candidate : candidates) {
            if (!standsAt(keys, position, candidate.keys)) continue;
            range = {normalized[position].range.lower, normalized[position + candidate.keys.size() - 1].range.upper};
            if (!isWholeWords(tokens, range)) continue;
            match = &candidate;
            break;
        }
        if (match == nullptr) {
            ++position;
            continue;
        }

        const std::size_t length = match->keys.size();
        if (match->entry->mode == mode) {
            const bool repeated = (position >= length && standsAt(keys, position - length, match->keys)) ||
                                  standsAt(keys, position + length, match->keys);
            occurrences.push_back({nextID++, match->entry->id, std::string(characters.slice(range.lower, range.upper)),
                                   range, contextSnippet(characters, range), repeated});
        }
        // The `contextual` search looks again one character on, so that a judged word may start
        // inside a longer word that only the `always` search takes whole.
        position += mode == FillerRemovalMode::always ? length : 1;
    }
    return occurrences;
}

FillerRemovalResult FillerRemovalTextProcessor::removeOccurrences(std::span<const FillerOccurrence> occurrences,
                                                                  std::string_view text)
{
    if (occurrences.empty()) return {std::string(text), false, false};

    const Characters source(text);
    std::vector<CharacterRange> ranges;
    ranges.reserve(occurrences.size());
    for (const FillerOccurrence& occurrence : occurrences) {
        if (occurrence.range.lower >= occurrence.range.upper || occurrence.range.upper > source.count()) {
            throw std::out_of_range("removeOccurrences: an occurrence range is empty or beyond the text");
        }
        ranges.push_back(occurrence.range);
    }

    // Of overlapping ranges the one that starts first stays (the earlier occurrence at equal
    // starts). Sorted by start, a range overlaps a kept one exactly when it starts before the
    // last kept one ends.
    std::stable_sort(ranges.begin(), ranges.end(),
                     [](const CharacterRange& a, const CharacterRange& b) { return a.lower < b.lower; });
    std::vector<CharacterRange> merged;
    for (const CharacterRange& range : ranges) {
        if (!merged.empty() && range.lower < merged.back().upper) continue;
        // Neighbours apart only by white space and commas («えー、 あのー») go as one.
        bool joins = !merged.empty();
        for (std::size_t i = joins ? merged.back().upper : 0; joins && i < range.lower; ++i) {
            joins = isWhitespaceCharacter(source[i]) || isComma(source[i]);
        }
        if (joins) {
            merged.back().upper = range.upper;
        } else {
            merged.push_back(range);
        }
    }

    // The current text is buffer[0, gapStart) followed by buffer[gapEnd, end): a gap buffer whose
    // gap only moves towards the start, because ranges are removed from the last one backwards,
    // so every byte moves at most once.
    std::string buffer(text);
    std::size_t gapStart = buffer.size();
    std::size_t gapEnd = buffer.size();
    base::GraphemeBreaker breaker;
    FillerRemovalResult result;
    for (auto range = merged.rbegin(); range != merged.rend(); ++range) {
        // Close the gap up to the range, so that the text after it reads on without a break.
        const std::size_t rangeEnd = source.byteOffset(range->upper);
        const std::size_t moved = gapStart - rangeEnd;
        std::memmove(buffer.data() + gapEnd - moved, buffer.data() + rangeEnd, moved);
        gapEnd -= moved;
        gapStart = rangeEnd;

        LazyCharacters after(std::string_view(buffer).substr(gapEnd), breaker);
        const Removal removal = removalFor(*range, source, after);

        bool removesWhitespace = false;
        for (std::size_t i = removal.from; i < range->upper && !removesWhitespace; ++i) {
            removesWhitespace = isWhitespaceCharacter(source[i]);
        }
        for (std::size_t i = 0; i < removal.following && !removesWhitespace; ++i) {
            removesWhitespace = isWhitespaceCharacter(*after.at(i));
        }
        if (removesWhitespace && removal.from == 0) result.leadingWhitespaceWasRemoved = true;
        if (removesWhitespace && after.isEnd(removal.following)) result.trailingWhitespaceWasRemoved = true;

        gapStart = source.byteOffset(removal.from);
        gapEnd += after.byteOffset(removal.following);
    }
    result.text.reserve(gapStart + buffer.size() - gapEnd);
    result.text.append(buffer, 0, gapStart).append(buffer, gapEnd);
    return result;
}

} // namespace orvane::filler
