#include "platform/x11/X11KeyboardEventPoster.h"

#include "platform/KeyCode.h"
#include "platform/ModifierFlag.h"
#include "platform/x11/X11KeyCodes.h"
#include "platform/x11/X11Keymap.h"
#include "platform/x11/XTestTypist.h"

#include <X11/keysym.h>

#include <string>
#include <utility>

namespace orvane::platform {

namespace {

class Source final : public KeyboardEventSource {
public:
    void setUserData(std::int64_t userData) override { userData_ = userData; }
    [[nodiscard]] std::int64_t userData() const override { return userData_; }

    [[nodiscard]] std::optional<SyntheticKeyboardEvent> createKeyboardEvent(std::uint16_t keyCode, bool isKeyDown) override
    {
        return SyntheticKeyboardEvent{keyCode, isKeyDown, {}, std::nullopt, userData_};
    }

private:
    std::int64_t userData_ = 0;
};

// The code points of UTF-16 text; an unpaired surrogate becomes U+FFFD.
std::u32string codePoints(std::u16string_view text)
{
    std::u32string decoded;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        const bool high = unit >= 0xD800 && unit <= 0xDBFF;
        const bool low = unit >= 0xDC00 && unit <= 0xDFFF;
        if (high && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            decoded += static_cast<char32_t>(0x10000 + ((unit - 0xD800) << 10) + (text[i + 1] - 0xDC00));
            ++i;
        } else {
            decoded += (high || low) ? U'\uFFFD' : static_cast<char32_t>(unit);
        }
    }
    return decoded;
}

} // namespace

X11KeyboardEventPoster::X11KeyboardEventPoster(XTestTypist& typist, X11Keymap& keymap, async::Executor& mainExecutor)
    : typist_(typist), keymap_(keymap), executor_(mainExecutor), self_(std::make_shared<X11KeyboardEventPoster*>(this))
{
}

std::unique_ptr<KeyboardEventSource> X11KeyboardEventPoster::createEventSource(EventSourceStateID)
{
    // Injected keys always combine with what the user holds (the HID system state).
    return std::make_unique<Source>();
}

void X11KeyboardEventPoster::postToProcess(ProcessIdentifier, const SyntheticKeyboardEvent& event)
{
    post(EventTapLocation::hid, event);
}

void X11KeyboardEventPoster::post(EventTapLocation, const SyntheticKeyboardEvent& event)
{
    executor_.post([weak = std::weak_ptr<X11KeyboardEventPoster*>(self_), event] {
        if (const auto self = weak.lock()) (*self)->deliver(event);
    });
}

void X11KeyboardEventPoster::deliver(const SyntheticKeyboardEvent& event)
{
    if (!event.unicodeString.empty()) {
        if (event.isKeyDown) typist_.type(codePoints(event.unicodeString), {}, event.sourceUserData);
        return;
    }
    if (event.isKeyDown) {
        auto keys = keysFor(event.keyCode, event.flags);
        if (keys.empty()) return;
        pressed_[event.keyCode] = keys;
        typist_.pressKeys(std::move(keys), true, event.sourceUserData);
        return;
    }
    // A key-up without its key-down has nothing to release.
    const auto pressed = pressed_.find(event.keyCode);
    if (pressed == pressed_.end()) return;
    typist_.pressKeys(std::move(pressed->second), false, event.sourceUserData);
    pressed_.erase(pressed);
}

std::vector<unsigned> X11KeyboardEventPoster::keysFor(std::uint16_t keyCode, std::optional<std::uint64_t> flags) const
{
    const unsigned group = keymap_.currentGroup();
    // The key that types `keysym` unshifted in this layout, or else the key at `position`.
    const auto key = [&](std::optional<std::uint32_t> keysym, std::uint16_t position) -> std::optional<unsigned> {
        if (keysym) {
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
    for (const auto& modifier : {Modifier{ModifierFlag::command | ModifierFlag::control, XK_Control_L, KeyCode::control},
                                 Modifier{ModifierFlag::option, XK_Alt_L, KeyCode::option},
                                 Modifier{ModifierFlag::shift, XK_Shift_L, KeyCode::shift}}) {
        if (!(held & modifier.flags)) continue;
        if (const auto keycode = key(modifier.keysym, modifier.position)) keys.push_back(*keycode);
    }
    // A shortcut names its key by character (Command-V is the key with "v"); a plain key is the
    // key at its position.
    const bool isShortcut = (held & (ModifierFlag::command | ModifierFlag::control)) != 0;
    const auto main = key(isShortcut ? usLayoutCharacter(keyCode) : std::nullopt, keyCode);
    if (!main) return {};
    keys.push_back(*main);
    return keys;
}

} // namespace orvane::platform
