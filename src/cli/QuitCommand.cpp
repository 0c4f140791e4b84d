// orvane quit: ends the running desktop application.
#include "cli/Arguments.h"
#include "cli/Command.h"
#include "platform/qt/InstanceChannel.h"

#include <QCoreApplication>

#include <iostream>

namespace orvane::cli {

namespace {

int run(std::span<const std::string> args)
{
    // The command takes no arguments; finish() handles any that were given.
    Arguments(args).finish();
    int argc = 1;
    char name[] = "orvane";
    char* argv[] = {name, nullptr};
    // The Qt application exists for the whole send.
    const QCoreApplication application(argc, argv);
    // A request that cannot be delivered is reported as "not running", with exit code 1.
    if (!platform::InstanceChannel::send(platform::InstanceChannel::defaultFolder(), platform::InstanceRequest::quit)) {
        std::cerr << "orvane quit: Orvane is not running\n";
        return exitFailure;
    }
    return exitSuccess;
}

} // namespace

extern const Command quitCommand{
    "quit",
    "orvane quit                   ends the running desktop application",
    run,
};

} // namespace orvane::cli
