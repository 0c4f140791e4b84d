/*
 * Collects the subcommands defined in other files into one function-local static array. The array
 * is built on the first call, and its order is the one --help lists. Adding a subcommand means
 * declaring it here and listing it in the array.
 */
#include "cli/Command.h"

#include <array>

namespace orvane::cli {

// Each defined in its <Name>Command.cpp.
extern const Command devicesCommand;
extern const Command dictateCommand;
extern const Command fillersCommand;
extern const Command hotkeyCommand;
extern const Command insertCommand;
extern const Command quitCommand;
extern const Command recordCommand;
extern const Command screenshotCommand;
extern const Command shortcutCommand;
extern const Command targetCommand;

std::span<const Command> commands()
{
    static const std::array all{
        devicesCommand,
        dictateCommand,
        fillersCommand,
        hotkeyCommand,
        insertCommand,
        quitCommand,
        recordCommand,
        screenshotCommand,
        shortcutCommand,
        targetCommand,
    };
    return all;
}

} // namespace orvane::cli
