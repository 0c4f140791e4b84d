#include "support/ScopedEnvironment.h"
#include "support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>

namespace orvane::hotkey {
namespace {

struct Outcome {
    int exitCode;
    std::string output;
};

// Runs `orvane shortcut ARGUMENTS` (shell words written by the test) and collects its stdout.
Outcome orvaneShortcut(const std::string& arguments)
{
    const std::string command = std::string(ORVANE_EXECUTABLE) + " shortcut " + arguments + " 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return {-1, {}};
    std::string output;
    char buffer[256];
    while (const auto read = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, read);
    const int status = pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

class ShortcutCommand : public ::testing::Test {
protected:
    orvane::testing::TemporaryDirectory config;
    orvane::testing::ScopedEnvironment configHome{"XDG_CONFIG_HOME", config.path().string()};
};

TEST_F(ShortcutCommand, ShowsTheDefaultUntilOneIsSet)
{
    const auto shown = orvaneShortcut("show");
    EXPECT_EQ(shown.exitCode, 0);
    EXPECT_EQ(shown.output, "Right Option\n{\"keyCode\":61,\"modifiersRawValue\":0,\"isModifierOnly\":true}\n");

    const auto set = orvaneShortcut(R"(set '{"keyCode":49,"modifiersRawValue":524288,"isModifierOnly":false}')");
    EXPECT_EQ(set.exitCode, 0);
    EXPECT_EQ(set.output, "");
    EXPECT_EQ(orvaneShortcut("show").output,
              "⌥Space\n{\"keyCode\":49,\"modifiersRawValue\":524288,\"isModifierOnly\":false}\n");
    // The application reads it from the user-defaults file.
    std::ifstream file(config / "app.orvane.Orvane" / "defaults.plist");
    std::stringstream contents;
    contents << file.rdbuf();
    EXPECT_NE(contents.str().find("<key>input.shortcut</key>"), std::string::npos);
}

TEST_F(ShortcutCommand, RejectsWhatDoesNotDecodeAndKeepsTheStoredShortcut)
{
    ASSERT_EQ(orvaneShortcut(R"(set '{"keyCode":0,"modifiersRawValue":1179648,"isModifierOnly":false}')").exitCode, 0);
    for (const char* arguments : {R"(set '{"keyCode":70000,"modifiersRawValue":0,"isModifierOnly":false}')",
                                  R"(set '{"keyCode":49,"modifiersRawValue":0}')",
                                  "set 'not json'",
                                  "set",
                                  "set '{}' extra",
                                  "show --verbose",
                                  "toggle",
                                  ""}) {
        EXPECT_EQ(orvaneShortcut(arguments).exitCode, 2) << arguments;
    }
    const auto shown = orvaneShortcut("show").output;
    EXPECT_EQ(shown.substr(0, shown.find('\n')), "⇧⌘A");
}

} // namespace
} // namespace orvane::hotkey
