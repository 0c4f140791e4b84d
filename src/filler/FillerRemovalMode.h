#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace orvane::filler {

// How occurrences of a filler word are treated.
enum class FillerRemovalMode {
    always,     // removed wherever the word stands on its own
    contextual, // removed only where the contextual judge calls the occurrence a filler
};

// Every mode, in declaration order.
inline constexpr std::array<FillerRemovalMode, 2> allFillerRemovalModes{FillerRemovalMode::always,
                                                                        FillerRemovalMode::contextual};

// The stored form of a mode: "always" or "contextual".
[[nodiscard]] constexpr std::string_view rawValue(FillerRemovalMode mode) noexcept
{
    return mode == FillerRemovalMode::always ? "always" : "contextual";
}

// The mode stored as `raw`; nullopt for any other text (no case folding, no trimming).
[[nodiscard]] constexpr std::optional<FillerRemovalMode> fillerRemovalModeFromRawValue(std::string_view raw) noexcept
{
    for (const FillerRemovalMode mode : allFillerRemovalModes) {
        if (rawValue(mode) == raw) return mode;
    }
    return std::nullopt;
}

} // namespace orvane::filler
