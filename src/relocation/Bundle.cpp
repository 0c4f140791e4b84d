/*
 * Reads a bundle's Info.plist into a dictionary once, when Bundle::at builds the bundle, and
 * answers the identifier, name and version questions from that copy without going back to the
 * disk. Every reading failure gives an empty dictionary: a missing file, one over the size cap,
 * bytes that do not parse, or a root that is not a dictionary. Callers therefore see absent keys
 * rather than errors. targetBundleName builds the installed file name from the bundle name, or
 * else from the source path.
 */
#include "relocation/Bundle.h"

#include "base/PropertyListCodec.h"
#include "base/Unicode.h"
#include "relocation/Locations.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <iterator>
#include <utility>

namespace orvane::relocation {

namespace {

// Information dictionaries are a few kilobytes; anything far larger is not one.
constexpr std::uintmax_t maximumInfoSize = 16 * 1024 * 1024;

base::PropertyValue::Dictionary readInfoDictionary(const std::filesystem::path& file)
{
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(file, error);
    // The size is checked before any byte is read, so an oversized file is never loaded. file_size
    // also fails when the file is missing.
    if (error || size > maximumInfoSize) return {};
    std::ifstream stream(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    auto value = base::parsePropertyList(bytes);
    if (!value) return {};
    auto* dictionary = value->get<base::PropertyValue::Dictionary>();
    return dictionary != nullptr ? std::move(*dictionary) : base::PropertyValue::Dictionary{};
}

// A whole base-10 integer with an optional sign, as Swift's Int(String) reads it.
std::optional<std::int64_t> parseInteger(std::string_view text)
{
    // from_chars accepts a leading '-' but not '+', so one '+' is stripped first. A bare "+" and
    // "+-5" are rejected, since only one sign is allowed.
    if (text.starts_with('+')) {
        text.remove_prefix(1);
        if (text.empty() || text.front() == '-') return std::nullopt;
    }
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be consumed: "42" gives 42, while "1.2" stops at '.' and " 7" fails at
    // the space, and both give nullopt.
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

} // namespace

std::optional<Bundle> Bundle::at(const std::filesystem::path& url)
{
    std::error_code error;
    if (!std::filesystem::is_directory(url, error)) return std::nullopt;
    return Bundle(url, readInfoDictionary(url / "Contents" / "Info.plist"));
}

Bundle::Bundle(std::filesystem::path url, base::PropertyValue::Dictionary infoDictionary)
    : url_(std::move(url)), info_(std::move(infoDictionary))
{
}

std::optional<std::string> Bundle::infoText(std::string_view key) const
{
    const auto entry = info_.find(key);
    if (entry == info_.end()) return std::nullopt;
    const auto* text = entry->second.get<std::string>();
    return text != nullptr ? std::optional<std::string>(*text) : std::nullopt;
}

std::optional<std::string> Bundle::identifier() const
{
    return infoText("CFBundleIdentifier");
}

std::optional<std::string> Bundle::name() const
{
    return infoText("CFBundleName");
}

bool hasBundleIdentifier(const std::filesystem::path& url, std::string_view identifier)
{
    const auto bundle = Bundle::at(url);
    return bundle && bundle->identifier() == identifier;
}

std::int64_t bundleVersion(const Bundle& bundle)
{
    const auto text = bundle.infoText("CFBundleVersion");
    // An absent, non-text or unparsable version counts as 0. For example "+12" gives 12 and "1.2"
    // gives 0.
    return text ? parseInteger(*text).value_or(0) : 0;
}

std::string targetBundleName(const std::optional<std::string>& bundleName, const std::filesystem::path& source)
{
    std::string name(base::trimmingWhitespaceAndNewlines(bundleName.value_or("")));
    // lastPathComponent ignores trailing slashes, so a source of "/Volumes/Disk/Orvane.app/" still
    // gives the stem "Orvane".
    if (name.empty()) name = std::filesystem::path(lastPathComponent(source)).stem().string();
    // A '/' in the name would otherwise split it into more than one path component.
    std::replace(name.begin(), name.end(), '/', '-');
    std::replace(name.begin(), name.end(), ':', '-');
    return name + ".app";
}

} // namespace orvane::relocation
