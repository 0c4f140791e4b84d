/*
 * Checks screenOfFocus, which picks a screen index from a list of desktop rectangles, a primary
 * index and a focus location holding an optional window frame and an optional pointer. The table
 * fixes the order of preference: first the screen containing the window's centre, then the screen
 * with the most overlap, then the pointer's screen, then the primary screen. It also covers edge
 * pixels and an empty list.
 */
#include "app/ScreenChoice.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace orvane::app {
namespace {

using platform::DesktopPoint;
using platform::DesktopRect;
using platform::FocusLocation;

// Two laptop screens side by side, the right one primary, and a taller one below the left.
const std::vector<DesktopRect> screens{{0, 0, 1366, 768}, {1366, 0, 1366, 768}, {0, 768, 1024, 1280}};
// The primary is the same screen as right; the names only make the expectations easier to read.
constexpr std::size_t primary = 1;
constexpr std::size_t left = 0;
constexpr std::size_t right = 1;
constexpr std::size_t below = 2;

TEST(ScreenChoiceTest, TheFocusedWindowsScreenElseThePointersElseThePrimary)
{
    // Rectangles are x, y, width, height, and a screen contains its left edge but not its right: a
    // frame at 1266 wide 200 has its centre at 1366, which is on the right screen, while 1265
    // gives 1365, still on the left; pointer x 2731 is inside, 2732 is off.
    const struct {
        std::string name;
        FocusLocation focus;
        // For the last case, 2147483000 plus 2000 goes past the 32-bit int range; the expected
        // result is the pointer's screen (10, 1000, below), so the frame must count as being on no
        // screen.
        std::size_t expected;
    } cases[] = {
        {"nothing known", {}, primary},
        {"window on the left", {DesktopRect{100, 100, 600, 400}, DesktopPoint{2000, 300}}, left},
        {"window on the right", {DesktopRect{1500, 50, 600, 400}, DesktopPoint{10, 10}}, right},
        {"window below", {DesktopRect{10, 900, 300, 300}, std::nullopt}, below},
        {"centre decides across a border", {DesktopRect{1000, 100, 800, 400}, std::nullopt}, right},
        {"centre on the left edge of a screen", {DesktopRect{1266, 100, 200, 100}, std::nullopt}, right},
        {"centre just left of it", {DesktopRect{1265, 100, 200, 100}, std::nullopt}, left},
        // Its centre (1300, 900) lies right of the screen below: the one sharing most of it.
        {"centre in no screen: most overlap", {DesktopRect{900, 700, 800, 400}, std::nullopt}, below},
        {"window off every screen: the pointer", {DesktopRect{5000, 0, 100, 100}, DesktopPoint{1400, 700}}, right},
        {"pointer on the left", {std::nullopt, DesktopPoint{0, 0}}, left},
        {"pointer at the right screen's last pixel", {std::nullopt, DesktopPoint{2731, 767}}, right},
        {"pointer off every screen", {std::nullopt, DesktopPoint{2732, 0}}, primary},
        {"window and pointer off every screen", {DesktopRect{-900, -900, 100, 100}, DesktopPoint{-1, -1}}, primary},
        {"frame at the end of the coordinates", {DesktopRect{2147483000, 0, 2000, 10}, DesktopPoint{10, 1000}}, below},
    };
    // Every case uses the same screens and primary index 1.
    for (const auto& c : cases) EXPECT_EQ(screenOfFocus(screens, primary, c.focus), c.expected) << c.name;
}

TEST(ScreenChoiceTest, WithoutScreensThereIsNoChoiceAndAPrimaryOutOfRangeIsTheFirst)
{
    // With no screens there is nothing to return, even though a window and pointer are given.
    EXPECT_EQ(screenOfFocus({}, 0, {DesktopRect{0, 0, 10, 10}, DesktopPoint{1, 1}}), std::nullopt);
    // A primary index past the end of the list falls back to index 0.
    EXPECT_EQ(screenOfFocus(screens, 7, {}), std::optional<std::size_t>(0));
}

} // namespace
} // namespace orvane::app
