/*
 * Maps each PasteKey to its settings name and back through one shared table.
 */
#include "platform/PasteKey.h"

#include <array>
#include <utility>

namespace orvane::platform {

namespace {

// Each key and each name appears once, so the linear search finds at most one match.
constexpr std::array<std::pair<PasteKey, std::string_view>, 4> rawValues{{
    {PasteKey::controlV, "control-v"},
    {PasteKey::controlShiftV, "control-shift-v"},
    {PasteKey::shiftInsert, "shift-insert"},
    {PasteKey::type, "type"},
}};

} // namespace

std::string_view pasteKeyRawValue(PasteKey key) noexcept
{
    for (const auto& [candidate, rawValue] : rawValues)
        if (candidate == key) return rawValue;
    return {};
}

std::optional<PasteKey> pasteKeyFromRawValue(std::string_view rawValue) noexcept
{
    for (const auto& [key, candidate] : rawValues)
        if (candidate == rawValue) return key;
    // Matching is exact and case-sensitive: "Type" gives nullopt.
    return std::nullopt;
}

} // namespace orvane::platform
