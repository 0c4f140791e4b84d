#pragma once

#include "platform/RunningApplication.h"
#include "platform/WindowList.h"
#include "platform/Workspace.h"

#include <cstdint>
#include <optional>

namespace orvane::pipeline {

// Where typed text goes: the frontmost application and its frontmost normal window. A dictation
// records it at its start; a later answer that differs means the user moved on.
struct FrontmostInsertionTarget {
    platform::ProcessIdentifier processIdentifier = 0;
    // The window server's number of that application's frontmost normal window.
    std::int64_t windowNumber = 0;

    // The target now: the frontmost application unless it is this program, with the first window
    // of the on-screen list (front to back) that lies on the normal layer and belongs to it (the
    // list is read up to that window only). nullopt when no application is in front, this program is, the window server gives no list,
    // or the application has no such window. Main thread.
    [[nodiscard]] static std::optional<FrontmostInsertionTarget> current(const platform::Workspace& workspace,
                                                                        const platform::WindowList& windowList);

    friend bool operator==(const FrontmostInsertionTarget&, const FrontmostInsertionTarget&) = default;
};

} // namespace orvane::pipeline
