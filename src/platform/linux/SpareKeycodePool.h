#pragma once

#include "async/Executor.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace orvane::platform {

// One place for a typed character on a spare key: the key and its level (0 plain, 1 Shift).
struct KeySlot {
    unsigned keycode = 0;
    unsigned level = 0;

    friend bool operator==(const KeySlot&, const KeySlot&) = default;
};

// The spare keycodes (keys without keysyms) that typing borrows for characters the layout does
// not have, two characters per key (plain and Shift level). Clients translate a key event with
// the keymap they hold when they get to it, which may be well after it was sent, so a slot is
// never given a new character until `reuseDelay` after its last use: a character keeps its slot
// while it is in use, new characters take free slots first and then the slot used least recently.
// Pure bookkeeping: the caller writes the keymap. Times come from the caller's clock.
class SpareKeycodePool {
public:
    SpareKeycodePool(std::vector<unsigned> keycodes, async::Duration reuseDelay);

    // The slot holding `keysym`, if any.
    [[nodiscard]] std::optional<KeySlot> find(std::uint32_t keysym) const;
    // A slot for `keysym` at `now`: the one holding it, or a free one, or the least recently used
    // one that may be reused; the slot then holds `keysym` and counts as used at `now`. nullopt
    // when every slot is too recently used; `nextReuse` tells when that changes.
    [[nodiscard]] std::optional<KeySlot> take(std::uint32_t keysym, async::TimePoint now);
    // Counts a use of the slot at `now`.
    void markUsed(KeySlot slot, async::TimePoint now);
    // The earliest time at which an occupied slot may take another character; nullopt when none
    // is occupied.
    [[nodiscard]] std::optional<async::TimePoint> nextReuse() const;
    // The last use of any slot; nullopt when nothing has been used since the last clear.
    [[nodiscard]] std::optional<async::TimePoint> lastUse() const;

    // What the key's two levels hold (0: nothing).
    [[nodiscard]] std::array<std::uint32_t, 2> keysyms(unsigned keycode) const;
    // The keys whose levels hold characters, in ascending order.
    [[nodiscard]] std::vector<unsigned> occupiedKeycodes() const;
    // Every slot becomes free (the keymap has been restored).
    void clear();
    // The key is no longer the pool's (another program changed it).
    void remove(unsigned keycode);

private:
    struct Slot {
        KeySlot place;
        std::uint32_t keysym = 0;
        std::optional<async::TimePoint> lastUse;
    };
    Slot* slotAt(KeySlot place);

    async::Duration reuseDelay_;
    // Ordered by keycode, then level: free slots fill a key's two levels one after the other.
    std::vector<Slot> slots_;
};

} // namespace orvane::platform
