#include "cli/Command.h"

#include <array>

namespace orvane::cli {

// Each defined in its <Name>Command.cpp.
extern const Command fillersCommand;

std::span<const Command> commands()
{
    static const std::array all{
        fillersCommand,
    };
    return all;
}

} // namespace orvane::cli
