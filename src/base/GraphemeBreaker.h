#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace orvane::base {

// Grapheme-cluster (user-perceived character) boundaries of UTF-8 text, as byte offsets, by
// ICU's extended grapheme cluster rules: a base with its combining marks, an emoji ZWJ sequence,
// a pair of regional indicators (a flag), and CR LF are one cluster each.
//
// A breaker owns one ICU break iterator and reuses it for every text it is given, so walking a
// text allocates nothing. One breaker serves one thread at a time; the free functions below use
// one breaker per thread. Ill-formed UTF-8 is walked as ICU reads it (U+FFFD in its place).
class GraphemeBreaker {
public:
    GraphemeBreaker();
    ~GraphemeBreaker();
    GraphemeBreaker(GraphemeBreaker&&) noexcept;
    GraphemeBreaker& operator=(GraphemeBreaker&&) noexcept;

    // Starts over on `text` at offset 0. The breaker reads `text` in place: it must stay alive
    // and unchanged while the breaker walks it. Throws std::length_error for texts of 2 GiB or
    // more, beyond ICU's 32-bit offsets.
    void setText(std::string_view text);

    // Moves to the next boundary and returns it; nullopt once the end of the text was returned.
    // Walking "a\u0301b" returns 3, 4, then nullopt.
    std::optional<std::size_t> next();

    // Offsets beyond the end of the text count as the end. These move the current position.
    [[nodiscard]] bool isBoundary(std::size_t offset);
    [[nodiscard]] std::size_t boundaryAtOrBefore(std::size_t offset);
    [[nodiscard]] std::size_t boundaryAtOrAfter(std::size_t offset);

private:
    struct State;
    std::unique_ptr<State> state_;
};

// Every boundary of `text` from 0 to text.size(): {0} for "", {0, 1, 4} for "a" + "e\u0301".
[[nodiscard]] std::vector<std::size_t> graphemeBoundaries(std::string_view text);

[[nodiscard]] std::size_t graphemeCount(std::string_view text);

// The cluster at position `index` (0-based), viewing `text`; nullopt when there are not that many.
[[nodiscard]] std::optional<std::string_view> graphemeAt(std::string_view text, std::size_t index);

} // namespace orvane::base
