#include "cli/Command.h"

#include <array>

namespace orvane::cli {

// Each defined in its <Name>Command.cpp.
extern const Command dictateCommand;
extern const Command fillersCommand;
extern const Command hotkeyCommand;
extern const Command insertCommand;
extern const Command quitCommand;
extern const Command screenshotCommand;
extern const Command shortcutCommand;

std::span<const Command> commands()
{
    static const std::array all{
        dictateCommand,
        fillersCommand,
        hotkeyCommand,
        insertCommand,
        quitCommand,
        screenshotCommand,
        shortcutCommand,
    };
    return all;
}

} // namespace orvane::cli
