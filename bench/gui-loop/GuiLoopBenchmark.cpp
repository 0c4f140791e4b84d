// The longest gap between two turns of the desktop application's event loop during real
// dictations: the application (`orvane`) on a private X server with openbox, its microphone a
// private PulseAudio daemon's pipe source fed the sample recording as it is held, its speech
// server the tests' replaying stand-in, its history on disk, and the text pasted or typed into a
// Qt field of another process while xclip owns the clipboard. One batch and one streaming
// dictation with healthy servers, then the same with the sound server stopped (SIGSTOP) from
// before the press to the end (SIGCONT). Reported, not asserted; the goal is no gap over 50 ms.
//
//   build/bin/bench_gui_loop
//
// The loop is measured inside the application by the probe library (LoopGapProbe), loaded with
// LD_PRELOAD; where a gap passed 50 ms, the main thread's stack at that moment is printed. Needs
// Xvfb, openbox, xdotool, xclip and pulseaudio (scripts/install-deps installs them).
#include "speechserver/ReplayingSpeechServer.h"
#include "support/ChildProcess.h"
#include "support/Files.h"
#include "support/PulseDaemon.h"
#include "support/RunOrvane.h"
#include "support/TemporaryDirectory.h"
#include "support/XvfbServer.h"

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace orvane;
using namespace std::chrono_literals;

namespace {

using Clock = std::chrono::steady_clock;

const std::filesystem::path sourceDirectory = ORVANE_SOURCE_DIR;

bool waitFor(const std::function<bool()>& done, Clock::duration limit)
{
    const auto deadline = Clock::now() + limit;
    while (!done()) {
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

// The bench's own X server; DISPLAY names it for everything started after it.
testing::XvfbServer startServer()
{
    testing::XvfbServer server;
    ::setenv("DISPLAY", server.display().c_str(), 1);
    return server;
}

// The sample recording (16-bit mono) as the daemon's stereo float microphone takes it.
std::vector<float> sampleAudio()
{
    const std::string wav = testing::readFile(sourceDirectory / "resources/samples/tenki.wav");
    const auto data = wav.find("data");
    if (data == std::string::npos) throw std::runtime_error("tenki.wav has no data chunk");
    std::vector<float> samples;
    for (std::size_t at = data + 8; at + 1 < wav.size(); at += 2) {
        std::int16_t value = 0;
        std::memcpy(&value, wav.data() + at, sizeof value);
        samples.insert(samples.end(), 2, static_cast<float>(value) / 32768.0F);
    }
    // A second of silence after the speech, as a speaker pauses before letting go.
    samples.resize(samples.size() + 2 * 48000, 0.0F);
    return samples;
}

void writeSettings(const std::filesystem::path& home, const std::string& endpoint, const std::string& timing)
{
    testing::writeFile(home / ".config/app.orvane.Orvane/defaults.plist",
                       R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict>
<key>onboarding.completed</key><true/>
<key>speech.server.endpoint</key><string>)" + endpoint
                           + R"(</string>
<key>settings.inputTiming</key><string>)" + timing
                           + "</string>\n</dict></plist>\n");
}

struct Outcome {
    double longestGapMs = -1;
    std::string text;
    std::uintmax_t historyBytes = 0;
    std::string stacks;
};

// One dictation held with the default shortcut (Right Alt) in a fresh application.
Outcome dictate(testing::PulseDaemon& daemon, const std::string& endpoint, const std::string& timing,
                bool soundServerStopped, const std::vector<float>& audio)
{
    const testing::TemporaryDirectory folder;
    const auto home = folder / "home";
    const auto runtime = folder / "runtime";
    std::filesystem::create_directories(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    writeSettings(home, endpoint, timing);
    const auto gaps = folder / "gaps";

    testing::ChildProcess field({ORVANE_TEXT_FIELD, (folder / "field").string(), (folder / "field-ready").string()});
    if (!waitFor([&] { return std::filesystem::exists(folder / "field-ready"); }, 30s))
        throw std::runtime_error("the text field did not start");
    const std::string window = testing::readFile(folder / "field-ready");
    testing::run({"xdotool", "windowactivate", "--sync", window});
    // Another program owns the clipboard, as after the user copied something.
    testing::writeFile(folder / "copied", "前のコピー");
    testing::run({"sh", "-c", "xclip -selection clipboard -i < '" + (folder / "copied").string() + "'"});

    const testing::EnvironmentVariables environment{{"LANG", "C.UTF-8"},
                                                    {"LC_ALL", ""},
                                                    {"HOME", home.string()},
                                                    {"XDG_CONFIG_HOME", (home / ".config").string()},
                                                    {"XDG_DATA_HOME", (home / ".local/share").string()},
                                                    {"XDG_RUNTIME_DIR", runtime.string()},
                                                    {"XDG_CURRENT_DESKTOP", ""},
                                                    {"PULSE_SERVER", daemon.serverAddress()},
                                                    {"LD_PRELOAD", ORVANE_LOOP_GAP_PROBE},
                                                    {"ORVANE_LOOP_GAPS", gaps.string()}};
    testing::ChildProcess application({testing::orvaneExecutable()}, {}, environment);
    const auto gapLines = [&] {
        std::vector<std::string> lines;
        std::istringstream text(testing::readFile(gaps));
        for (std::string line; std::getline(text, line);) lines.push_back(line);
        return lines;
    };
    if (!waitFor([&] { return gapLines().size() == 1; }, 30s)) throw std::runtime_error("the application did not start");
    // Settled: its first device list and windows are done.
    std::this_thread::sleep_for(2s);
    testing::run({"xdotool", "windowactivate", "--sync", window});

    ::kill(application.pid(), SIGUSR1);
    // A stopped server reads nothing: the recording is fed only to a healthy one.
    if (soundServerStopped) daemon.pause();
    std::thread feeding([&] {
        if (!soundServerStopped) daemon.feed(audio);
    });
    testing::run({"xdotool", "keydown", "Alt_R"});
    std::this_thread::sleep_for(std::chrono::milliseconds(1000 * audio.size() / 2 / 48000));
    testing::run({"xdotool", "keyup", "Alt_R"});

    Outcome outcome;
    if (soundServerStopped) {
        // The capture's start gives up after its limit; the failure shows for 3 seconds.
        std::this_thread::sleep_for(9s);
    } else {
        const auto fieldText = [&] { return testing::readFile(folder / "field"); };
        waitFor([&] { return !fieldText().empty(); }, 20s);
        // Until the restored clipboard and the history's write are done too.
        std::this_thread::sleep_for(2s);
    }
    ::kill(application.pid(), SIGUSR2);
    if (waitFor([&] { return gapLines().size() == 2; }, 30s)) outcome.longestGapMs = std::stod(gapLines()[1]);
    outcome.text = testing::readFile(folder / "field");
    const auto history = home / ".local/share/app.orvane.Orvane";
    if (std::filesystem::exists(history)) {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(history)) {
            if (entry.is_regular_file()) outcome.historyBytes += entry.file_size();
        }
    }
    outcome.stacks = testing::readFile(gaps.string() + ".stacks");

    if (soundServerStopped) daemon.resume();
    feeding.join();
    static_cast<void>(testing::runOrvane({"quit"}, {}, environment));
    application.wait(10s);
    return outcome;
}

} // namespace

