/*
 * Checks FrontmostInsertionTarget::current against a fake workspace and window list, with this
 * program fixed as process 100. Each row sets the frontmost process and the windows. It expects
 * either the frontmost other application paired with its first qualifying window, or no target.
 * describedCount shows how far the list was read: up to the target when one is found, the whole
 * list when none is, and not at all when no list is read.
 */
#include "pipeline/FrontmostInsertionTarget.h"
#include "support/FakeWindowList.h"
#include "support/FakeWorkspace.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <vector>

namespace orvane::pipeline {
namespace {

using platform::WindowListEntry;
using testing::FakeWindowList;

constexpr platform::ProcessIdentifier editor = 500;
constexpr platform::ProcessIdentifier other = 600;

// One row; an absent windows means the window list is unavailable, and an absent target means none
// is expected.
struct TargetCase {
    const char* name;
    std::optional<platform::ProcessIdentifier> frontmost;
    std::optional<std::vector<WindowListEntry>> windows;
    std::optional<FrontmostInsertionTarget> target;
    // The windows the server is asked about: those up to the target.
    std::size_t describedWindows;
};

// In the first row the chosen window is the sixth entry, so six entries are described and the
// seventh is never read.
const TargetCase targetCases[] = {
    {"the first normal window of the frontmost application",
     editor,
     std::vector<WindowListEntry>{
         FakeWindowList::normalWindow(other, 1), // another application's
         {3, editor, 2},                         // a panel
         {0, editor, std::nullopt},              // values missing: skipped
         {std::nullopt, editor, 3},
         {0, std::nullopt, 4},
         FakeWindowList::normalWindow(editor, 5),
         FakeWindowList::normalWindow(editor, 6),
     },
     FrontmostInsertionTarget{editor, 5}, 6},
    {"no application in front", std::nullopt, std::vector<WindowListEntry>{FakeWindowList::normalWindow(editor, 5)},
     std::nullopt, 0},
    {"this program in front", 100, std::vector<WindowListEntry>{FakeWindowList::normalWindow(100, 5)}, std::nullopt,
     0},
    {"no window list", editor, std::nullopt, std::nullopt, 0},
    {"only panels and other applications' windows", editor,
     std::vector<WindowListEntry>{{8, editor, 2}, FakeWindowList::normalWindow(other, 1)}, std::nullopt, 2},
};

TEST(FrontmostInsertionTarget, IsTheFrontmostOtherApplicationWithItsFrontmostNormalWindow)
{
    for (const auto& c : targetCases) {
        SCOPED_TRACE(c.name);
        testing::FakeWorkspace workspace;
        // Process 100 is this program, so the row with 100 in front expects no target and no
        // window read.
        workspace.currentProcess = 100;
        workspace.frontmostProcess = c.frontmost;
        FakeWindowList windows;
        windows.windows = c.windows;
        const auto target = FrontmostInsertionTarget::current(workspace, windows);
        // Presence is compared first, then the values only when both sides hold one.
        EXPECT_EQ(target.has_value(), c.target.has_value());
        if (target && c.target) {
            EXPECT_EQ(*target, *c.target);
        }
        // Pins how many entries were read, so a scan that goes on past the target fails.
        EXPECT_EQ(windows.describedCount(), c.describedWindows);
    }
}

} // namespace
} // namespace orvane::pipeline
