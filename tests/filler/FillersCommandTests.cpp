// `orvane fillers remove` with the contextual judges: the built-in one, and a language-model
// server on the loopback interface.
#include "platform/posix/PlistUserDefaults.h"
#include "support/LoopbackHttpServer.h"
#include "support/RunOrvane.h"
#include "support/TemporaryDirectory.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace orvane::filler {
namespace {

using Server = testing::LoopbackHttpServer;
using Arguments = std::vector<std::string>;

// Builds the one JSON line the command prints, with both flags false. The text is inserted without
// escaping, so it only suits texts without quotes or backslashes.
std::string resultLine(const std::string& text)
{
    return R"({"text":")" + text + R"(","leadingWhitespaceWasRemoved":false,"trailingWhitespaceWasRemoved":false})" "\n";
}

// The loopback server answers /v1/models with a one-model list, which serves as the probe. Every
// other request gets a chat-completion reply judging occurrence 1 a filler.
class FillersCommand : public ::testing::Test {
protected:
    FillersCommand()
        : server([](const Server::Request& request) -> std::optional<Server::Response> {
              if (request.target == "/v1/models")
                  return Server::Response{200, R"({"object":"list","data":[{"id":"test-model"}]})"};
              const nlohmann::json answer{
                  {"choices", {{{"message", {{"role", "assistant"}, {"content", R"({"judgments":[{"id":1,"isFiller":true}]})"}}}}}}};
              return Server::Response{200, answer.dump()};
          })
    {
    }

    // Runs `orvane fillers remove ARGUMENTS` on `input` with the test's own settings folder.
    testing::RunOutcome removeFillers(const std::string& input, const Arguments& arguments) const
    {
        Arguments command{"fillers", "remove"};
        command.insert(command.end(), arguments.begin(), arguments.end());
        // Pointing XDG_CONFIG_HOME at the temporary folder makes the command read only this test's
        // settings.
        return testing::runOrvane(command, input, {{"XDG_CONFIG_HOME", config.path().string()}});
    }

    // The --judge value for the test's server.
    std::string serverJudge() const { return "server:" + server.baseUrl(); }

    // The user-defaults file the command reads.
    platform::PlistUserDefaults storedDefaults() const
    {
        // This is the settings file inside the temporary config folder.
        return platform::PlistUserDefaults(config.path() / "app.orvane.Orvane" / "defaults.plist");
    }

    // config is declared before server, so the folder exists before the server starts.
    testing::TemporaryDirectory config;
    Server server;
};

const std::string meeting = "えーと、その、明日の会議ですが";

TEST_F(FillersCommand, RemovesTheContextualFillersTheServerConfirms)
{
    // The always pass removes えーと, and the server confirms その as occurrence 1, so both go with
    // their commas.
    const auto outcome = removeFillers(meeting, {"--judge", serverJudge()});
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_EQ(outcome.output, resultLine("明日の会議ですが"));
    // One request is the model probe and the other is the judgement.
    EXPECT_EQ(server.requests().size(), 2u); // the probe and the judgement
}

TEST_F(FillersCommand, JudgesWithTheBuiltInRulesUnlessTheServerIsConfigured)
{
    // The default and an explicit builtin give the same output. The built-in rules drop その before
    // a comma but keep it before 本.
    for (const Arguments& arguments : {Arguments{}, Arguments{"--judge", "builtin"}}) {
        EXPECT_EQ(removeFillers(meeting, arguments).output, resultLine("明日の会議ですが"))
            << ::testing::PrintToString(arguments);
        EXPECT_EQ(removeFillers("えー、その本は", arguments).output, resultLine("その本は"))
            << ::testing::PrintToString(arguments);
    }
    // Neither run contacted the server.
    EXPECT_TRUE(server.requests().empty());

    // The server chosen in the settings (a stored address alone chooses it too) judges by default.
    storedDefaults().set("fillerRemoval.languageModel.endpoint", server.baseUrl());
    // Two new requests are made, and the server's answer removes その even though the built-in rules
    // kept it.
    EXPECT_EQ(removeFillers("その本は", {}).output, resultLine("本は"));
    EXPECT_EQ(server.requests().size(), 2u);
    // An explicit builtin overrides the stored address, so the request count stays at 2.
    storedDefaults().set("fillerRemoval.judge", "builtin");
    EXPECT_EQ(removeFillers("その本は", {}).output, resultLine("その本は"));
    EXPECT_EQ(server.requests().size(), 2u);
}

TEST_F(FillersCommand, KeepsContextualFillersWithoutAJudge)
{
    // Both none and --always-only keep the contextual その and remove only えーと.
    for (const Arguments& arguments : {Arguments{"--judge", "none"}, Arguments{"--always-only"}}) {
        const auto outcome = removeFillers(meeting, arguments);
        EXPECT_EQ(outcome.exitCode, 0) << ::testing::PrintToString(arguments);
        EXPECT_EQ(outcome.output, resultLine("その、明日の会議ですが")) << ::testing::PrintToString(arguments);
    }
    // --always-only wins over a server judge, and no request is sent.
    EXPECT_EQ(removeFillers(meeting, {"--always-only", "--judge", serverJudge()}).output,
              resultLine("その、明日の会議ですが"));
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(FillersCommand, RejectsBadJudgeAndTimeoutArguments)
{
    // Every bad value exits with 2 and prints nothing. The bad values are a server without an
    // address, a non-http scheme, an unknown name, the name builtin in the wrong case, an address
    // without a scheme, a non-integer, a negative number, and 3600001, one above 3600000 ms (one
    // hour).
    for (const Arguments& arguments : std::vector<Arguments>{{"--judge", "server"},
                                                             {"--judge", "server:ftp://127.0.0.1/"},
                                                             {"--judge", "gpt"},
                                                             {"--judge", "Builtin"},
                                                             {"--judge", "server:127.0.0.1:8080"},
                                                             {"--timeout-ms", "1.5"},
                                                             {"--timeout-ms", "-1"},
                                                             {"--timeout-ms", "soon"},
                                                             {"--timeout-ms", "3600001"}}) {
        const auto outcome = removeFillers(meeting, arguments);
        EXPECT_EQ(outcome.exitCode, 2) << ::testing::PrintToString(arguments);
        EXPECT_EQ(outcome.output, "") << ::testing::PrintToString(arguments);
    }
    // No time at all is a valid limit: the answer comes too late (or, rarely, just in time).
    EXPECT_EQ(removeFillers(meeting, {"--judge", serverJudge(), "--timeout-ms", "0"}).exitCode, 0);
}

} // namespace
} // namespace orvane::filler