int main()
{
    try {
        const auto server = startServer();
        const testing::ChildProcess windowManager({"openbox", "--sm-disable"});
        testing::PulseDaemon daemon;
        testing::ReplayingSpeechServer speech(
            testing::ReplayingSpeechServer::Script::load(sourceDirectory / "tests/speechserver/tenki-conversation.json"));
        const auto audio = sampleAudio();

        std::printf("%-10s %-14s %16s  %-8s %s\n", "timing", "sound server", "longest gap (ms)", "history", "text");
        bool anyOver = false;
        for (const bool stopped : {false, true}) {
            for (const std::string timing : {"batch", "streaming"}) {
                const Outcome outcome = dictate(daemon, speech.address(), timing, stopped, audio);
                std::printf("%-10s %-14s %16.1f  %-8s %s\n", timing.c_str(), stopped ? "stopped" : "healthy",
                            outcome.longestGapMs, outcome.historyBytes > 0 ? "written" : "none",
                            outcome.text.empty() ? "(none)" : outcome.text.c_str());
                std::fflush(stdout);
                if (outcome.longestGapMs > 50) {
                    anyOver = true;
                    std::printf("main thread during the gaps over 50 ms:\n%s\n", outcome.stacks.c_str());
                }
            }
        }
        std::printf("goal: no gap over 50 ms: %s\n", anyOver ? "missed" : "met");
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "bench_gui_loop: " << e.what() << '\n';
        return 1;
    }
}
