#include "pipeline/FrontmostInsertionTarget.h"

namespace orvane::pipeline {

std::optional<FrontmostInsertionTarget> FrontmostInsertionTarget::current(const platform::Workspace& workspace,
                                                                          const platform::WindowList& windowList)
{
    const auto frontmost = workspace.frontmostApplicationProcessIdentifier();
    // Typing into this program's own windows would type into the dictation's own interface.
    if (!frontmost || *frontmost == workspace.currentProcessIdentifier()) return std::nullopt;
    const auto windows = windowList.onScreenWindows();
    if (!windows) return std::nullopt;
    for (const auto& window : *windows) {
        // Windows the server describes without one of the three values are skipped.
        if (window.layer == platform::WindowListEntry::normalWindowLayer &&
            window.ownerProcessIdentifier == *frontmost && window.windowNumber)
            return FrontmostInsertionTarget{*frontmost, *window.windowNumber};
    }
    return std::nullopt;
}

} // namespace orvane::pipeline
