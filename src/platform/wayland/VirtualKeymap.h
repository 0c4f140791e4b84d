#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace orvane::platform {

// The keymaps that typing through a virtual keyboard sends, one per batch of keystrokes, each
// holding exactly the keysyms of its batch on one key each.
//
// The keys are the printable keys of a keyboard (the digit row, the three letter rows and the key
// beside the left Shift, 48 keys, in evdev numbers): applications that read a key's number as
// well as its keysym (browsers report it to pages, terminals and games use it for shortcuts) see
// only character keys, never Backspace, Return, Tab, Escape, Delete, a modifier or a function,
// navigation or input-method key, whatever the keysym is. Every key has one level, so no
// character needs a modifier. All numbers are below 248, so that XWayland, which cannot hold
// higher X keycodes, can read the keymaps too.
class VirtualKeymap {
public:
    // A keysym to type with the modifiers held (XKB modifier masks of the keymap's real
    // modifiers: Shift, Control, Mod1 for Alt).
    struct Stroke {
        std::uint32_t keysym = 0;
        std::uint32_t modifiers = 0;

        friend bool operator==(const Stroke&, const Stroke&) = default;
    };
    // A run of strokes typed with one keymap: `keysyms[i]` is on `keys()[i]`; `strokes` strokes
    // from `first` on.
    struct Batch {
        std::vector<std::uint32_t> keysyms;
        std::size_t first = 0;
        std::size_t strokes = 0;

        friend bool operator==(const Batch&, const Batch&) = default;
    };

    static constexpr std::uint32_t shiftMask = 1U << 0;
    static constexpr std::uint32_t controlMask = 1U << 2;
    static constexpr std::uint32_t altMask = 1U << 3;

    // The evdev numbers of the keys, in the order their places are filled.
    [[nodiscard]] static std::span<const std::uint32_t> keys();

    // `strokes` cut into batches in order, each as long as its distinct keysyms fit on `slots`
    // keys (at most keys().size()).
    [[nodiscard]] static std::vector<Batch> batches(std::span<const Stroke> strokes, std::size_t slots);

    // The key (evdev number) holding `keysym` in the batch's keymap.
    [[nodiscard]] static std::uint32_t keyOf(const Batch& batch, std::uint32_t keysym);

    // The batch's keymap as XKB keymap text (wl_keyboard's xkb_v1 format), complete in itself:
    // no include that a client would have to resolve.
    [[nodiscard]] static std::string text(std::span<const std::uint32_t> keysyms);
};

} // namespace orvane::platform
