#include "platform/wayland/WaylandKeyboardEventPoster.h"

#include "async/Cancellation.h"
#include "async/Promise.h"
#include "base/Unicode.h"
#include "platform/ModifierFlag.h"
#include "platform/wayland/VirtualKeymap.h"
#include "platform/wayland/WaylandConnection.h"
#include "platform/wayland/WaylandVirtualKeyboard.h"
#include "platform/x11/Keysyms.h"
#include "platform/x11/X11KeyCodes.h"

#include <atomic>
#include <exception>
#include <string>
#include <system_error>
#include <utility>

namespace orvane::platform {

namespace {

std::uint32_t modifierMask(std::uint64_t flags)
{
    std::uint32_t mask = 0;
    if (flags & (ModifierFlag::command | ModifierFlag::control)) mask |= VirtualKeymap::controlMask;
    if (flags & ModifierFlag::option) mask |= VirtualKeymap::altMask;
    if (flags & ModifierFlag::shift) mask |= VirtualKeymap::shiftMask;
    return mask;
}

// A post's keystrokes, and the text each run of them types.
struct Plan {
    struct Part {
        std::u32string text;
        std::size_t first = 0;
        std::size_t strokes = 0;
    };
    std::vector<VirtualKeymap::Stroke> strokes;
    std::vector<Part> parts;

    // The text of the parts from the stroke `typed` on.
    [[nodiscard]] std::u16string textFrom(std::size_t typed) const
    {
        std::u32string rest;
        for (const Part& part : parts) {
            if (typed >= part.first + part.strokes) continue;
            const std::size_t done = typed > part.first ? typed - part.first : 0;
            rest += part.text.substr(charactersTypedBy(part.text, done));
        }
        return base::toUtf16(rest);
    }
};

// nullopt when an event names a key that cannot be typed.
std::optional<Plan> plan(const std::vector<SyntheticKeyboardEvent>& events)
{
    Plan plan;
    std::u32string text;
    const auto closeText = [&] {
        if (text.empty()) return;
        const std::size_t first = plan.strokes.size();
        for (const std::uint32_t keysym : keysymsForText(text)) plan.strokes.push_back({keysym, 0});
        plan.parts.push_back({std::move(text), first, plan.strokes.size() - first});
        text.clear();
    };
    for (const SyntheticKeyboardEvent& event : events) {
        if (!event.isKeyDown) continue;
        if (!event.unicodeString.empty()) {
            text += base::codePoints(event.unicodeString);
            continue;
        }
        closeText();
        const auto keysym = usLayoutCharacter(event.keyCode);
        if (!keysym) return std::nullopt;
        plan.parts.push_back({{}, plan.strokes.size(), 1});
        plan.strokes.push_back({*keysym, modifierMask(event.flags.value_or(0))});
    }
    closeText();
    return plan;
}

std::u16string allText(const std::vector<SyntheticKeyboardEvent>& events)
{
    std::u16string text;
    for (const SyntheticKeyboardEvent& event : events)
        if (event.isKeyDown) text += event.unicodeString;
    return text;
}

} // namespace

struct WaylandKeyboardEventPoster::Job {
    async::Promise<KeyboardEventDelivery> result;
    std::atomic<bool> withdrawn{false};
};

WaylandKeyboardEventPoster::WaylandKeyboardEventPoster(const std::string& displayName)
    : connection_(std::make_unique<WaylandConnection>(displayName))
    , keyboard_(std::make_unique<WaylandVirtualKeyboard>(*connection_))
{
}

WaylandKeyboardEventPoster::~WaylandKeyboardEventPoster() = default;

bool WaylandKeyboardEventPoster::restoresSeatKeymap() const
{
    return keyboard_->knowsSeatKeymap();
}

std::unique_ptr<KeyboardEventSource> WaylandKeyboardEventPoster::createEventSource(EventSourceStateID)
{
    return makePlainKeyboardEventSource();
}

async::Task<KeyboardEventDelivery> WaylandKeyboardEventPoster::postToProcess(KeyboardEventTarget,
                                                                             std::vector<SyntheticKeyboardEvent> events)
{
    return deliver(std::move(events));
}

async::Task<KeyboardEventDelivery> WaylandKeyboardEventPoster::post(EventTapLocation,
                                                                    std::vector<SyntheticKeyboardEvent> events)
{
    return deliver(std::move(events));
}

async::Task<KeyboardEventDelivery> WaylandKeyboardEventPoster::postPaste(PasteShortcut shortcut)
{
    return deliver({std::move(shortcut.keyDown), std::move(shortcut.keyUp)});
}

async::Task<void> WaylandKeyboardEventPoster::whenHandled()
{
    co_return;
}

async::Task<KeyboardEventDelivery> WaylandKeyboardEventPoster::deliver(std::vector<SyntheticKeyboardEvent> events)
{
    const async::TaskContext& context = co_await async::currentContext();
    context.token.throwIfCancellationRequested();
    const auto job = std::make_shared<Job>();
    thread_.post([this, job, events = std::move(events)] {
        if (job->withdrawn) return;
        job->result.resolve(type(events, *job));
    });
    const async::CancellationRegistration withdrawal(context.token, [job] {
        job->withdrawn = true;
        job->result.reject(std::make_exception_ptr(std::system_error(async::cancellationErrorCode())));
    });
    co_return co_await job->result.value();
}

KeyboardEventDelivery WaylandKeyboardEventPoster::type(const std::vector<SyntheticKeyboardEvent>& events,
                                                       const Job& job)
{
    const auto strokes = plan(events);
    if (!strokes) return {KeyboardEventError::deliveryFailed, allText(events)};
    try {
        const std::size_t typed = keyboard_->type(strokes->strokes, [&job] { return job.withdrawn.load(); });
        if (typed == strokes->strokes.size()) return {};
        // Withdrawn: the post's task has its cancellation error already.
        return {KeyboardEventError::deliveryFailed, strokes->textFrom(typed)};
    } catch (const std::system_error&) {
        return {KeyboardEventError::deliveryFailed, allText(events)};
    }
}

} // namespace orvane::platform
