/*
 * Runs orvane dictate on a bundled sample recording with prerecorded recognition results, and
 * compares the JSON lines it prints with the expected sequence of events. dictate() sets
 * XDG_CONFIG_HOME to a temporary folder, so the settings plist written by storeDefaults is what
 * the run reads. withoutLevels drops the meter updates, whose number depends on timing, before
 * sequences are compared. The tests cover batch and streaming timing, filler removal switched off,
 * a failure shown in the overlay, and bad arguments or files that must exit with 2 before printing
 * any event.
 */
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
#include <vector>

namespace orvane::cli {
namespace {

using ::testing::ElementsAre;

struct Outcome {
    int exitCode;
    std::vector<nlohmann::json> events;
};

class DictateCommand : public ::testing::Test {
protected:
    // Runs `orvane dictate ARGUMENTS` with the test's own settings folder and parses its events.
    Outcome dictate(const std::vector<std::string>& arguments) const
    {
        std::vector<std::string> command{"dictate"};
        command.insert(command.end(), arguments.begin(), arguments.end());
        const auto run =
            orvane::testing::runOrvane(command, {}, {{"XDG_CONFIG_HOME", config.path().string()}, {"LC_ALL", "C"}});
        // Each line of stdout becomes one JSON value; stderr is not examined.
        return {run.exitCode, orvane::testing::jsonLines(run.output)};
    }

    static std::filesystem::path samples()
    {
        // Relies on ORVANE_SOURCE_DIR being set to the source tree in the test environment.
        return std::filesystem::path(std::getenv("ORVANE_SOURCE_DIR")) / "resources/samples";
    }

    // The sample's arguments.
    static std::vector<std::string> sample(const std::vector<std::string>& more)
    {
        // The recording, the results that go with it and --fast come first, followed by the test's
        // own arguments.
        std::vector<std::string> arguments{"--audio", (samples() / "tenki.wav").string(), "--results",
                                           (samples() / "tenki.json").string(), "--fast"};
        arguments.insert(arguments.end(), more.begin(), more.end());
        return arguments;
    }

    // The events without the recording overlay's level updates, whose number depends on timing.
    static std::vector<nlohmann::json> withoutLevels(const std::vector<nlohmann::json>& events)
    {
        std::vector<nlohmann::json> kept;
        for (const auto& event : events) {
            // A meter update is a recording overlay with a nonzero level. The first recording
            // event, with level 0.0, is kept and matches recordingStarts. The test on "event"
            // comes first, so other events never get as far as their "mode".
            const bool isLevel = event["event"] == "overlay" && event["mode"] == "recording" && event["level"] != 0.0;
            if (!isLevel) kept.push_back(event);
        }
        return kept;
    }

    void storeDefaults(const std::string& entries)
    {
        std::filesystem::create_directories(config / "app.orvane.Orvane");
        // An Apple property list whose dict receives `entries` verbatim, each written by the tests
        // as a key element followed by its value.
        std::ofstream(config / "app.orvane.Orvane" / "defaults.plist")
            << R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict>)"
            << entries << "</dict></plist>\n";
    }

