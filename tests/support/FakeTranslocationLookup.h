/*
 * Answers translocation lookups from the map the test fills: a path listed in `originals` yields
 * its entry, and any other path yields no original.
 */
#pragma once

#include "platform/TranslocationLookup.h"

#include <map>

namespace orvane::testing {

// Knows the original locations the test gives it.
class FakeTranslocationLookup final : public platform::TranslocationLookup {
public:
    std::map<std::filesystem::path, std::filesystem::path> originals;

    std::optional<std::filesystem::path> originalURL(const std::filesystem::path& url) const override
    {
        const auto entry = originals.find(url);
        // An unlisted path is not an error, just no answer.
        if (entry == originals.end()) return std::nullopt;
        return entry->second;
    }
};

} // namespace orvane::testing
