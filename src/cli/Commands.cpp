#include "cli/Command.h"

#include <array>

namespace orvane::cli {

std::span<const Command> commands()
{
    static const std::array<Command, 0> all{};
    return all;
}

} // namespace orvane::cli
