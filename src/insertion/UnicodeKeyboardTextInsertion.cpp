#include "insertion/UnicodeKeyboardTextInsertion.h"

#include "async/RunOn.h"
#include "async/Sleep.h"
#include "base/GraphemeBreaker.h"
#include "base/Unicode.h"
#include "platform/KeyboardEvent.h"
#include "speech/TextInsertionError.h"

#include <stdexcept>
#include <system_error>

namespace orvane::insertion {

namespace {

[[noreturn]] void fail(speech::TextInsertionError error)
{
    throw std::system_error(error);
}

// Collects chunks of at most `limit` UTF-16 code units.
class ChunkBuilder {
public:
    explicit ChunkBuilder(std::size_t limit) : limit_(limit) {}

    // Appends `piece` (`length` units, at most the limit), closing the current chunk first
    // when the piece would not fit in it.
    void append(std::string_view piece, std::size_t length)
    {
        if (length_ + length > limit_) close();
        current_ += piece;
        length_ += length;
    }

    void close()
    {
        if (!current_.empty()) chunks_.push_back(std::move(current_));
        current_.clear();
        length_ = 0;
    }

    [[nodiscard]] std::vector<std::string> finish()
    {
        close();
        return std::move(chunks_);
    }

private:
    std::size_t limit_;
    std::string current_;
    std::size_t length_ = 0;
    std::vector<std::string> chunks_;
};

} // namespace

UnicodeKeyboardTextInsertion::UnicodeKeyboardTextInsertion(platform::Accessibility& accessibility,
                                                           platform::KeyboardEventPoster& events,
                                                           const platform::Workspace& workspace,
                                                           async::Executor& background)
    : accessibility_(accessibility), events_(events), workspace_(workspace), background_(background)
{
}

async::Task<void> UnicodeKeyboardTextInsertion::insert(std::string text)
{
    return async::runOn(background_, insertInBackground(std::move(text)));
}

std::vector<std::string> UnicodeKeyboardTextInsertion::chunks(std::string_view text, std::size_t limit)
{
    if (limit < 2) throw std::invalid_argument("UnicodeKeyboardTextInsertion::chunks: the limit is below 2");
    ChunkBuilder builder(limit);
    const std::vector<std::size_t> boundaries = base::graphemeBoundaries(text);
    for (std::size_t i = 1; i < boundaries.size(); ++i) {
        const std::string_view character = text.substr(boundaries[i - 1], boundaries[i] - boundaries[i - 1]);
        const std::size_t length = base::utf16Length(character);
        if (length <= limit) {
            builder.append(character, length);
            continue;
        }
        // Too long for any chunk: cut it between its code points, in chunks of its own.
        builder.close();
        for (const std::string_view codePoint : base::splitCodePoints(character))
            builder.append(codePoint, base::utf16Length(codePoint));
        builder.close();
    }
    return builder.finish();
}

async::Task<void> UnicodeKeyboardTextInsertion::insertInBackground(std::string text)
{
    if (!accessibility_.isProcessTrusted()) fail(speech::TextInsertionError::accessibilityPermissionDenied);
    // Handing an empty text to the focused element would replace its selection with nothing,
    // deleting what the user selected.
    if (text.empty()) co_return;
    if (replaceSelectedText(text)) co_return;
    co_await typeText(std::move(text));
}

bool UnicodeKeyboardTextInsertion::replaceSelectedText(std::string_view text)
{
    const auto element = accessibility_.focusedElement();
    return element && element->setSelectedText(text);
}

async::Task<void> UnicodeKeyboardTextInsertion::typeText(std::string text)
{
    const auto source = events_.createEventSource(platform::EventSourceStateID::hidSystemState);
    if (!source) fail(speech::TextInsertionError::eventCreationFailed);
    source->setUserData(platform::ownEventMarker);

    const std::vector<std::string> parts = chunks(text, maximumChunkLength);
    for (const std::string& part : parts) {
        auto keyDown = source->createKeyboardEvent(virtualKeyCode, true);
        auto keyUp = source->createKeyboardEvent(virtualKeyCode, false);
        if (!keyDown || !keyUp) fail(speech::TextInsertionError::eventCreationFailed);
        keyDown->unicodeString = base::toUtf16(part);
        keyUp->unicodeString = keyDown->unicodeString;

        // Asked afresh for every chunk, so that each goes to the application in front now.
        if (const auto frontmost = workspace_.frontmostApplicationProcessIdentifier()) {
            events_.postToProcess(*frontmost, *keyDown);
            events_.postToProcess(*frontmost, *keyUp);
        } else {
            events_.post(platform::EventTapLocation::hid, *keyDown);
            events_.post(platform::EventTapLocation::hid, *keyUp);
        }
        // Ends with the cancellation error when the caller is cancelled: the rest stays unposted.
        co_await async::sleepFor(pauseAfterChunk);
    }
}

} // namespace orvane::insertion
