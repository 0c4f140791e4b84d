#pragma once

#include <initializer_list>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

namespace orvane::cli {

// Parses "--name value", "--name=value", the given value-less "--flag"s and positional words.
// Every lookup marks what it read; `finish` throws UsageError for anything nobody asked for.
class Arguments {
public:
    // The longest a command records or watches: a day, well within what a Qt timer (int
    // milliseconds, up to about 24 days) can count.
    static constexpr double maximumSeconds = 86'400;

    Arguments(std::span<const std::string> args, std::initializer_list<std::string> flags = {});

    std::optional<std::string> option(const std::string& name);
    std::string requiredOption(const std::string& name);
    std::optional<double> numberOption(const std::string& name);
    // A number of seconds above 0 and at most `maximumSeconds`.
    std::optional<double> secondsOption(const std::string& name);
    bool flag(const std::string& name);
    // The next positional word, if any.
    std::optional<std::string> positional();
    void finish() const;

private:
    struct Item {
        std::string name; // empty for a positional word
        std::optional<std::string> value;
        bool used = false;
    };
    std::vector<Item> items_;
};

} // namespace orvane::cli
