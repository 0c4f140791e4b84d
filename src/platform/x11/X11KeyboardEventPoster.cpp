/*
 * Turns posted key events, text and paste shortcuts into items of an XTestTypist queue, and
 * answers each post with one KeyboardEventDelivery. Every post goes through deliver, which creates
 * a shared Delivery and runs the enqueuing on the main executor. enqueueEvents and enqueuePaste
 * push one Part per typist item, each with a completion that counts successes; on the first
 * failure it withdraws the later items and reports the text left untyped. Queued jobs and
 * completions hold self_ only weakly, so work that arrives after the poster is gone fails or
 * resolves without touching it. pressed_ remembers the X keys each key-down pressed, so that the
 * matching key-up releases the same ones.
 */
#include "platform/x11/X11KeyboardEventPoster.h"

#include "platform/KeyCode.h"
#include "platform/ModifierFlag.h"
#include "async/Cancellation.h"
#include "async/Promise.h"
#include "base/Unicode.h"
#include "platform/x11/X11Error.h"
#include "platform/x11/X11KeyCodes.h"
#include "platform/x11/X11Keymap.h"

#include <X11/keysym.h>

#include <algorithm>
#include <exception>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

namespace orvane::platform {

namespace {

// The Insert key's position (the Help key's on the program's first platform).
constexpr std::uint16_t insertKeyCode = 0x72;

// Folds ASCII letters only; window classes that differ in other letters' case do not match.
bool equalIgnoringCase(std::string_view a, std::string_view b)
{
    const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

// `text` with every line break (CR, LF, CR LF) as one space.
std::u32string linesAsSpaces(std::u32string_view text)
{
    std::u32string joined;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A LF right after a CR is skipped, so CR LF becomes one space, not two. Example:
        // "a\r\nb\nc" becomes "a b c".
        if (text[i] == U'\n' && i > 0 && text[i - 1] == U'\r') continue;
        joined += (text[i] == U'\n' || text[i] == U'\r') ? U' ' : text[i];
    }
    return joined;
}

std::exception_ptr failure(std::error_code code)
{
    return std::make_exception_ptr(std::system_error(code));
}

} // namespace

// One post on its way: the typist's items it became, in order, with the text each types.
struct X11KeyboardEventPoster::Delivery {
    // Key presses and pastes have an empty text, so only typed text is ever reported back as
    // undelivered.
    struct Part {
        XTestTypist::Ticket ticket = 0;
        std::u32string text;
    };
    async::Promise<KeyboardEventDelivery> result;
    // Main thread.
    std::vector<Part> parts;
    // The number of parts whose completion reported success; the result resolves when it reaches
    // parts.size().
    std::size_t finished = 0;
};

// self_ is the poster's only strong reference to this pointer; jobs and completions copy it as
// weak_ptr, so after destruction they find it expired.
X11KeyboardEventPoster::X11KeyboardEventPoster(XTestTypist& typist, X11Keymap& keymap, async::Executor& mainExecutor)
    : typist_(typist), keymap_(keymap), executor_(mainExecutor), self_(std::make_shared<X11KeyboardEventPoster*>(this))
{
}

std::unique_ptr<KeyboardEventSource> X11KeyboardEventPoster::createEventSource(EventSourceStateID)
{
    // Injected keys always combine with what the user holds (the HID system state).
    return makePlainKeyboardEventSource();
}

async::Task<KeyboardEventDelivery> X11KeyboardEventPoster::postToProcess(KeyboardEventTarget target,
                                                                         std::vector<SyntheticKeyboardEvent> events)
{
    // Without a window number the typist gets no target; with one it gets the window and the
    // process identifier.
    std::optional<XTestTypist::Target> window;
    if (target.windowNumber)
        window = XTestTypist::Target{static_cast<unsigned long>(*target.windowNumber), target.processIdentifier};
    return deliver([events = std::move(events), window](X11KeyboardEventPoster& poster,
                                                        const std::shared_ptr<Delivery>& delivery) {
        poster.enqueueEvents(events, window, delivery);
    });
}

async::Task<KeyboardEventDelivery> X11KeyboardEventPoster::post(EventTapLocation,
                                                                std::vector<SyntheticKeyboardEvent> events)
{
    return deliver([events = std::move(events)](X11KeyboardEventPoster& poster,
                                                const std::shared_ptr<Delivery>& delivery) {
        poster.enqueueEvents(events, std::nullopt, delivery);
    });
}

async::Task<KeyboardEventDelivery> X11KeyboardEventPoster::postPaste(PasteShortcut shortcut)
{
    return deliver([shortcut = std::move(shortcut)](X11KeyboardEventPoster& poster,
                                                    const std::shared_ptr<Delivery>& delivery) {
        poster.enqueuePaste(shortcut, delivery);
    });
}

async::Task<void> X11KeyboardEventPoster::whenHandled()
{
    // The typist is asked on the main executor; a poster already gone counts as handled at once.
    const async::Promise<void> handled;
    const std::weak_ptr<X11KeyboardEventPoster*> weak = self_;
    executor_.post([weak, handled] {
        const auto self = weak.lock();
        if (!self) {
            handled.resolve();
            return;
        }
        (*self)->typist_.whenHandled([handled] { handled.resolve(); });
    });
    co_await handled.value();
}

async::Task<KeyboardEventDelivery> X11KeyboardEventPoster::deliver(Enqueue enqueue)
{
    const async::TaskContext& context = co_await async::currentContext();
    // A post cancelled before it starts is rejected here, before anything is queued.
    context.token.throwIfCancellationRequested();
    const auto delivery = std::make_shared<Delivery>();
    const std::weak_ptr<X11KeyboardEventPoster*> weak = self_;
    executor_.post([weak, delivery, enqueue = std::move(enqueue)] {
        const auto self = weak.lock();
        if (!self) {
            delivery->result.reject(failure(KeyboardEventError::deliveryFailed));
            return;
        }
        enqueue(**self, delivery);
        // A post that queued no typist item, such as an empty list or only key-ups with nothing
        // pressed, resolves at once with a default delivery.
        if (delivery->parts.empty()) delivery->result.resolve();
    });
    // The withdrawal runs after the job above: both go to the main executor, in order.
    async::Executor& executor = executor_;
    // The result is rejected right away, on whatever thread cancels; withdrawing the queued items
    // is posted to the main executor, where `parts` is used. Completions that come later find the
    // result settled and do nothing.
    const async::CancellationRegistration withdrawal(context.token, [&executor, weak, delivery] {
        delivery->result.reject(failure(async::cancellationErrorCode()));
        executor.post([weak, delivery] {
            const auto self = weak.lock();
            if (!self) return;
            for (const auto& part : delivery->parts) (*self)->typist_.withdraw(part.ticket);
        });
    });
    co_return co_await delivery->result.value();
}

XTestTypist::Completion X11KeyboardEventPoster::completion(const std::shared_ptr<Delivery>& delivery, std::size_t index)
{
    return [weak = std::weak_ptr<X11KeyboardEventPoster*>(self_), delivery, index](std::error_code error,
                                                                                 std::size_t typedCharacters) {
        // Once the result is settled (cancelled, failed, or a missing key), later completions
        // change nothing.
        if (delivery->result.isSettled()) return;
        auto& parts = delivery->parts;
        if (!error) {
            // The success that brings the count to the number of parts resolves the post with a
            // default delivery.
            if (++delivery->finished == parts.size()) delivery->result.resolve();
            return;
        }
        // Nothing after a part that did not arrive may arrive, or the text would come out of order.
        const auto self = weak.lock();
        // Example: a part with the text "hello" that failed after typing 2 characters leaves
        // "llo". The text of every later part is appended; key and paste parts add nothing.
        std::u32string undelivered = parts[index].text.substr(std::min(typedCharacters, parts[index].text.size()));
        for (std::size_t later = index + 1; later < parts.size(); ++later) {
            undelivered += parts[later].text;
            if (self) (*self)->typist_.withdraw(parts[later].ticket);
        }
        // Only targetChanged is passed through; every other error is reported as deliveryFailed.
        const std::error_code reported =
            error == KeyboardEventError::targetChanged ? error : make_error_code(KeyboardEventError::deliveryFailed);
        delivery->result.resolve(KeyboardEventDelivery{reported, base::toUtf16(undelivered)});
    };
}

void X11KeyboardEventPoster::enqueueEvents(const std::vector<SyntheticKeyboardEvent>& events,
                                           std::optional<XTestTypist::Target> target,
                                           const std::shared_ptr<Delivery>& delivery)
{
    auto& parts = delivery->parts;
    std::u32string text;
    std::int64_t textUserData = 0;
    // Consecutive key-down text with the same sourceUserData becomes one typist item. A change of
    // sourceUserData, or a key event in between, closes it, so text and keys keep their order.
    const auto queueText = [&] {
        if (text.empty()) return;
        const std::size_t index = parts.size();
        parts.push_back({typist_.type(text, completion(delivery, index), textUserData, target), text});
        text.clear();
    };
    for (const SyntheticKeyboardEvent& event : events) {
        if (!event.unicodeString.empty()) {
            // Key-ups of text events carry no new characters and are dropped.
            if (!event.isKeyDown) continue;
            if (!text.empty() && event.sourceUserData != textUserData) queueText();
            textUserData = event.sourceUserData;
            text += base::codePoints(event.unicodeString);
            continue;
        }
        queueText();
        std::vector<unsigned> keys;
        if (event.isKeyDown) {
            keys = keysFor(event.keyCode, event.flags);
            // Parts already queued are withdrawn. The result then carries deliveryFailed and the
            // text of every key-down event in the post, including text that was already queued.
            if (keys.empty()) {
                // A key this keyboard does not have: nothing of the post goes out.
                for (const auto& part : parts) typist_.withdraw(part.ticket);
                std::u32string undelivered;
                for (const auto& remaining : events)
                    if (remaining.isKeyDown) undelivered += base::codePoints(remaining.unicodeString);
                delivery->result.resolve(
                    KeyboardEventDelivery{KeyboardEventError::deliveryFailed, base::toUtf16(undelivered)});
                return;
            }
            // A second key-down of the same key code replaces the keys that its key-up will
            // release.
            pressed_[event.keyCode] = keys;
        } else {
            // A key-up without its key-down has nothing to release.
            const auto pressed = pressed_.find(event.keyCode);
            if (pressed == pressed_.end()) continue;
            keys = std::move(pressed->second);
            pressed_.erase(pressed);
        }
        const std::size_t index = parts.size();
        parts.push_back({typist_.pressKeys(std::move(keys), event.isKeyDown, event.sourceUserData,
                                           completion(delivery, index)),
                         {}});
    }
    // Text after the last key event is queued here.
    queueText();
}

void X11KeyboardEventPoster::enqueuePaste(const PasteShortcut& shortcut, const std::shared_ptr<Delivery>& delivery)
{
    // The choice runs later, when the typist passes in the focused window's class. The weak
    // pointer turns a destroyed poster into a thrown failure instead of a dangling call.
    auto choose = [weak = std::weak_ptr<X11KeyboardEventPoster*>(self_),
                   shortcut = std::make_shared<const PasteShortcut>(shortcut)](
                      const std::optional<std::string>& windowClass) -> XTestTypist::PasteChoice {
        const auto self = weak.lock();
        if (!self) throw std::system_error(X11Error::requestFailed, "the keyboard is gone");
        return (*self)->choosePaste(*shortcut, windowClass);
    };
    // A paste is a single part at index 0 with no text, so a failed paste reports nothing as
    // undelivered.
    delivery->parts.push_back(
        {typist_.paste(std::move(choose), completion(delivery, 0), shortcut.keyDown.sourceUserData), {}});
}

XTestTypist::PasteChoice X11KeyboardEventPoster::choosePaste(const PasteShortcut& shortcut,
                                                             const std::optional<std::string>& windowClass) const
{
    // The first rule whose window class equals the target's (ASCII case ignored) decides. Without
    // a class no rule matches, and the shortcut's own key and flags are used.
    const auto rule = std::find_if(shortcut.rules.begin(), shortcut.rules.end(), [&](const PasteKeyRule& candidate) {
        return windowClass && equalIgnoringCase(candidate.windowClass, *windowClass);
    });
    const std::uint16_t keyCode = shortcut.keyDown.keyCode;
    std::vector<unsigned> keys;
    if (rule == shortcut.rules.end()) {
        keys = keysFor(keyCode, shortcut.keyDown.flags);
    } else {
        switch (rule->key) {
        case PasteKey::controlV: keys = keysFor(keyCode, ModifierFlag::control); break;
        case PasteKey::controlShiftV: keys = keysFor(keyCode, ModifierFlag::control | ModifierFlag::shift); break;
        case PasteKey::shiftInsert: keys = keysFor(insertKeyCode, ModifierFlag::shift); break;
        // The paste text is typed instead of pressing a key, with its line breaks turned into
        // spaces.
        case PasteKey::type: return linesAsSpaces(base::codePoints(shortcut.text));
        }
    }
    // A key that this keyboard cannot produce fails the paste with requestFailed.
    if (keys.empty()) throw std::system_error(X11Error::requestFailed, "no key to paste with");
    return keys;
}

std::vector<unsigned> X11KeyboardEventPoster::keysFor(std::uint16_t keyCode, std::optional<std::uint64_t> flags) const
{
    const unsigned group = keymap_.currentGroup();
    // The key that types `keysym` unshifted in this layout, or else the key at `position`.
    const auto key = [&](std::optional<std::uint32_t> keysym, std::uint16_t position) -> std::optional<unsigned> {
        if (keysym) {
            // A keysym that needs Shift in this group falls back to the key at `position`, so no
            // modifier is added that the flags did not ask for.
            if (const auto stroke = keymap_.strokeFor(*keysym, group); stroke && !stroke->shift) return stroke->keycode;
        }
        const auto keycodes = x11Keycodes(position);
        return keycodes.empty() ? std::nullopt : std::optional(keycodes.front());
    };

    std::vector<unsigned> keys;
    const std::uint64_t held = flags.value_or(0);
    struct Modifier {
        std::uint64_t flags;
        std::uint32_t keysym;
        std::uint16_t position;
    };
    // Command and Control both map to the Control key. Modifier keys come before the main key in
    // the returned list.
    for (const auto& modifier : {Modifier{ModifierFlag::command | ModifierFlag::control, XK_Control_L, KeyCode::control},
                                 Modifier{ModifierFlag::option, XK_Alt_L, KeyCode::option},
                                 Modifier{ModifierFlag::shift, XK_Shift_L, KeyCode::shift}}) {
        if (!(held & modifier.flags)) continue;
        if (const auto keycode = key(modifier.keysym, modifier.position)) keys.push_back(*keycode);
    }
    // A shortcut names its key by character (Command-V is the key with "v"); a plain key is the
    // key at its position.
    const bool isShortcut = (held & (ModifierFlag::command | ModifierFlag::control)) != 0;
    // Example: with Command-V, the key that types an unshifted "v" in the current group is chosen;
    // a plain V press uses the key at V's position.
    const auto main = key(isShortcut ? usLayoutCharacter(keyCode) : std::nullopt, keyCode);
    // No key at the main position gives an empty list, which callers treat as a key this keyboard
    // lacks.
    if (!main) return {};
    keys.push_back(*main);
    return keys;
}

} // namespace orvane::platform
