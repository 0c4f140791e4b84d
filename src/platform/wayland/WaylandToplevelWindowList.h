#pragma once

#include "platform/WindowList.h"

#include <memory>

namespace orvane::platform {

class WaylandToplevels;

// The window list of a wlroots compositor: its toplevels in WaylandToplevels' order (the
// activated one first), each on the normal layer, owned by its application's identifier (see
// WaylandToplevel) and numbered by its handle. nullopt when the compositor gives no list.
//
// Any thread.
class WaylandToplevelWindowList final : public WindowList {
public:
    explicit WaylandToplevelWindowList(std::shared_ptr<const WaylandToplevels> toplevels);

    [[nodiscard]] std::optional<std::vector<WindowListEntry>> onScreenWindows() const override;
    [[nodiscard]] std::optional<WindowListEntry> firstOnScreenWindow(
        const std::function<bool(const WindowListEntry&)>& matches) const override;

private:
    std::shared_ptr<const WaylandToplevels> toplevels_;
};

} // namespace orvane::platform
