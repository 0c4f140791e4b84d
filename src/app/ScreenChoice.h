#pragma once

#include "platform/FocusLocator.h"

#include <cstddef>
#include <optional>
#include <vector>

namespace orvane::app {

// The screen where a window or the overlay that comes onto the desktop belongs: the one that holds
// the centre of the focused window's frame, else the one that shares most of the frame; without a
// focused window on any screen, the one under the pointer; else the primary screen. `screens` are
// the screens' areas in the desktop's coordinates and `primary` indexes them (the first screen
// stands in for an index out of range). nullopt only when there is no screen.
[[nodiscard]] std::optional<std::size_t> screenOfFocus(const std::vector<platform::DesktopRect>& screens,
                                                       std::size_t primary, const platform::FocusLocation& focus);

} // namespace orvane::app
