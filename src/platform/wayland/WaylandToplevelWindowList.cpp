/*
 * Turns the snapshot of WaylandToplevels into WindowList entries in the same order, each on the
 * normal window layer, owned by the window's application and numbered by its windowNumber. Every
 * query takes a fresh snapshot, and answers nullopt while the toplevel list is not offered.
 */
#include "platform/wayland/WaylandToplevelWindowList.h"

#include "platform/wayland/WaylandToplevels.h"

#include <algorithm>

namespace orvane::platform {

namespace {

WindowListEntry entryOf(const WaylandToplevel& window)
{
    return {WindowListEntry::normalWindowLayer, window.application, window.windowNumber};
}

} // namespace

WaylandToplevelWindowList::WaylandToplevelWindowList(std::shared_ptr<const WaylandToplevels> toplevels)
    : toplevels_(std::move(toplevels))
{
}

std::optional<std::vector<WindowListEntry>> WaylandToplevelWindowList::onScreenWindows() const
{
    const auto windows = toplevels_->windows();
    if (!windows) return std::nullopt;
    std::vector<WindowListEntry> entries;
    entries.reserve(windows->size());
    std::transform(windows->begin(), windows->end(), std::back_inserter(entries), entryOf);
    return entries;
}

std::optional<WindowListEntry> WaylandToplevelWindowList::firstOnScreenWindow(
    const std::function<bool(const WindowListEntry&)>& matches) const
{
    const auto windows = toplevels_->windows();
    if (!windows) return std::nullopt;
    for (const WaylandToplevel& window : *windows) {
        // Entries are tested front to back and the first match ends the scan; no match gives
        // nullopt, as a missing list does.
        if (const WindowListEntry entry = entryOf(window); matches(entry)) return entry;
    }
    return std::nullopt;
}

} // namespace orvane::platform
