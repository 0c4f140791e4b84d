#pragma once

#include "support/ChildProcess.h"

#include <string>
#include <vector>

namespace orvane::testing {

// How a run of the program ended and what it printed.
struct RunOutcome {
    // -1 when it ended by a signal or was killed at the time limit.
    int exitCode = -1;
    std::string output;
    std::string errors;
};

// Whether the program's standard input ends after the text it was given, or stays open until the
// program ends, as a terminal's does while nobody types.
enum class InputEnd { afterText, withProgram };

// The path of the program as built (the `orvane` target). A binary that links
// orvane_test_run_orvane has it built first.
[[nodiscard]] std::string orvaneExecutable();

// Runs the program with `arguments` (no shell between), `input` on its standard input and
// `environment` over this process's own, to its end; a run still going after a minute is killed.
RunOutcome runOrvane(const std::vector<std::string>& arguments, const std::string& input = {},
                     const EnvironmentVariables& environment = {}, InputEnd inputEnd = InputEnd::afterText);

// The same for a whole command line, the program first: the program run through another one (a
// shell that redirects its input, another user's account).
RunOutcome runCommand(const std::vector<std::string>& command, const std::string& input = {},
                      const EnvironmentVariables& environment = {}, InputEnd inputEnd = InputEnd::afterText);

} // namespace orvane::testing
