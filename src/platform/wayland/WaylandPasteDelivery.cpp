/*
 * Forwards every call to the wrapped poster except postPaste, which also checks that the paste was
 * read. It matches the focused app id against the shortcut's rules, and when the first match types
 * the text the keys' own result stands. Otherwise it listens for completed clipboard sends before
 * posting the keys, then awaits a promise that a send resolves to true, the readLimit timer to
 * false and cancellation rejects.
 */
#include "platform/wayland/WaylandPasteDelivery.h"

#include "async/Cancellation.h"
#include "async/Promise.h"
#include "platform/wayland/WaylandDataControlPasteboard.h"

#include <algorithm>
#include <cctype>
#include <string_view>
#include <system_error>
#include <utility>

namespace orvane::platform {

namespace {

// Both end iterators are passed, so strings of different lengths never match; bytes compare
// through std::tolower, so "Term" matches "term".
bool equalIgnoringCase(std::string_view a, std::string_view b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        // The cast keeps negative char values out of std::tolower, which accepts only unsigned
        // char values or EOF.
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

} // namespace

WaylandPasteDelivery::WaylandPasteDelivery(KeyboardEventPoster& keys, WaylandDataControlPasteboard& pasteboard,
                                           FocusedAppId focusedAppId)
    : keys_(keys), pasteboard_(pasteboard), focusedAppId_(std::move(focusedAppId))
{
}

std::unique_ptr<KeyboardEventSource> WaylandPasteDelivery::createEventSource(EventSourceStateID state)
{
    return keys_.createEventSource(state);
}

async::Task<KeyboardEventDelivery> WaylandPasteDelivery::postToProcess(KeyboardEventTarget target,
                                                                       std::vector<SyntheticKeyboardEvent> events)
{
    return keys_.postToProcess(target, std::move(events));
}

async::Task<KeyboardEventDelivery> WaylandPasteDelivery::post(EventTapLocation location,
                                                              std::vector<SyntheticKeyboardEvent> events)
{
    return keys_.post(location, std::move(events));
}

async::Task<KeyboardEventDelivery> WaylandPasteDelivery::postPaste(PasteShortcut shortcut)
{
    // Asked once per paste; with nullopt no rule can match, so the read check applies.
    const std::optional<std::string> appId = focusedAppId_();
    const auto rule = std::find_if(shortcut.rules.begin(), shortcut.rules.end(), [&](const PasteKeyRule& candidate) {
        return appId && equalIgnoringCase(candidate.windowClass, *appId);
    });
    // Only the first matching rule counts: a match with another key, or no match at all, falls
    // through to the read check.
    if (rule != shortcut.rules.end() && rule->key == PasteKey::type) co_return co_await keys_.postPaste(std::move(shortcut));

    // Watching from before the keystroke: the window may read before the keys' delivery is told.
    const async::Promise<bool> read;
    // Subscribing before the keys go out catches a read that completes while postPaste is still
    // running.
    const async::Subscription reads = pasteboard_.observeCompletedSends([read] { read.resolve(true); });
    KeyboardEventDelivery delivery = co_await keys_.postPaste(std::move(shortcut));
    // A failed keystroke post is returned as it is, with no wait for a read.
    if (!delivery.delivered()) co_return delivery;

    const async::TaskContext& context = co_await async::currentContext();
    // The limit counts from after the keys were delivered, on the current task's executor.
    context.executor->postDelayed(readLimit, [read] { read.resolve(false); });
    const async::CancellationRegistration withdrawal(
        context.token, [read] { read.reject(std::make_exception_ptr(std::system_error(async::cancellationErrorCode()))); });
    if (!co_await read.value()) co_return KeyboardEventDelivery{KeyboardEventError::deliveryFailed, {}};
    co_return delivery;
}

async::Task<void> WaylandPasteDelivery::whenHandled()
{
    return keys_.whenHandled();
}

} // namespace orvane::platform
