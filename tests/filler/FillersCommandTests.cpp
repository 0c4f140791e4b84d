// `orvane fillers remove` with the contextual judge, against a language-model server on the
// loopback interface.
#include "support/LoopbackHttpServer.h"
#include "support/ScopedEnvironment.h"
#include "support/TemporaryDirectory.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <sys/wait.h>

namespace orvane::filler {
namespace {

using Server = testing::LoopbackHttpServer;

struct Outcome {
    int exitCode;
    std::string output;
};

// Runs `printf '%s' INPUT | orvane fillers remove ARGUMENTS` (shell words written by the test).
Outcome removeFillers(const std::string& input, const std::string& arguments)
{
    const std::string command = "printf '%s' '" + input + "' | " + ORVANE_EXECUTABLE + " fillers remove " +
                                arguments + " 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return {-1, {}};
    std::string output;
    char buffer[256];
    while (const auto read = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, read);
    const int status = pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

std::string resultLine(const std::string& text)
{
    return R"({"text":")" + text + R"(","leadingWhitespaceWasRemoved":false,"trailingWhitespaceWasRemoved":false})" "\n";
}

class FillersCommand : public ::testing::Test {
protected:
    FillersCommand()
        : server([](const Server::Request& request) -> std::optional<Server::Response> {
              if (request.target == "/v1/models") return Server::Response{200, R"({"object":"list","data":[]})"};
              const nlohmann::json answer{
                  {"choices", {{{"message", {{"role", "assistant"}, {"content", R"({"judgments":[{"id":1,"isFiller":true}]})"}}}}}}};
              return Server::Response{200, answer.dump()};
          })
    {
    }

    std::string judgeServer() const { return "--judge server:" + server.baseUrl(); }

    testing::TemporaryDirectory config;
    testing::ScopedEnvironment configHome{"XDG_CONFIG_HOME", config.path().string()};
    Server server;
};

const std::string meeting = "えーと、その、明日の会議ですが";

TEST_F(FillersCommand, RemovesTheContextualFillersTheServerConfirms)
{
    const auto outcome = removeFillers(meeting, judgeServer());
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_EQ(outcome.output, resultLine("明日の会議ですが"));
    EXPECT_EQ(server.requests().size(), 2u); // the probe and the judgement
}

TEST_F(FillersCommand, KeepsContextualFillersWithoutAJudge)
{
    for (const char* arguments : {"", "--judge none", "--always-only"}) {
        const auto outcome = removeFillers(meeting, arguments);
        EXPECT_EQ(outcome.exitCode, 0) << arguments;
        EXPECT_EQ(outcome.output, resultLine("その、明日の会議ですが")) << arguments;
    }
    EXPECT_EQ(removeFillers(meeting, "--always-only " + judgeServer()).output, resultLine("その、明日の会議ですが"));
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(FillersCommand, RejectsBadJudgeAndTimeoutArguments)
{
    for (const std::string arguments : {"--judge server", "--judge server:ftp://127.0.0.1/", "--judge gpt",
                                        "--judge server:127.0.0.1:8080", "--timeout-ms 1.5", "--timeout-ms -1",
                                        "--timeout-ms soon", "--timeout-ms 3600001"}) {
        const auto outcome = removeFillers(meeting, arguments);
        EXPECT_EQ(outcome.exitCode, 2) << arguments;
        EXPECT_EQ(outcome.output, "") << arguments;
    }
    // No time at all is a valid limit: the answer comes too late (or, rarely, just in time).
    EXPECT_EQ(removeFillers(meeting, judgeServer() + " --timeout-ms 0").exitCode, 0);
}

} // namespace
} // namespace orvane::filler
