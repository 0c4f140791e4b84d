#pragma once

#include "async/Published.h"

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <unordered_map>
#include <vector>

namespace orvane::platform {

class X11Display;

// A key press that produces a character: the key, with or without Shift.
struct KeyStroke {
    unsigned keycode = 0;
    bool shift = false;

    friend bool operator==(const KeyStroke&, const KeyStroke&) = default;
};

// How the layout reaches a key's third and fourth level (AltGr): the key that selects them and
// the key type FOUR_LEVEL, whose levels are plain, Shift, that key, and both.
struct LevelThree {
    unsigned keycode = 0;
    int fourLevelType = 0;

    friend bool operator==(const LevelThree&, const LevelThree&) = default;
};

// What the keyboard's keys produce, read from the server and read again after every change of
// the keyboard mapping (another layout, another program's remapping, the typing code's own).
// Main thread only.
class X11Keymap {
public:
    explicit X11Keymap(X11Display& display);
    X11Keymap(const X11Keymap&) = delete;
    X11Keymap& operator=(const X11Keymap&) = delete;

    // The key that types `keysym` while keyboard group `group` (0-3) is active and no other
    // modifier is held: unshifted where possible, never a keypad key (Num Lock would change it)
    // and never a reserved keycode. nullopt when no key of the layout has it.
    [[nodiscard]] std::optional<KeyStroke> strokeFor(std::uint32_t keysym, unsigned group);
    // Keycodes without any keysym that are not reserved.
    [[nodiscard]] std::vector<unsigned> spareKeycodes();
    // Keycodes the typing code has taken over; lookups leave them out.
    void reserve(const std::vector<unsigned>& keycodes);
    // The keysyms of the first and the second (Shift) level of the first group (0: none).
    [[nodiscard]] std::array<std::uint32_t, 2> keysyms(unsigned keycode);
    // Whether holding the key changes what other keys type: Shift, Control, Alt, Meta, Super,
    // Hyper, AltGr (ISO_Level3_Shift, ISO_Level5_Shift) and Mode_switch. Lock keys do not count.
    [[nodiscard]] bool isTypingModifier(unsigned keycode);
    // The X modifier bits that holding the key sets; 0 when it is bound to none.
    [[nodiscard]] unsigned modifierMask(unsigned keycode);
    // The modifier bits of the lock keys: Caps Lock (Lock), Num Lock and Scroll Lock; the last two
    // only when the layout binds them.
    [[nodiscard]] std::vector<unsigned> lockModifierMasks();
    // The key and the key type of the third and fourth level; nullopt when the layout has no such
    // key (ISO_Level3_Shift bound to a modifier) or no FOUR_LEVEL type that uses it.
    [[nodiscard]] std::optional<LevelThree> levelThree();
    // The keyboard group (layout) in effect now, 0-3; asks the server.
    [[nodiscard]] unsigned currentGroup() const;
    // Counts the changes of the keyboard mapping seen so far.
    [[nodiscard]] std::uint64_t generation() const noexcept { return generation_; }

private:
    struct Key {
        std::array<std::uint32_t, 2> firstGroup{};
        bool hasKeysyms = false;
        bool isKeypad = false;
    };
    void ensureLoaded();
    void load();

    X11Display& display_;
    async::Subscription mappingChanges_;
    bool loaded_ = false;
    std::uint64_t generation_ = 0;
    std::unordered_map<unsigned, Key> keys_;
    // For each group: every stroke that types a keysym, best first.
    std::array<std::unordered_map<std::uint32_t, std::vector<KeyStroke>>, 4> strokes_;
    std::array<unsigned, 256> modifierMasks_{};
    std::optional<LevelThree> levelThree_;
    std::set<unsigned> reserved_;
};

} // namespace orvane::platform
