#include "cli/Command.h"

#include <array>

namespace orvane::cli {

// Each subcommand's own file defines its Command.
extern const Command shortcutCommand;

std::span<const Command> commands()
{
    static const std::array all{
        shortcutCommand,
    };
    return all;
}

} // namespace orvane::cli
