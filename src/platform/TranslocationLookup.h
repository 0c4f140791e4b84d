#pragma once

#include <filesystem>
#include <optional>

namespace orvane::platform {

// The system may run an application downloaded from the internet from a randomised read-only
// copy ("app translocation"); this finds where the copy came from. Any thread.
class TranslocationLookup {
public:
    virtual ~TranslocationLookup() = default;

    // The original location of the translocated bundle at `url`; none when the system does not
    // know one (or does not translocate at all).
    [[nodiscard]] virtual std::optional<std::filesystem::path> originalURL(const std::filesystem::path& url) const = 0;

protected:
    TranslocationLookup() = default;
    TranslocationLookup(const TranslocationLookup&) = default;
    TranslocationLookup& operator=(const TranslocationLookup&) = default;
};

} // namespace orvane::platform
