#include "platform/linux/SpareKeycodePool.h"

#include <algorithm>

namespace orvane::platform {

SpareKeycodePool::SpareKeycodePool(std::vector<unsigned> keycodes, async::Duration reuseDelay) : reuseDelay_(reuseDelay)
{
    std::sort(keycodes.begin(), keycodes.end());
    keycodes.erase(std::unique(keycodes.begin(), keycodes.end()), keycodes.end());
    for (const unsigned keycode : keycodes) {
        for (const unsigned level : {0u, 1u}) slots_.push_back(Slot{KeySlot{keycode, level}, 0, std::nullopt});
    }
}

std::optional<KeySlot> SpareKeycodePool::find(std::uint32_t keysym) const
{
    const auto found = std::find_if(slots_.begin(), slots_.end(), [keysym](const Slot& s) { return s.keysym == keysym; });
    if (keysym == 0 || found == slots_.end()) return std::nullopt;
    return found->place;
}

std::optional<KeySlot> SpareKeycodePool::take(std::uint32_t keysym, async::TimePoint now)
{
    if (const auto held = find(keysym)) {
        markUsed(*held, now);
        return held;
    }
    auto chosen = std::find_if(slots_.begin(), slots_.end(), [](const Slot& s) { return s.keysym == 0; });
    if (chosen == slots_.end()) {
        for (auto it = slots_.begin(); it != slots_.end(); ++it) {
            if (!it->lastUse || *it->lastUse + reuseDelay_ > now) continue;
            if (chosen == slots_.end() || *it->lastUse < *chosen->lastUse) chosen = it;
        }
        if (chosen == slots_.end()) return std::nullopt;
    }
    chosen->keysym = keysym;
    chosen->lastUse = now;
    return chosen->place;
}

SpareKeycodePool::Slot* SpareKeycodePool::slotAt(KeySlot place)
{
    const auto found = std::find_if(slots_.begin(), slots_.end(), [place](const Slot& s) { return s.place == place; });
    return found == slots_.end() ? nullptr : &*found;
}

void SpareKeycodePool::markUsed(KeySlot place, async::TimePoint now)
{
    if (Slot* slot = slotAt(place)) slot->lastUse = now;
}

std::optional<async::TimePoint> SpareKeycodePool::nextReuse() const
{
    std::optional<async::TimePoint> earliest;
    for (const auto& slot : slots_) {
        if (slot.keysym == 0 || !slot.lastUse) continue;
        const auto reusable = *slot.lastUse + reuseDelay_;
        if (!earliest || reusable < *earliest) earliest = reusable;
    }
    return earliest;
}

std::optional<async::TimePoint> SpareKeycodePool::lastUse() const
{
    std::optional<async::TimePoint> latest;
    for (const auto& slot : slots_) {
        if (slot.lastUse && (!latest || *slot.lastUse > *latest)) latest = slot.lastUse;
    }
    return latest;
}

std::array<std::uint32_t, 2> SpareKeycodePool::keysyms(unsigned keycode) const
{
    std::array<std::uint32_t, 2> held{};
    for (const auto& slot : slots_) {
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
    std::erase_if(slots_, [keycode](const Slot& s) { return s.place.keycode == keycode; });
}

} // namespace orvane::platform
