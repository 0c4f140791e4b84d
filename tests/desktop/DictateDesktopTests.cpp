#include "desktop/DesktopPeers.h"
#include "support/ScopedEnvironment.h"
#include "support/TemporaryDirectory.h"
#include "x11/DesktopTest.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>

namespace orvane::cli {
namespace {

using testing::ExternalTextField;

// A whole dictation of the sample into a focused text field of another program.
class DictateIntoTheDesktop : public testing::DesktopTest {
protected:
    // Runs `orvane dictate` on the sample with `more` arguments; its exit code and event lines.
    std::pair<int, std::vector<nlohmann::json>> dictate(const std::string& more)
    {
        const std::filesystem::path samples = std::filesystem::path(std::getenv("ORVANE_SOURCE_DIR")) / "resources/samples";
        const std::string command = std::string(ORVANE_EXECUTABLE) + " dictate --audio '" + (samples / "tenki.wav").string() +
                                    "' --results '" + (samples / "tenki.json").string() + "' --fast --insert desktop " +
                                    more + " 2>/dev/null";
        FILE* pipe = ::popen(command.c_str(), "r");
        std::string output;
        char buffer[4096];
        while (const auto count = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, count);
        const int status = ::pclose(pipe);
        std::vector<nlohmann::json> events;
        std::istringstream lines(output);
        for (std::string line; std::getline(lines, line);) events.push_back(nlohmann::json::parse(line));
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, events};
    }

    static bool hasEvent(const std::vector<nlohmann::json>& events, const nlohmann::json& wanted)
    {
        return std::find(events.begin(), events.end(), wanted) != events.end();
    }

    testing::TemporaryDirectory config;
    testing::ScopedEnvironment configHome{"XDG_CONFIG_HOME", config.path().string()};
    ExternalTextField field{ExternalTextField::Toolkit::qt, display, folder.path()};
};

TEST_F(DictateIntoTheDesktop, ABatchDictationLeavesTheTextInTheFieldAndThePreviousClipboardBack)
{
    const auto ready = folder.path() / "owner-ready";
    const testing::ChildProcess owner({ORVANE_TEST_CLIPBOARD_OWNER, "前のコピー", "<b>前</b>", ready.string()});
    ASSERT_TRUE(waitUntil([&] { return std::filesystem::exists(ready); }));

    const auto [code, events] = dictate("--timing batch");
    EXPECT_EQ(code, 0);
    const std::string text = "今日は、いい天気ですね。";
    EXPECT_TRUE(hasEvent(events, {{"event", "insert"}, {"method", "clipboard-command-v"}, {"text", text}}));
    EXPECT_EQ(events.back(), (nlohmann::json{{"event", "done"}}));
    EXPECT_TRUE(waitUntil([&] { return field.text() == text; })) << field.text();
    EXPECT_EQ(testing::clipboardContents("UTF8_STRING"), "前のコピー");
    EXPECT_EQ(testing::clipboardContents("text/html"), "<b>前</b>");
}

TEST_F(DictateIntoTheDesktop, AStreamingDictationTypesEachPieceIntoTheField)
{
    const auto [code, events] = dictate("--timing streaming");
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(hasEvent(events, {{"event", "insert"}, {"method", "unicode-keyboard-events"}, {"text", "今日は、"}}));
    EXPECT_TRUE(waitUntil([&] { return field.text() == "今日は、いい天気ですね。"; })) << field.text();
}

} // namespace
} // namespace orvane::cli
