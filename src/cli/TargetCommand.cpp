// orvane target: where a dictation would type now, for users and checks.
#include "cli/Arguments.h"
#include "cli/Command.h"
#include "pipeline/FrontmostInsertionTarget.h"
#include "platform/x11/X11WindowList.h"
#include "platform/x11/X11Workspace.h"

#include <nlohmann/json.hpp>

#include <iostream>

namespace orvane::cli {

namespace {

int run(std::span<const std::string> args)
{
    Arguments(args).finish();
    const platform::X11Workspace workspace;
    const platform::X11WindowList windowList;
    // Starts as JSON null, so with no target the command prints "null" and still succeeds.
    nlohmann::json printed = nullptr;
    // The X11 workspace and window list are asked directly; only when a target is found is the
    // object with its process and window filled in.
    if (const auto target = pipeline::FrontmostInsertionTarget::current(workspace, windowList)) {
        printed = {{"processIdentifier", target->processIdentifier}, {"windowNumber", target->windowNumber}};
    }
    std::cout << printed.dump() << '\n';
    return exitSuccess;
}

} // namespace

// Registered as "target"; the command takes no options, so Arguments::finish is its only argument
// handling.
extern const Command targetCommand{
    "target",
    "orvane target\n"
    "                              prints where a dictation would type now: {\"processIdentifier\",\"windowNumber\"},\n"
    "                              or null (no window in front, or one of this program's own)",
    run,
};

} // namespace orvane::cli
