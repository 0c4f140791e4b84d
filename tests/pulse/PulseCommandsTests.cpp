#include "platform/recorded/WavFile.h"
#include "PulseTest.h"
#include "support/JsonLines.h"
#include "support/RunOrvane.h"
#include "support/TemporaryDirectory.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

namespace orvane::testing {
namespace {

using ::testing::HasSubstr;

// A 440 Hz sine at half of full scale, interleaved in `channels` channels.
std::vector<float> tone(double seconds, double rate, std::uint32_t channels)
{
    std::vector<float> samples;
    const auto frames = static_cast<std::size_t>(seconds * rate);
    for (std::size_t frame = 0; frame < frames; ++frame) {
        const auto value = static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * 440 * double(frame) / rate));
        for (std::uint32_t channel = 0; channel < channels; ++channel) samples.push_back(value);
    }
    return samples;
}

class PulseCommands : public ::testing::Test {
protected:
    // The commands may outlive the daemon's FIFO readers: a write then fails instead of
    // ending the test.
    void SetUp() override { std::signal(SIGPIPE, SIG_IGN); }

    // Runs `orvane ARGUMENTS` against `server` with the test's own settings folder.
    RunOutcome orvane(const std::vector<std::string>& arguments, const std::string& server, const std::string& input = {},
                      InputEnd inputEnd = InputEnd::afterText) const
    {
        return runOrvane(arguments, input,
                         {{"PULSE_SERVER", server}, {"XDG_CONFIG_HOME", config.path().string()}, {"LC_ALL", "C"}},
                         inputEnd);
    }

    void storeSelection(const std::string& uid)
    {
        std::filesystem::create_directories(config / "app.orvane.Orvane");
        std::ofstream(config / "app.orvane.Orvane" / "defaults.plist")
            << R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict><key>input.microphone.uid</key><string>)"
            << uid << "</string></dict></plist>\n";
    }

    static std::filesystem::path sample(const std::string& name)
    {
        return std::filesystem::path(std::getenv("ORVANE_SOURCE_DIR")) / "resources/samples" / name;
    }

    TemporaryDirectory config;
};

TEST_F(PulseCommands, DevicesListsTheMicrophonesTheDefaultAndTheStoredChoice)
{
    PulseDaemon daemon;
    daemon.loadPipeSource({"second-microphone", 16000, 1, "Second Microphone"});
    const auto listed = orvane({"devices"}, daemon.serverAddress());
    EXPECT_EQ(listed.exitCode, 0) << listed.errors;
    EXPECT_EQ(nlohmann::json::parse(listed.output), nlohmann::json::parse(R"({"devices":[
        {"uid":"test-microphone","name":"Test Microphone","channels":2},
        {"uid":"second-microphone","name":"Second Microphone","channels":1}],
        "default":"test-microphone","selected":null})"));

    storeSelection("unplugged-microphone");
    EXPECT_EQ(nlohmann::json::parse(orvane({"devices"}, daemon.serverAddress()).output)["selected"], "unplugged-microphone");
}

TEST_F(PulseCommands, WithoutAServerDevicesAndRecordFailAndSaySo)
{
    const std::string nowhere = "unix:" + (config / "no-server").string();
    const auto listed = orvane({"devices"}, nowhere);
    EXPECT_EQ(listed.exitCode, 1);
    EXPECT_THAT(listed.errors, HasSubstr("no sound server could be reached"));

    const auto recording = config / "x.wav";
    const auto recorded = orvane({"record", "--seconds", "1", "--out", recording.string()}, nowhere);
    EXPECT_EQ(recorded.exitCode, 1);
    EXPECT_THAT(recorded.errors, HasSubstr("no sound server could be reached"));
    EXPECT_FALSE(std::filesystem::exists(recording));
}

TEST_F(PulseCommands, RecordKeepsTheMicrophonesSignalAs16kHzMono16Bit)
{
    PulseDaemon daemon;
    // Written ahead: the pipe source keeps what comes before the recording starts.
    const auto signal = tone(0.8, 48000, 2);
    std::thread feeding([&] { daemon.feed(signal); });
    const auto recording = config / "x.wav";
    const auto recorded = orvane({"record", "--seconds", "1", "--out", recording.string()}, daemon.serverAddress());
    feeding.join();
    ASSERT_EQ(recorded.exitCode, 0) << recorded.errors;
    EXPECT_EQ(recorded.output, "");

    const auto file = platform::WavFile::read(recording);
    EXPECT_EQ(file.format(), (platform::AudioFormat{16000, 1, platform::SampleType::float32, true}));
    // 16-bit samples read back as floats are multiples of 1/32768.
    EXPECT_EQ(file.samples()[100] * 32768, std::round(file.samples()[100] * 32768));
    ASSERT_GE(file.frameCount(), 12000U);
    // The tone in the middle, away from the converter's start: its RMS, and its frequency
    // from the sign changes.
    const std::vector<float> middle(file.samples().begin() + 2000, file.samples().begin() + 10000);
    double squares = 0;
    int signChanges = 0;
    for (std::size_t i = 0; i < middle.size(); ++i) {
        squares += double(middle[i]) * middle[i];
        if (i > 0 && (middle[i - 1] < 0) != (middle[i] < 0)) ++signChanges;
    }
    EXPECT_NEAR(std::sqrt(squares / double(middle.size())), 0.5 / std::numbers::sqrt2, 0.01);
    EXPECT_NEAR(signChanges / 2.0 / (double(middle.size()) / 16000), 440, 5);
}

