/*
 * Reads all of the standard input through the POSIX helper, turning a read failure or invalid
 * UTF-8 into UsageError.
 */
#include "cli/StandardInput.h"

#include "base/Unicode.h"
#include "cli/Command.h"
#include "platform/posix/PosixFiles.h"

#include <unistd.h>

namespace orvane::cli {

std::string readStandardInputText()
{
    std::string input;
    if (const auto error = platform::posix::readAll(STDIN_FILENO, input))
        throw UsageError("cannot read the input: " + error.message());
    if (!base::isValidUtf8(input)) throw UsageError("the input is not valid UTF-8");
    return input;
}

} // namespace orvane::cli
