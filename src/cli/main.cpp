/*
 * Entry point of the program. With no arguments it starts the desktop application; `--version` and
 * `--help`/`-h` print and exit with success. Any other first argument picks a subcommand by exact
 * name and turns its exceptions into exit codes.
 */
#include "cli/Command.h"
#include "cli/DesktopApplication.h"

#include <exception>
#include <iostream>
#include <string>
#include <vector>

namespace {

void printUsage(std::ostream& out)
{
    out << "Orvane " ORVANE_VERSION " - push-to-talk dictation for Japanese\n\n"
        << "usage:\n"
        << "  orvane                 start the desktop application\n"
        << "  orvane --version       print the version\n"
        << "  orvane --help          print this help\n";
    // A command's usage may span several lines. Each line is printed indented by two spaces:
    // "a\nb" gives "  a" and "  b", and a trailing newline adds no blank line because the loop
    // stops on the empty rest.
    for (const auto& command : orvane::cli::commands()) {
        std::string_view usage = command.usage;
        while (!usage.empty()) {
            const auto end = usage.find('\n');
            out << "  " << usage.substr(0, end) << '\n';
            usage = end == std::string_view::npos ? std::string_view{} : usage.substr(end + 1);
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    // argc and argv go to the desktop application unchanged.
    if (args.empty()) return orvane::cli::runDesktopApplication(argc, argv);
    if (args[0] == "--version") {
        std::cout << "orvane " ORVANE_VERSION "\n";
        return orvane::cli::exitSuccess;
    }
    if (args[0] == "--help" || args[0] == "-h") {
        printUsage(std::cout);
        return orvane::cli::exitSuccess;
    }
    for (const auto& command : orvane::cli::commands()) {
        if (command.name != args[0]) continue;
        try {
            // The command gets the arguments after its own name. UsageError is checked first so
            // that it exits with exitBadInput rather than exitFailure.
            return command.run(std::span(args).subspan(1));
        } catch (const orvane::cli::UsageError& e) {
            std::cerr << "orvane " << args[0] << ": " << e.what() << '\n';
            return orvane::cli::exitBadInput;
        } catch (const std::exception& e) {
            std::cerr << "orvane " << args[0] << ": " << e.what() << '\n';
            return orvane::cli::exitFailure;
        }
    }
    // No command matched the first argument, so the usage goes to stderr along with the error.
    std::cerr << "orvane: unknown command \"" << args[0] << "\"\n";
    printUsage(std::cerr);
    return orvane::cli::exitBadInput;
}