TEST_F(PulseCommands, DictatesTheMicrophoneForTheGivenSeconds)
{
    PulseDaemon daemon({"test-microphone", 48000, 1, "Test Microphone"});
    const auto speech = platform::WavFile::read(sample("tenki.wav"));
    std::thread feeding([&] { daemon.feed(speech.samples()); });
    // The end of the input does not release the shortcut while --seconds does.
    const auto dictated = orvane(
        {"dictate", "--microphone", "--seconds", "1.5", "--results", sample("tenki.json").string(), "--fast"},
        daemon.serverAddress());
    feeding.join();
    EXPECT_EQ(dictated.exitCode, 0) << dictated.errors;
    const auto events = jsonLines(dictated.output);
    ASSERT_GE(events.size(), 3U);
    EXPECT_EQ(events.front(), nlohmann::json::parse(R"({"event":"overlay","mode":"recording","text":"","level":0.0})"));
    EXPECT_NE(std::find(events.begin(), events.end(),
                        nlohmann::json::parse(R"({"event":"history","text":"今日は、いい天気ですね。"})")),
              events.end())
        << dictated.output;
    EXPECT_EQ(events.back(), nlohmann::json::parse(R"({"event":"done"})"));
}

TEST_F(PulseCommands, EnterReleasesTheDictationFromTheMicrophone)
{
    PulseDaemon daemon;
    // A keyboard that presses Enter at once and stays open, so that only the line counts.
    const auto dictated = orvane({"dictate", "--microphone", "--results", sample("tenki.json").string(), "--fast"},
                                 daemon.serverAddress(), "\n", InputEnd::withProgram);
    // Released at once, before any speech: the dictation ends, with whatever it heard.
    const auto events = jsonLines(dictated.output);
    ASSERT_FALSE(events.empty()) << dictated.errors;
    EXPECT_EQ(events.back(), nlohmann::json::parse(R"({"event":"done"})"));
}

TEST_F(PulseCommands, AServerThatGoesAwayMidDictationEndsItWithWhatWasHeardAndSaysSo)
{
    PulseDaemon daemon({"test-microphone", 48000, 1, "Test Microphone"});
    const auto speech = platform::WavFile::read(sample("tenki.wav"));
    std::thread cutting([&] {
        // Once the dictation records: the whole sample and a pause, then the server goes away. The
        // pipe source reads its FIFO as fast as it is written, so what the daemon has read is not
        // yet what the client has taken in: the client gets two real seconds for that.
        if (!eventually([&] { return !daemon.pactl({"list", "short", "source-outputs"}).empty(); })) return;
        std::vector<float> spokenThenSilent(speech.samples().begin(), speech.samples().end());
        spokenThenSilent.resize(spokenThenSilent.size() + 2 * 48000);
        daemon.feed(spokenThenSilent);
        (void)daemon.waitUntilConsumed(serverLimit);
        std::this_thread::sleep_for(std::chrono::seconds(2));
        daemon.stop();
    });
    // Neither --seconds nor Enter: only the cut ends the recording.
    const auto dictated =
        orvane({"dictate", "--microphone", "--results", sample("tenki.json").string(), "--fast"}, daemon.serverAddress(),
               {}, InputEnd::withProgram);
    cutting.join();
    EXPECT_EQ(dictated.exitCode, 1) << "the dictation ended in a message\n" << dictated.errors;
    const auto events = jsonLines(dictated.output);
    const auto find = [&](const std::string& json) {
        return std::find(events.begin(), events.end(), nlohmann::json::parse(json));
    };
    const auto inserted = find(R"({"event":"insert","method":"clipboard-command-v","text":"今日は、いい天気ですね。"})");
    const auto cutOff = find(
        R"({"event":"overlay","mode":"failure","text":"The recording was cut off: the microphone stopped. What was heard has been inserted.","level":0.0})");
    EXPECT_NE(inserted, events.end()) << dictated.output;
    EXPECT_LT(inserted, cutOff) << dictated.output;
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back(), nlohmann::json::parse(R"({"event":"done"})"));
}

} // namespace
} // namespace orvane::testing
