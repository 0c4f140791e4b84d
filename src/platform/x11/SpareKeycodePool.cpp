/*
 * The pool keeps one slot per key and level, in keycode-then-level order, and a keysym of 0 marks
 * a free slot. take first reuses the slot already holding the keysym, then the first free slot.
 * Failing both, it takes over an occupied slot whose reuse time has passed, preferring the one
 * whose keysym the remaining text needs again latest. nextReuse and allReusable read the same
 * reuse times, so the caller knows when to call take again or when to restore the keymap.
 */
#include "platform/x11/SpareKeycodePool.h"

#include <algorithm>
#include <utility>

namespace orvane::platform {

SpareKeycodePool::SpareKeycodePool(std::vector<unsigned> keycodes, unsigned levels, ReuseRule reusableFrom)
    : levels_(levels), reusableFrom_(std::move(reusableFrom))
{
    std::sort(keycodes.begin(), keycodes.end());
    // Each place then exists only once, and the sort gives slots_ its keycode-then-level order,
    // which occupiedKeycodes relies on to list each key only once.
    keycodes.erase(std::unique(keycodes.begin(), keycodes.end()), keycodes.end());
    for (const unsigned keycode : keycodes) {
        for (unsigned level = 0; level < levels_; ++level) slots_.push_back(Slot{KeySlot{keycode, level}, 0, std::nullopt});
    }
}

std::optional<KeySlot> SpareKeycodePool::find(std::uint32_t keysym) const
{
    const auto found = std::find_if(slots_.begin(), slots_.end(), [keysym](const Slot& s) { return s.keysym == keysym; });
    // Free slots also hold 0, so a keysym of 0 is never reported as held.
    if (keysym == 0 || found == slots_.end()) return std::nullopt;
    return found->place;
}

std::optional<KeySlot> SpareKeycodePool::take(std::uint32_t keysym, const SlotUse& use, const NextNeed& nextNeed)
{
    if (const auto held = find(keysym)) {
        markUsed(*held, use);
        return held;
    }
    // Free slots are searched in vector order, so a key's levels fill before the next key's do.
    auto chosen = std::find_if(slots_.begin(), slots_.end(), [](const Slot& s) { return s.keysym == 0; });
    if (chosen == slots_.end()) {
        // Among the reusable places, the one needed again last (never beats any distance), then
        // the one reusable first.
        struct Rank {
            std::optional<std::size_t> need;
            async::TimePoint reusable;
        };
        const auto better = [](const Rank& a, const Rank& b) {
            // For example, a slot needed again in 12 characters beats one needed in 3, and nullopt
            // (not soon) beats both; when the need is equal, the earlier reusable time wins.
            if (a.need != b.need) return !a.need || (b.need && *a.need > *b.need);
            return a.reusable < b.reusable;
        };
        std::optional<Rank> best;
        for (auto it = slots_.begin(); it != slots_.end(); ++it) {
            if (!it->lastUse) continue;
            const auto reusable = reusableFrom_(*it->lastUse);
            // A slot whose last use has not come through by use.time keeps its character; if no
            // slot qualifies, take returns nullopt.
            if (reusable > use.time) continue;
            const Rank rank{nextNeed ? nextNeed(it->keysym) : std::nullopt, reusable};
            if (!best || better(rank, *best)) {
                best = rank;
                chosen = it;
            }
        }
        if (chosen == slots_.end()) return std::nullopt;
    }
    chosen->keysym = keysym;
    chosen->lastUse = use;
    return chosen->place;
}

SpareKeycodePool::Slot* SpareKeycodePool::slotAt(KeySlot place)
{
    const auto found = std::find_if(slots_.begin(), slots_.end(), [place](const Slot& s) { return s.place == place; });
    return found == slots_.end() ? nullptr : &*found;
}

void SpareKeycodePool::markUsed(KeySlot place, const SlotUse& use)
{
    if (Slot* slot = slotAt(place)) slot->lastUse = use;
}

std::optional<async::TimePoint> SpareKeycodePool::nextReuse() const
{
    std::optional<async::TimePoint> earliest;
    for (const auto& slot : slots_) {
        if (slot.keysym == 0 || !slot.lastUse) continue;
        const auto reusable = reusableFrom_(*slot.lastUse);
        if (!earliest || reusable < *earliest) earliest = reusable;
    }
    return earliest;
}

std::optional<async::TimePoint> SpareKeycodePool::allReusable() const
{
    std::optional<async::TimePoint> latest;
    for (const auto& slot : slots_) {
        if (slot.keysym == 0 || !slot.lastUse) continue;
        const auto reusable = reusableFrom_(*slot.lastUse);
        if (!latest || reusable > *latest) latest = reusable;
    }
    return latest;
}

std::vector<std::uint32_t> SpareKeycodePool::keysyms(unsigned keycode) const
{
    std::vector<std::uint32_t> held(levels_, 0);
    for (const auto& slot : slots_) {
        // Levels with no slot, such as those of a removed or unknown key, stay 0.
        if (slot.place.keycode == keycode) held[slot.place.level] = slot.keysym;
    }
    return held;
}

std::vector<unsigned> SpareKeycodePool::occupiedKeycodes() const
{
    std::vector<unsigned> keycodes;
    for (const auto& slot : slots_) {
        if (slot.keysym != 0 && (keycodes.empty() || keycodes.back() != slot.place.keycode)) {
            keycodes.push_back(slot.place.keycode);
        }
    }
    return keycodes;
}

void SpareKeycodePool::clear()
{
    for (auto& slot : slots_) {
        slot.keysym = 0;
        slot.lastUse.reset();
    }
}

void SpareKeycodePool::remove(unsigned keycode)
{
    // This drops whatever characters the key held from the bookkeeping only; writing the keymap is
    // left to the caller.
    std::erase_if(slots_, [keycode](const Slot& s) { return s.place.keycode == keycode; });
}

} // namespace orvane::platform
