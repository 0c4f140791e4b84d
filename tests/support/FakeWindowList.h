#pragma once

#include "platform/WindowList.h"

#include <optional>
#include <vector>

namespace orvane::testing {

// The window server's list as the test sets it, frontmost first; counts the queries.
class FakeWindowList final : public platform::WindowList {
public:
    // nullopt: the server gives no list.
    std::optional<std::vector<platform::WindowListEntry>> windows = std::vector<platform::WindowListEntry>{};

    [[nodiscard]] std::optional<std::vector<platform::WindowListEntry>> onScreenWindows() const override
    {
        ++queryCount_;
        return windows;
    }

    // A normal window of `owner`, numbered `number`.
    static platform::WindowListEntry normalWindow(platform::ProcessIdentifier owner, std::int64_t number)
    {
        return {platform::WindowListEntry::normalWindowLayer, owner, number};
    }

    [[nodiscard]] int queryCount() const noexcept { return queryCount_; }

private:
    mutable int queryCount_ = 0;
};

} // namespace orvane::testing
