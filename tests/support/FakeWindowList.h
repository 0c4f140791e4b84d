#pragma once

#include "platform/WindowList.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace orvane::testing {

// The window server's list as the test sets it, frontmost first; counts the windows it describes.
class FakeWindowList final : public platform::WindowList {
public:
    // nullopt: the server gives no list.
    std::optional<std::vector<platform::WindowListEntry>> windows = std::vector<platform::WindowListEntry>{};

    [[nodiscard]] std::optional<std::vector<platform::WindowListEntry>> onScreenWindows() const override
    {
        if (windows) describedCount_ += windows->size();
        return windows;
    }

    [[nodiscard]] std::optional<platform::WindowListEntry> firstOnScreenWindow(
        const std::function<bool(const platform::WindowListEntry&)>& matches) const override
    {
        if (!windows) return std::nullopt;
        for (const auto& window : *windows) {
            ++describedCount_;
            if (matches(window)) return window;
        }
        return std::nullopt;
    }

    // A normal window of `owner`, numbered `number`.
    static platform::WindowListEntry normalWindow(platform::ProcessIdentifier owner, std::int64_t number)
    {
        return {platform::WindowListEntry::normalWindowLayer, owner, number};
    }

    // How many windows the queries described so far, each of which a real server is asked about.
    [[nodiscard]] std::size_t describedCount() const noexcept { return describedCount_; }

private:
    mutable std::size_t describedCount_ = 0;
};

} // namespace orvane::testing
