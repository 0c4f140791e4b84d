#include "pipeline/FrontmostInsertionTarget.h"

namespace orvane::pipeline {

std::optional<FrontmostInsertionTarget> FrontmostInsertionTarget::current(const platform::Workspace& workspace,
                                                                          const platform::WindowList& windowList)
{
    const auto frontmost = workspace.frontmostApplicationProcessIdentifier();
    // Typing into this program's own windows would type into the dictation's own interface.
    if (!frontmost || *frontmost == workspace.currentProcessIdentifier()) return std::nullopt;
    // Windows the server describes without one of the three values are skipped.
    const auto window = windowList.firstOnScreenWindow([&frontmost](const platform::WindowListEntry& entry) {
        return entry.layer == platform::WindowListEntry::normalWindowLayer &&
               entry.ownerProcessIdentifier == *frontmost && entry.windowNumber;
    });
    if (!window) return std::nullopt;
    return FrontmostInsertionTarget{*frontmost, *window->windowNumber};
}

} // namespace orvane::pipeline
