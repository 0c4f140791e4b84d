#include "insertion/ClipboardTextInsertion.h"

#include "async/Background.h"
#include "async/RunOn.h"
#include "async/Sleep.h"
#include "async/Timeout.h"
#include "base/Unicode.h"
#include "platform/KeyboardEvent.h"
#include "speech/TextInsertionError.h"

#include <memory>
#include <system_error>
#include <utility>

namespace orvane::insertion {

namespace {

[[noreturn]] void fail(speech::TextInsertionError error)
{
    throw std::system_error(error);
}

// What the pasteboard held before the insertion wrote to it, and its change count right after.
struct WrittenPasteboard {
    ClipboardTextInsertion::PasteboardSnapshot saved;
    std::int64_t changeCount = 0;
};

} // namespace

ClipboardTextInsertion::ClipboardTextInsertion(platform::Pasteboard& pasteboard, platform::KeyboardEventPoster& events,
                                               platform::Accessibility& accessibility, async::Executor& mainExecutor,
                                               async::Executor& background, PasteKeyRules pasteKeyRules)
    : pasteboard_(pasteboard),
      events_(events),
      accessibility_(accessibility),
      mainExecutor_(mainExecutor),
      background_(background),
      pasteKeyRules_(std::move(pasteKeyRules))
{
}

async::Task<void> ClipboardTextInsertion::insert(std::string text)
{
    return async::runOn(background_, insertInBackground(std::move(text), pasteKeyRules_()));
}

ClipboardTextInsertion::PasteboardSnapshot ClipboardTextInsertion::snapshotPasteboard(
    const platform::Pasteboard& pasteboard, const async::Executor& clock)
{
    const async::TimePoint deadline = clock.now() + snapshotTimeBudget;
    const auto inTime = [&clock, deadline] { return clock.now() < deadline; };
    PasteboardSnapshot snapshot;
    const std::size_t count = pasteboard.itemCount();
    for (std::size_t index = 0; index < count && inTime(); ++index) {
        platform::Pasteboard::Item item;
        for (const std::string& type : pasteboard.types(index)) {
            if (!inTime()) break;
            if (auto data = pasteboard.data(index, type)) item.insert_or_assign(type, std::move(*data));
        }
        if (!item.empty()) snapshot.push_back(std::move(item));
    }
    return snapshot;
}

void ClipboardTextInsertion::restorePasteboard(platform::Pasteboard& pasteboard, const PasteboardSnapshot& snapshot)
{
    // Also for an empty snapshot, so that a pasteboard that was empty ends empty again.
    pasteboard.clearContents();
    if (!snapshot.empty()) pasteboard.writeItems(snapshot);
}

async::Task<void> ClipboardTextInsertion::insertInBackground(std::string text,
                                                             std::vector<platform::PasteKeyRule> rules)
{
    if (!accessibility_.isProcessTrusted()) fail(speech::TextInsertionError::accessibilityPermissionDenied);
    // Pasting an empty text would delete the target's selection and gain nothing.
    if (text.empty()) co_return;

    // The pasteboard is used on the main executor only (runInBackground runs the function on the
    // executor it is given and resumes here). Saving and writing happen in one job, so nothing
    // else runs between the snapshot and the change count that the restore compares against.
    auto saveAndWrite = [this, &text] {
        WrittenPasteboard written{snapshotPasteboard(pasteboard_, mainExecutor_), 0};
        pasteboard_.clearContents();
        pasteboard_.setString(text);
        written.changeCount = pasteboard_.changeCount();
        return written;
    };
    const WrittenPasteboard written = co_await async::runInBackground(mainExecutor_, std::move(saveAndWrite));

    co_await postPasteShortcut(std::move(text), std::move(rules));
    // Ends with the cancellation error when the caller is cancelled; the text stays.
    co_await async::sleepFor(restoreDelay);

    // A changed count means another copy came after ours (the user's, or another program's):
    // that one wins.
    auto restoreUnlessChanged = [this, &written] {
        if (pasteboard_.changeCount() == written.changeCount) restorePasteboard(pasteboard_, written.saved);
    };
    co_await async::runInBackground(mainExecutor_, std::move(restoreUnlessChanged));
}

async::Task<void> ClipboardTextInsertion::postPasteShortcut(std::string text, std::vector<platform::PasteKeyRule> rules)
{
    const auto source = events_.createEventSource(platform::EventSourceStateID::hidSystemState);
    if (!source) fail(speech::TextInsertionError::eventCreationFailed);
    source->setUserData(platform::ownEventMarker);
    auto keyDown = source->createKeyboardEvent(pasteKeyCode, true);
    auto keyUp = source->createKeyboardEvent(pasteKeyCode, false);
    if (!keyDown || !keyUp) fail(speech::TextInsertionError::eventCreationFailed);
    keyDown->flags = pasteModifierFlags;
    keyUp->flags = pasteModifierFlags;

    // To the HID tap, not to a process: the paste goes to whatever is in front when it arrives.
    // Shared with the post, which may outlive this call when the limit cuts the wait short.
    auto post = [&events = events_, shortcut = std::make_shared<const platform::PasteShortcut>(platform::PasteShortcut{
                     std::move(*keyDown), std::move(*keyUp), std::move(rules), base::toUtf16(text)})] {
        return events.postPaste(*shortcut);
    };
    const platform::KeyboardEventDelivery delivery = co_await async::withTimeout(
        pasteDeliveryLimit, std::move(post), speech::TextInsertionError::pasteNotDelivered);
    if (!delivery.delivered()) fail(speech::TextInsertionError::pasteNotDelivered);
}

} // namespace orvane::insertion
