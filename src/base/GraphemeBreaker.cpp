/*
 * Finds grapheme-cluster boundaries of UTF-8 text with an ICU character break iterator. Each
 * breaker clones a process-wide prototype iterator into its State, which also owns the UText that
 * the iterator reads through. setText reopens that UText over the caller's bytes and binds it to
 * the iterator. next then walks forward from 0, and the query methods clamp offsets to the
 * recorded length. The free functions share one breaker per thread and reset its text on each
 * call, so their results and views point into the caller's text.
 */
#include "base/GraphemeBreaker.h"

#include <unicode/ubrk.h>
#include <unicode/utext.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>

namespace orvane::base {

namespace {

// Turns any ICU failure code into a std::runtime_error that carries ICU's name for the code;
// warning codes pass.
void check(UErrorCode status, const char* operation)
{
    if (U_FAILURE(status)) {
        throw std::runtime_error(std::string("ICU ") + operation + " failed: " + u_errorName(status));
    }
}

// Opening a break iterator loads and compiles ICU's rules; cloning one is cheap. Every breaker
// clones this one.
const UBreakIterator& prototype()
{
    // Function-local static initialization runs once even with concurrent callers; if check
    // throws, the static stays uninitialized and the next call tries again.
    static const UBreakIterator* const instance = [] {
        UErrorCode status = U_ZERO_ERROR;
        UBreakIterator* iterator = ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status);
        check(status, "ubrk_open");
        return iterator;
    }();
    return *instance;
}

} // namespace

// Kept behind a pointer, so the header needs no ICU types; moving a breaker moves only this
// pointer.
struct GraphemeBreaker::State {
    UBreakIterator* iterator = nullptr;
    // UTEXT_INITIALIZER lets utext_openUTF8 fill this struct in place, and lets the destructor
    // close it even if no text was opened.
    UText text = UTEXT_INITIALIZER;
    // Byte length of the current text; clamp caps offsets with it.
    std::size_t length = 0;

    State()
    {
        UErrorCode status = U_ZERO_ERROR;
        iterator = ubrk_clone(&prototype(), &status);
        check(status, "ubrk_clone");
    }
    ~State()
    {
        // The iterator is closed before the UText it reads.
        ubrk_close(iterator);
        utext_close(&text);
    }
    State(const State&) = delete;
    State& operator=(const State&) = delete;

    // setText rejects texts above INT32_MAX bytes, so the capped value always fits the cast: with
    // length 5, an offset of 9 becomes 5.
    std::int32_t clamp(std::size_t offset) const { return static_cast<std::int32_t>(std::min(offset, length)); }
};

GraphemeBreaker::GraphemeBreaker() : state_(std::make_unique<State>())
{
    // Binds an empty text at once, so every method has a text to work on even before the caller's
    // first setText.
    setText({});
}

GraphemeBreaker::~GraphemeBreaker() = default;
GraphemeBreaker::GraphemeBreaker(GraphemeBreaker&&) noexcept = default;
GraphemeBreaker& GraphemeBreaker::operator=(GraphemeBreaker&&) noexcept = default;

void GraphemeBreaker::setText(std::string_view text)
{
    if (text.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
        throw std::length_error("GraphemeBreaker: text of 2 GiB or more");
    }
    // An empty view may carry a null data pointer; this gives ICU a real, non-null one.
    static constexpr char empty[] = "";
    UErrorCode status = U_ZERO_ERROR;
    // Reopening reuses the UText, and the iterator keeps its own shallow clone of it: no
    // allocation per text.
    utext_openUTF8(&state_->text, text.empty() ? empty : text.data(), static_cast<std::int64_t>(text.size()),
                   &status);
    check(status, "utext_openUTF8");
    ubrk_setUText(state_->iterator, &state_->text, &status);
    check(status, "ubrk_setUText");
    state_->length = text.size();
}

std::optional<std::size_t> GraphemeBreaker::next()
{
    // Moves forward from the current position; right after setText that is 0, so 0 itself is never
    // returned.
    const std::int32_t boundary = ubrk_next(state_->iterator);
    if (boundary == UBRK_DONE) return std::nullopt;
    return static_cast<std::size_t>(boundary);
}

bool GraphemeBreaker::isBoundary(std::size_t offset)
{
    return ubrk_isBoundary(state_->iterator, state_->clamp(offset)) != 0;
}

std::size_t GraphemeBreaker::boundaryAtOrBefore(std::size_t offset)
{
    // ICU moves an offset inside a multi-byte sequence back to the start of its code point
    // before looking for the preceding boundary; that start may itself be the answer.
    utext_setNativeIndex(&state_->text, state_->clamp(offset));
    // Reads back the index ICU settled on: in "é" (two bytes), offset 1 becomes 0, which is a
    // boundary and is returned.
    const auto start = static_cast<std::int32_t>(utext_getNativeIndex(&state_->text));
    if (ubrk_isBoundary(state_->iterator, start) != 0) return static_cast<std::size_t>(start);
    return static_cast<std::size_t>(ubrk_preceding(state_->iterator, start));
}

std::size_t GraphemeBreaker::boundaryAtOrAfter(std::size_t offset)
{
    const std::int32_t position = state_->clamp(offset);
    if (ubrk_isBoundary(state_->iterator, position) != 0) return static_cast<std::size_t>(position);
    return static_cast<std::size_t>(ubrk_following(state_->iterator, position));
}

namespace {

GraphemeBreaker& threadBreaker(std::string_view text)
{
    // One breaker per thread, so concurrent callers never share an iterator; setText on every call
    // drops any position left over from the previous call.
    thread_local GraphemeBreaker breaker;
    breaker.setText(text);
    return breaker;
}

} // namespace

std::vector<std::size_t> graphemeBoundaries(std::string_view text)
{
    auto& breaker = threadBreaker(text);
    std::vector<std::size_t> boundaries{0};
    while (const auto boundary = breaker.next()) boundaries.push_back(*boundary);
    return boundaries;
}

std::size_t graphemeCount(std::string_view text)
{
    auto& breaker = threadBreaker(text);
    std::size_t count = 0;
    while (breaker.next()) ++count;
    return count;
}

std::optional<std::string_view> graphemeAt(std::string_view text, std::size_t index)
{
    auto& breaker = threadBreaker(text);
    std::size_t start = 0;
    for (std::size_t position = 0;; ++position) {
        const auto end = breaker.next();
        if (!end) return std::nullopt;
        if (position == index) return text.substr(start, *end - start);
        start = *end;
    }
}

} // namespace orvane::base
