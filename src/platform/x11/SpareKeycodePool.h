#pragma once

#include "async/Executor.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace orvane::platform {

// One place for a typed character on a spare key: the key and its level (0 plain, 1 Shift,
// 2 third level, 3 Shift and third level).
struct KeySlot {
    unsigned keycode = 0;
    unsigned level = 0;

    friend bool operator==(const KeySlot&, const KeySlot&) = default;
};

// When a place was last used: the time, and the batch of key events that used it.
struct SlotUse {
    async::TimePoint time;
    std::uint64_t batch = 0;

    friend bool operator==(const SlotUse&, const SlotUse&) = default;
};

// The spare keycodes (keys without keysyms) that typing borrows for characters the layout does
// not have, one character per level of each key (two, or four where the layout has a third level). Clients translate a key event with
// the keymap they hold when they get to it, which may be well after it was sent, so a place
// takes a new character only once its last use has come through (`ReuseRule` says when that
// is): a character keeps its place while it is in use, new characters take free places first and
// then the one whose last use came through longest ago. Pure bookkeeping: the caller writes the
// keymap; times come from the caller's clock.
class SpareKeycodePool {
public:
    // From when a place last used as `lastUse` may take another character.
    using ReuseRule = std::function<async::TimePoint(const SlotUse& lastUse)>;
    // How soon the text still to type needs `keysym` again (in characters); nullopt: not soon.
    using NextNeed = std::function<std::optional<std::size_t>(std::uint32_t keysym)>;

    SpareKeycodePool(std::vector<unsigned> keycodes, unsigned levels, ReuseRule reusableFrom);

    [[nodiscard]] unsigned levels() const noexcept { return levels_; }

    // The place holding `keysym`, if any.
    [[nodiscard]] std::optional<KeySlot> find(std::uint32_t keysym) const;
    // A place for `keysym`, used as `use`: the one holding it, or a free one, or, among the
    // occupied ones that may be reused at `use.time`, the one whose character the text needs
    // again last (`nextNeed`; then the one reusable first); it then holds `keysym`. nullopt
    // when no place may take it yet; `nextReuse` tells when one may.
    [[nodiscard]] std::optional<KeySlot> take(std::uint32_t keysym, const SlotUse& use, const NextNeed& nextNeed = {});
    // Counts a use of the place.
    void markUsed(KeySlot slot, const SlotUse& use);
    // The earliest time at which an occupied place may take another character; nullopt when
    // none is occupied.
    [[nodiscard]] std::optional<async::TimePoint> nextReuse() const;
    // The time from which every occupied place may take another character (and the keys may be
    // emptied); nullopt when none is occupied.
    [[nodiscard]] std::optional<async::TimePoint> allReusable() const;

    // What the key's levels hold, `levels` of them (0: nothing).
    [[nodiscard]] std::vector<std::uint32_t> keysyms(unsigned keycode) const;
    // The keys whose levels hold characters, in ascending order.
    [[nodiscard]] std::vector<unsigned> occupiedKeycodes() const;
    // Every place becomes free (the keymap has been restored).
    void clear();
    // The key is no longer the pool's (another program changed it).
    void remove(unsigned keycode);

private:
    struct Slot {
        KeySlot place;
        std::uint32_t keysym = 0;
        std::optional<SlotUse> lastUse;
    };
    Slot* slotAt(KeySlot place);

    unsigned levels_;
    ReuseRule reusableFrom_;
    // Ordered by keycode, then level: free places fill a key's levels one after the other.
    std::vector<Slot> slots_;
};

} // namespace orvane::platform
