#include "insertion/UnicodeKeyboardTextInsertion.h"

#include "async/RunOn.h"
#include "async/Sleep.h"
#include "base/GraphemeBreaker.h"
#include "base/Unicode.h"
#include "platform/KeyboardEvent.h"
#include "speech/TextInsertionError.h"

#include <stdexcept>
#include <utility>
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
                                                           async::Executor& background,
                                                           platform::InputMethodSwitch* inputMethod)
    : accessibility_(accessibility), events_(events), workspace_(workspace), background_(background),
      inputMethod_(inputMethod)
{
}

async::Task<void> UnicodeKeyboardTextInsertion::insert(std::string text)
{
    const std::string rest = co_await async::runOn(background_, insertInBackground(std::move(text), std::nullopt));
    // Without a target nothing is cut short by a change of focus: only a late accessibility
    // answer leaves text behind, and whether it went in is not known.
    if (!rest.empty()) fail(speech::TextInsertionError::deliveryFailed);
}

async::Task<std::string> UnicodeKeyboardTextInsertion::insertInto(std::string text, platform::KeyboardEventTarget target)
{
    return async::runOn(background_, insertInBackground(std::move(text), target));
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

async::Task<std::string> UnicodeKeyboardTextInsertion::insertInBackground(
    std::string text, std::optional<platform::KeyboardEventTarget> target)
{
    if (!accessibility_.isProcessTrusted()) fail(speech::TextInsertionError::accessibilityPermissionDenied);
    // Handing an empty text to the focused element would replace its selection with nothing,
    // deleting what the user selected.
    if (text.empty()) co_return std::string();
    const auto element = accessibility_.focusedElement();
    switch (element ? element->setSelectedText(text) : platform::TextChangeOutcome::refused) {
    case platform::TextChangeOutcome::accepted: co_return std::string();
    case platform::TextChangeOutcome::unknown: co_return text;
    case platform::TextChangeOutcome::refused: break;
    }
    co_return co_await typeText(std::move(text), target);
}

async::Task<std::string> UnicodeKeyboardTextInsertion::typeText(std::string text,
                                                               std::optional<platform::KeyboardEventTarget> target)
{
    const auto source = events_.createEventSource(platform::EventSourceStateID::hidSystemState);
    if (!source) fail(speech::TextInsertionError::eventCreationFailed);
    source->setUserData(platform::ownEventMarker);

    std::vector<platform::SyntheticKeyboardEvent> events;
    for (const std::string& part : chunks(text, maximumChunkLength)) {
        auto keyDown = source->createKeyboardEvent(virtualKeyCode, true);
        auto keyUp = source->createKeyboardEvent(virtualKeyCode, false);
        if (!keyDown || !keyUp) fail(speech::TextInsertionError::eventCreationFailed);
        keyDown->unicodeString = base::toUtf16(part);
        keyUp->unicodeString = keyDown->unicodeString;
        events.push_back(std::move(*keyDown));
        events.push_back(std::move(*keyUp));
    }

    if (!target) {
        if (const auto frontmost = workspace_.frontmostApplicationProcessIdentifier())
            target = platform::KeyboardEventTarget{*frontmost, std::nullopt};
    }
    // Ends with the cancellation error when the caller is cancelled: the keys not yet typed are
    // withdrawn, and the input method is switched back on the way out.
    const std::unique_ptr<platform::DirectInputHold> directInput =
        inputMethod_ ? inputMethod_->holdDirectInput() : nullptr;
    platform::KeyboardEventDelivery delivery;
    if (target) {
        delivery = co_await events_.postToProcess(*target, std::move(events));
    } else {
        delivery = co_await events_.post(platform::EventTapLocation::hid, std::move(events));
    }
    if (directInput) {
        co_await events_.whenHandled();
        co_await async::sleepFor(inputMethodCatchUp);
    }
    if (delivery.delivered()) co_return std::string();
    if (delivery.error == platform::KeyboardEventError::targetChanged) co_return base::fromUtf16(delivery.undeliveredText);
    fail(speech::TextInsertionError::deliveryFailed);
}

} // namespace orvane::insertion
