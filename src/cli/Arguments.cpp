/*
 * Splits the words into named and positional items once, in the constructor. Each lookup then
 * scans all items by name and marks what it read, so a repeated option is marked every time and
 * its last value wins. finish reports the first item that no lookup marked.
 */
#include "cli/Arguments.h"

#include "cli/Command.h"

#include <charconv>
#include <cmath>
#include <string>

namespace orvane::cli {

Arguments::Arguments(std::span<const std::string> args, std::initializer_list<std::string> flags)
{
    const std::set<std::string> flagNames(flags);
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // A word that does not start with "--" is positional, and so is a bare "--", which is too
        // short.
        if (arg.size() <= 2 || !arg.starts_with("--")) {
            items_.push_back({"", arg});
            continue;
        }
        const auto equals = arg.find('=');
        if (equals != std::string::npos) {
            // Only the first '=' splits: "--out=a=b" gives out the value "a=b".
            items_.push_back({arg.substr(2, equals - 2), arg.substr(equals + 1)});
            continue;
        }
        Item item{arg.substr(2), std::nullopt};
        // A name not declared as a flag takes the next word as its value, even one that starts
        // with "--". As the last word it has no value, and option reports that.
        if (!flagNames.contains(item.name) && i + 1 < args.size()) item.value = args[++i];
        items_.push_back(std::move(item));
    }
}

std::optional<std::string> Arguments::option(const std::string& name)
{
    std::optional<std::string> found;
    for (auto& item : items_) {
        if (item.name != name) continue;
        if (!item.value) throw UsageError("--" + name + " needs a value");
        item.used = true;
        found = item.value;
    }
    return found;
}

std::string Arguments::requiredOption(const std::string& name)
{
    auto value = option(name);
    if (!value) throw UsageError("--" + name + " is required");
    return *value;
}

std::optional<double> Arguments::numberOption(const std::string& name)
{
    auto text = option(name);
    if (!text) return std::nullopt;
    double value = 0;
    const char* end = text->data() + text->size();
    // The whole text must be consumed, so "1.5s" fails at the 's'. "inf" and "nan" parse but fail
    // the finiteness test.
    auto [ptr, ec] = std::from_chars(text->data(), end, value);
    if (ec != std::errc() || ptr != end || !std::isfinite(value))
        throw UsageError("--" + name + " needs a number, not \"" + *text + "\"");
    return value;
}

std::optional<double> Arguments::secondsOption(const std::string& name)
{
    const auto seconds = numberOption(name);
    // 0 fails, while 0.5 and 86400 pass.
    if (seconds && !(*seconds > 0 && *seconds <= maximumSeconds))
        throw UsageError("--" + name + " must be above 0 and at most " + std::to_string(static_cast<int>(maximumSeconds)));
    return seconds;
}

bool Arguments::flag(const std::string& name)
{
    bool found = false;
    for (auto& item : items_) {
        if (item.name != name) continue;
        if (item.value) throw UsageError("--" + name + " takes no value");
        item.used = found = true;
    }
    return found;
}

std::optional<std::string> Arguments::positional()
{
    for (auto& item : items_) {
        if (item.name.empty() && !item.used) {
            item.used = true;
            return item.value;
        }
    }
    return std::nullopt;
}

void Arguments::finish() const
{
    // Items are checked in command-line order, so the first unread one is reported. A positional
    // item always has a value from the constructor.
    for (const auto& item : items_) {
        if (item.used) continue;
        if (item.name.empty()) throw UsageError("unexpected argument \"" + *item.value + "\"");
        throw UsageError("unknown option --" + item.name);
    }
}

} // namespace orvane::cli
