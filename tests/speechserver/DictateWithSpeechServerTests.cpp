#include "speechserver/ReplayingSpeechServer.h"
#include "support/ScopedEnvironment.h"
#include "support/TemporaryDirectory.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace orvane::cli {
namespace {

using orvane::testing::ReplayingSpeechServer;
using ::testing::Contains;

struct Outcome {
    int exitCode;
    std::vector<nlohmann::json> events;
};

// `orvane dictate` of the sample recording without recorded results: the speech server of the
// settings recognises it.
class DictateWithSpeechServer : public ::testing::Test {
protected:
    static std::filesystem::path sourceDirectory() { return std::getenv("ORVANE_SOURCE_DIR"); }

    static Outcome dictate(const std::string& more = "")
    {
        const std::string command = std::string(ORVANE_EXECUTABLE) + " dictate --audio '" +
                                    (sourceDirectory() / "resources/samples/tenki.wav").string() + "' --fast " + more +
                                    " 2>/dev/null";
        FILE* pipe = popen(command.c_str(), "r");
        if (!pipe) return {-1, {}};
        std::string output;
        char buffer[4096];
        while (const auto read = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, read);
        const int status = pclose(pipe);
        Outcome outcome{WIFEXITED(status) ? WEXITSTATUS(status) : -1, {}};
        std::istringstream lines(output);
        for (std::string line; std::getline(lines, line);) outcome.events.push_back(nlohmann::json::parse(line));
        return outcome;
    }

    void storeEndpoint(const std::string& address, const std::string& more = "")
    {
        std::filesystem::create_directories(config / "app.orvane.Orvane");
        std::ofstream(config / "app.orvane.Orvane" / "defaults.plist")
            << R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict><key>speech.server.endpoint</key><string>)"
            << address << "</string>" << more << "</dict></plist>\n";
    }

    orvane::testing::TemporaryDirectory config;
    orvane::testing::ScopedEnvironment configHome{"XDG_CONFIG_HOME", config.path().string()};
    orvane::testing::ScopedEnvironment english{"LC_ALL", "C"};
};

nlohmann::json event(const std::string& name, const std::string& text)
{
    return {{"event", name}, {"text", text}};
}
nlohmann::json insertion(const std::string& method, const std::string& text)
{
    return {{"event", "insert"}, {"method", method}, {"text", text}};
}

TEST_F(DictateWithSpeechServer, PastesTheCleanedTranscriptOfTheServer)
{
    ReplayingSpeechServer server(
        ReplayingSpeechServer::Script::load(sourceDirectory() / "tests/speechserver/tenki-conversation.json"));
    storeEndpoint(server.address());
    const auto outcome = dictate("--timing batch");
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_THAT(outcome.events, Contains(event("history", "今日はいい天気ですね")));
    EXPECT_THAT(outcome.events, Contains(insertion("clipboard-command-v", "今日はいい天気ですね")));
    EXPECT_EQ(outcome.events.back(), (nlohmann::json{{"event", "done"}}));
}

TEST_F(DictateWithSpeechServer, TypesThePiecesTheServerFinalizesInStreamingTiming)
{
    ReplayingSpeechServer server(
        ReplayingSpeechServer::Script::load(sourceDirectory() / "tests/speechserver/tenki-conversation.json"));
    storeEndpoint(server.address());
    const auto outcome = dictate("--timing streaming");
    EXPECT_EQ(outcome.exitCode, 0);
    std::vector<nlohmann::json> typed;
    for (const auto& e : outcome.events)
        if (e["event"] == "insert") typed.push_back(e);
    EXPECT_EQ(typed, (std::vector<nlohmann::json>{insertion("unicode-keyboard-events", "今日は"),
                                                  insertion("unicode-keyboard-events", "いい天気ですね")}));
}

TEST_F(DictateWithSpeechServer, ReportsUnsupportedWithoutAServer)
{
    std::string gone;
    {
        ReplayingSpeechServer server({});
        gone = server.address();
    }
    for (const std::string& address : {gone, std::string()}) {
        storeEndpoint(address);
        const auto outcome = dictate();
        EXPECT_EQ(outcome.exitCode, 1) << address;
        EXPECT_THAT(outcome.events, Contains(nlohmann::json{{"event", "overlay"},
                                                            {"mode", "failure"},
                                                            {"text", "Japanese speech recognition isn't available on this computer."},
                                                            {"level", 0.0}}))
            << address;
    }
}

} // namespace
} // namespace orvane::cli