    orvane::testing::TemporaryDirectory config;
};

// Expected events are compared as whole JSON values, so every field, level 0.0 included, must
// match.
const nlohmann::json recordingStarts = {{"event", "overlay"}, {"mode", "recording"}, {"text", ""}, {"level", 0.0}};
const nlohmann::json processing = {{"event", "overlay"}, {"mode", "processing"}, {"text", ""}, {"level", 0.0}};
const nlohmann::json hidden = {{"event", "overlay-hidden"}};
const nlohmann::json done = {{"event", "done"}};

nlohmann::json insertion(const std::string& method, const std::string& text)
{
    return {{"event", "insert"}, {"method", method}, {"text", text}};
}
nlohmann::json history(const std::string& text)
{
    return {{"event", "history"}, {"text", text}};
}

TEST_F(DictateCommand, PastesTheSampleWithoutItsFillersInBatchTiming)
{
    const auto outcome = dictate(sample({"--timing", "batch"}));
    EXPECT_EQ(outcome.exitCode, 0);
    // In batch timing the whole text is processed, stored in history, then pasted through the
    // clipboard in one insertion.
    EXPECT_THAT(withoutLevels(outcome.events),
                ElementsAre(recordingStarts, processing, history("今日は、いい天気ですね。"),
                            insertion("clipboard-command-v", "今日は、いい天気ですね。"), hidden, done));
    bool sawLevel = false;
    // Checked on all events, before the levels are stripped: at least one meter reading must
    // exceed 0.5.
    for (const auto& event : outcome.events) sawLevel = sawLevel || (event["mode"] == "recording" && event["level"] > 0.5);
    EXPECT_TRUE(sawLevel) << "the meter follows the spoken sample";
}

TEST_F(DictateCommand, KeepsTheFillersWhenFillerRemovalIsSwitchedOff)
{
    // A false boolean switches removal off, so history and paste keep the two filler words that
    // the first test's text lacks.
    storeDefaults("<key>fillerRemoval.isEnabled</key><false/>");
    const auto outcome = dictate(sample({}));
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_THAT(withoutLevels(outcome.events),
                ElementsAre(recordingStarts, processing, history("えーと、今日は、あのー、いい天気ですね。"),
                            insertion("clipboard-command-v", "えーと、今日は、あのー、いい天気ですね。"), hidden, done));
}

TEST_F(DictateCommand, TypesThePiecesAsTheyAreFinalizedInStreamingTiming)
{
    // No --timing argument here: the stored default selects streaming. Each finalized piece is
    // typed with keyboard events as it arrives, with no processing overlay, and the joined text
    // enters history afterwards.
    storeDefaults("<key>settings.inputTiming</key><string>streaming</string>");
    const auto outcome = dictate(sample({}));
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_THAT(withoutLevels(outcome.events),
                ElementsAre(recordingStarts, insertion("unicode-keyboard-events", "今日は、"),
                            insertion("unicode-keyboard-events", "いい天気ですね。"), history("今日は、いい天気ですね。"),
                            hidden, done));
}

// In real time, so that the failure comes while the shortcut is still held: the meter does not
// come back over the message, which is the last thing shown before the overlay hides.
TEST_F(DictateCommand, AFailedDictationShowsItsMessageAndExitsWith1)
{
    // Results for another language: the recogniser has no equivalent locale.
    std::ofstream(config / "en.json") << R"({"locale":"en-US","results":[{"at":0.5,"text":"hello","isFinal":true}]})";
    const auto outcome = dictate({"--audio", (samples() / "tenki.wav").string(), "--results", (config / "en.json").string()});
    EXPECT_EQ(outcome.exitCode, 1);
    ASSERT_FALSE(outcome.events.empty());
    // Only the first event is pinned here. afterTheRecordingMeter removes the meter updates, so
    // the failure message, the hiding and done are compared exactly.
    EXPECT_EQ(outcome.events.front(), recordingStarts);
    EXPECT_THAT(orvane::testing::afterTheRecordingMeter(outcome.events),
                ElementsAre(nlohmann::json{{"event", "overlay"},
                                           {"mode", "failure"},
                                           {"text", "Japanese speech recognition isn't available on this computer."},
                                           {"level", 0.0}},
                            hidden, done));
}

TEST_F(DictateCommand, RejectsBadArgumentsAndUnreadableFiles)
{
    // Parses as JSON but carries a negative time, so the run must reject it as broken results.
    std::ofstream(config / "broken.json") << R"({"locale":"ja-JP","results":[{"at":-1}]})";
    std::ofstream(config / "noise.wav") << "not a sound file";
    const std::string wav = (samples() / "tenki.wav").string();
    const std::string json = (samples() / "tenki.json").string();
    // Each list is one invalid run: no source, no audio, both microphone and file, a zero
    // duration, --seconds with a file, a missing or unreadable sound, broken or missing results, a
    // capitalised timing, an unknown insert target, or an unknown flag.
    for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
             {},
             {"--results", json},
             {"--microphone", "--audio", wav, "--results", json},
             {"--microphone", "--seconds", "0", "--results", json},
             {"--audio", wav, "--results", json, "--seconds", "3"},
             {"--audio", (config / "missing.wav").string(), "--results", json},
             {"--audio", (config / "noise.wav").string(), "--results", json},
             {"--audio", wav, "--results", (config / "broken.json").string()},
             {"--audio", wav, "--results", (config / "missing.json").string()},
             {"--audio", wav, "--results", json, "--timing", "Streaming"},
             {"--audio", wav, "--results", json, "--insert", "stderr"},
             {"--audio", wav, "--results", json, "--loud"},
         }) {
        const auto outcome = dictate(arguments);
        EXPECT_EQ(outcome.exitCode, 2) << ::testing::PrintToString(arguments);
        // The rejection comes before any event, so stdout stays empty.
        EXPECT_TRUE(outcome.events.empty()) << ::testing::PrintToString(arguments);
    }
}

} // namespace
} // namespace orvane::cli
