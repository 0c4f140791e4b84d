#pragma once

#include "base/PropertyValue.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace orvane::relocation {

// An application bundle on disk and its information dictionary (Contents/Info.plist).
class Bundle {
public:
    // The bundle at `url`: none when no folder is there. A folder without a readable
    // information dictionary is a bundle with an empty one (and so without an identifier).
    [[nodiscard]] static std::optional<Bundle> at(const std::filesystem::path& url);

    Bundle(std::filesystem::path url, base::PropertyValue::Dictionary infoDictionary);

    [[nodiscard]] const std::filesystem::path& url() const noexcept { return url_; }
    [[nodiscard]] const base::PropertyValue::Dictionary& infoDictionary() const noexcept { return info_; }

    // The information value under `key` when it is text.
    [[nodiscard]] std::optional<std::string> infoText(std::string_view key) const;
    // "CFBundleIdentifier" when it is text (possibly empty).
    [[nodiscard]] std::optional<std::string> identifier() const;
    // "CFBundleName" when it is text.
    [[nodiscard]] std::optional<std::string> name() const;

private:
    std::filesystem::path url_;
    base::PropertyValue::Dictionary info_;
};

// True when a bundle is at `url` and its identifier is `identifier`.
[[nodiscard]] bool hasBundleIdentifier(const std::filesystem::path& url, std::string_view identifier);

// The bundle's "CFBundleVersion" as a signed integer when it is text that is entirely a base-10
// integer with an optional "+" or "-" in front; 0 for anything else (absent, not text, empty, out
// of range, or a dotted version such as "1.2").
[[nodiscard]] std::int64_t bundleVersion(const Bundle& bundle);

// The file name of the installed copy: `bundleName` trimmed of white space and line breaks, or
// when that is empty (or absent) the source's file name without its extension; every "/" and ":"
// replaced with "-"; ".app" appended (always).
[[nodiscard]] std::string targetBundleName(const std::optional<std::string>& bundleName,
                                           const std::filesystem::path& source);

} // namespace orvane::relocation
