#include "desktop/DesktopPeers.h"
#include "support/desktop/DesktopTest.h"
#include "support/JsonLines.h"
#include "support/RunOrvane.h"
#include "support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace orvane::cli {
namespace {

using testing::ExternalTextField;

// A whole dictation of the sample into a focused text field of another program.
class DictateIntoTheDesktop : public testing::DesktopTest {
protected:
    // Runs `orvane dictate` on the sample with `more` arguments; its exit code and event lines.
    [[nodiscard]] std::pair<int, std::vector<nlohmann::json>> dictate(const std::vector<std::string>& more) const
    {
        const std::filesystem::path samples = std::filesystem::path(std::getenv("ORVANE_SOURCE_DIR")) / "resources/samples";
        std::vector<std::string> arguments{"dictate", "--audio", (samples / "tenki.wav").string(), "--results",
                                           (samples / "tenki.json").string(), "--fast", "--insert", "desktop"};
        arguments.insert(arguments.end(), more.begin(), more.end());
        const auto run = testing::runOrvane(arguments, {}, {{"XDG_CONFIG_HOME", config.path().string()}});
        return {run.exitCode, testing::jsonLines(run.output)};
    }

    static bool hasEvent(const std::vector<nlohmann::json>& events, const nlohmann::json& wanted)
    {
        return std::find(events.begin(), events.end(), wanted) != events.end();
    }

    testing::TemporaryDirectory config;
    ExternalTextField field{ExternalTextField::Toolkit::qt, display, folder.path()};
};

TEST_F(DictateIntoTheDesktop, ABatchDictationLeavesTheTextInTheFieldAndThePreviousClipboardBack)
{
    const auto ready = folder.path() / "owner-ready";
    const testing::ChildProcess owner({ORVANE_TEST_CLIPBOARD_OWNER, "前のコピー", "<b>前</b>", ready.string()});
    ASSERT_TRUE(waitUntil([&] { return std::filesystem::exists(ready); }));

    const auto [code, events] = dictate({"--timing", "batch"});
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
    const auto [code, events] = dictate({"--timing", "streaming"});
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(hasEvent(events, {{"event", "insert"}, {"method", "unicode-keyboard-events"}, {"text", "今日は、"}}));
    EXPECT_TRUE(waitUntil([&] { return field.text() == "今日は、いい天気ですね。"; })) << field.text();
}

} // namespace
} // namespace orvane::cli
