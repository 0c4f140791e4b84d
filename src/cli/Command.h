#pragma once

#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

namespace orvane::cli {

// Exit codes of every subcommand.
enum ExitCode : int {
    exitSuccess = 0,
    exitFailure = 1,   // the work itself failed
    exitBadInput = 2,  // bad arguments, unreadable input files, invalid UTF-8
};

// Thrown by a subcommand for bad arguments or input: main prints the message and exits 2.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Command {
    std::string_view name;   // e.g. "fillers"
    std::string_view usage;  // one or more lines for --help, each starting with "orvane "
    int (*run)(std::span<const std::string> args);
};

// Every subcommand, in the order --help lists them.
std::span<const Command> commands();

} // namespace orvane::cli
