/*
 * Picks the screen for the focus in order: the focused window's frame through screenOfFrame, then
 * the pointer through screenAt, then the primary index. screenOfFrame tries the screen holding the
 * frame's centre and otherwise the screen sharing the largest area with it. Edge sums are widened
 * to 64 bits before adding.
 */
#include "app/ScreenChoice.h"

#include <algorithm>
#include <cstdint>

namespace orvane::app {

namespace {

using platform::DesktopRect;

// 64 bits: a frame at the far end of the 32-bit range does not wrap around.
struct Point {
    std::int64_t x = 0;
    std::int64_t y = 0;
};

// Half-open: the right and bottom edges lie outside, so a point on the border between two
// side-by-side screens falls only in the one that starts there. An area with zero or negative
// width holds no point.
bool contains(const DesktopRect& area, Point point)
{
    return point.x >= area.x && point.x < std::int64_t{area.x} + area.width && point.y >= area.y &&
           point.y < std::int64_t{area.y} + area.height;
}

// Example: a at (0,0) and b at (50,50), both 100 by 100, give left 50, top 50, right 100, bottom
// 100, so 2500. Rectangles that only touch or lie apart give 0.
std::int64_t overlap(const DesktopRect& a, const DesktopRect& b)
{
    const std::int64_t left = std::max(a.x, b.x);
    const std::int64_t top = std::max(a.y, b.y);
    const std::int64_t right = std::min(std::int64_t{a.x} + a.width, std::int64_t{b.x} + b.width);
    const std::int64_t bottom = std::min(std::int64_t{a.y} + a.height, std::int64_t{b.y} + b.height);
    return right > left && bottom > top ? (right - left) * (bottom - top) : 0;
}

// find_if returns the first screen in vector order that holds the point, so overlapping screens
// resolve to the lower index.
std::optional<std::size_t> screenAt(const std::vector<DesktopRect>& screens, Point point)
{
    const auto found = std::find_if(screens.begin(), screens.end(),
                                    [point](const DesktopRect& screen) { return contains(screen, point); });
    if (found == screens.end()) return std::nullopt;
    return static_cast<std::size_t>(found - screens.begin());
}

std::optional<std::size_t> screenOfFrame(const std::vector<DesktopRect>& screens, const DesktopRect& frame)
{
    // Integer division: a frame at x 10 with width 5 has its centre at x 12.
    if (const auto holding = screenAt(screens, {frame.x + std::int64_t{frame.width} / 2,
                                                frame.y + std::int64_t{frame.height} / 2}))
        return holding;
    // The centre lies between screens of different sizes, or off them all.
    std::optional<std::size_t> best;
    // Starting at 0 with a strict comparison means a frame touching no screen gives nullopt, and
    // among equal overlaps the earlier screen wins.
    std::int64_t bestOverlap = 0;
    for (std::size_t index = 0; index < screens.size(); ++index) {
        if (const std::int64_t shared = overlap(screens[index], frame); shared > bestOverlap) {
            best = index;
            bestOverlap = shared;
        }
    }
    return best;
}

} // namespace

std::optional<std::size_t> screenOfFocus(const std::vector<DesktopRect>& screens, std::size_t primary,
                                         const platform::FocusLocation& focus)
{
    if (screens.empty()) return std::nullopt;
    if (focus.focusedWindowFrame) {
        if (const auto screen = screenOfFrame(screens, *focus.focusedWindowFrame)) return screen;
    }
    if (focus.pointer) {
        if (const auto screen = screenAt(screens, {focus.pointer->x, focus.pointer->y})) return screen;
    }
    // screens is not empty here, so 0 is always a valid fallback.
    return primary < screens.size() ? primary : 0;
}

} // namespace orvane::app
