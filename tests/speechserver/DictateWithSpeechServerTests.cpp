#include "speechserver/ReplayingSpeechServer.h"
#include "support/DictationOutput.h"
#include "support/JsonLines.h"
#include "support/RunOrvane.h"
#include "support/TemporaryDirectory.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace orvane::cli {
namespace {

using orvane::testing::ReplayingSpeechServer;
using ::testing::Contains;
using ::testing::ElementsAre;

struct Outcome {
    int exitCode;
    std::vector<nlohmann::json> events;
};

// `orvane dictate` of the sample recording without recorded results: the speech server of the
// settings recognises it.
class DictateWithSpeechServer : public ::testing::Test {
protected:
    static std::filesystem::path sourceDirectory() { return std::getenv("ORVANE_SOURCE_DIR"); }

    // Runs `orvane dictate` on the sample with `more` arguments and the test's own settings folder.
    Outcome dictate(const std::vector<std::string>& more = {}) const
    {
        std::vector<std::string> arguments{"dictate", "--audio", (sourceDirectory() / "resources/samples/tenki.wav").string()};
        arguments.insert(arguments.end(), more.begin(), more.end());
        const auto run =
            orvane::testing::runOrvane(arguments, {}, {{"XDG_CONFIG_HOME", config.path().string()}, {"LC_ALL", "C"}});
        return {run.exitCode, orvane::testing::jsonLines(run.output)};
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
    const auto outcome = dictate({"--timing", "batch", "--fast"});
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_THAT(outcome.events, Contains(event("history", "今日はいい天気ですね")));
    EXPECT_THAT(outcome.events, Contains(insertion("clipboard-command-v", "今日はいい天気ですね")));
    EXPECT_EQ(outcome.events.back(), (nlohmann::json{{"event", "done"}}));
    EXPECT_EQ(server.conversations().size(), 1u) << "the dictation's own connection is its only handshake";
}

TEST_F(DictateWithSpeechServer, TypesThePiecesTheServerFinalizesInStreamingTiming)
{
    ReplayingSpeechServer server(
        ReplayingSpeechServer::Script::load(sourceDirectory() / "tests/speechserver/tenki-conversation.json"));
    storeEndpoint(server.address());
    const auto outcome = dictate({"--timing", "streaming", "--fast"});
    EXPECT_EQ(outcome.exitCode, 0);
    std::vector<nlohmann::json> typed;
    for (const auto& e : outcome.events)
        if (e["event"] == "insert") typed.push_back(e);
    EXPECT_EQ(typed, (std::vector<nlohmann::json>{insertion("unicode-keyboard-events", "今日は"),
                                                  insertion("unicode-keyboard-events", "いい天気ですね")}));
}

// In real time, so that the failure comes while the shortcut is still held: the message says
// which server to start, or that none is set up, and stays until the overlay hides.
TEST_F(DictateWithSpeechServer, SaysWhichServerDoesNotAnswer)
{
    std::string gone;
    {
        ReplayingSpeechServer server({});
        gone = server.address();
    }
    const std::vector<std::pair<std::string, std::string>> cases = {
        {gone, "The speech server at " + gone + " isn't answering. Start it or change the address in the settings."},
        {"", "No speech server is set up. Enter its address in the settings."},
    };
    for (const auto& [address, message] : cases) {
        storeEndpoint(address);
        const auto outcome = dictate();
        EXPECT_EQ(outcome.exitCode, 1) << address;
        EXPECT_THAT(orvane::testing::afterTheRecordingMeter(outcome.events),
                    ElementsAre(nlohmann::json{{"event", "overlay"}, {"mode", "failure"}, {"text", message}, {"level", 0.0}},
                                nlohmann::json{{"event", "overlay-hidden"}}, nlohmann::json{{"event", "done"}}))
            << address;
    }
}

} // namespace
} // namespace orvane::cli
