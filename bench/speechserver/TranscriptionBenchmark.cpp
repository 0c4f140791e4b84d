// A batch dictation through a transcription server, from the end of the audio to the insertion:
// `orvane dictate --fast --timing batch` of the sample recording, with filler removal switched off,
// against the tests' stand-in transcription server, which answers at once. Timed from the end of
// the audio (the recording overlay's last level: with --fast the file arrives in one burst whose
// last block ends it and releases the shortcut) until the insertion is printed, less the server's
// own time (from the whole request to its answer, a counter of its own). The events are read as
// the process prints them, each line flushed.
//
//   build/bin/bench_transcription
#include "support/ChildProcess.h"
#include "support/LoopbackHttpServer.h"
#include "support/RunOrvane.h"
#include "support/TemporaryDirectory.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>

using namespace orvane;
using Clock = std::chrono::steady_clock;

namespace {

std::filesystem::path sample()
{
    return std::filesystem::path(ORVANE_SOURCE_DIR) / "resources/samples/tenki.wav";
}

// The stand-in, which notes how long it took over each request.
class Server {
public:
    Server()
        : server_([this](const testing::LoopbackHttpServer::Request&) {
              const auto received = Clock::now();
              testing::LoopbackHttpServer::Response response{
                  .status = 200, .body = nlohmann::json{{"text", "今日はいい天気ですね"}}.dump()};
              const std::lock_guard lock(mutex_);
              took_ = Clock::now() - received;
              return response;
          })
    {
    }

    [[nodiscard]] std::string address() const { return server_.baseUrl(); }
    [[nodiscard]] Clock::duration took() const
    {
        const std::lock_guard lock(mutex_);
        return took_;
    }

private:
    mutable std::mutex mutex_;
    Clock::duration took_{};
    testing::LoopbackHttpServer server_;
};

struct Times {
    Clock::duration toInsertion;
    Clock::duration server;
};

// One dictation; the time from the end of the audio until the insertion was printed.
Times dictate(const Server& server, const std::filesystem::path& config)
{
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    std::optional<testing::ChildProcess> process;
    process.emplace(std::vector<std::string>{testing::orvaneExecutable(), "dictate", "--audio", sample().string(),
                                             "--fast", "--timing", "batch"},
                    std::vector<std::pair<int, int>>{{1, out[1]}},
                    testing::EnvironmentVariables{{"XDG_CONFIG_HOME", config.string()}, {"LC_ALL", "C"}});
    ::close(out[1]);

    std::optional<Clock::time_point> endOfAudio;
    std::optional<Clock::time_point> inserted;
    std::string pending;
    char chunk[4096];
    for (;;) {
        const ssize_t n = ::read(out[0], chunk, sizeof chunk);
        const auto now = Clock::now();
        if (n <= 0) break;
        pending.append(chunk, static_cast<std::size_t>(n));
        for (auto end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
            const auto event = nlohmann::json::parse(pending.substr(0, end));
            pending.erase(0, end + 1);
            if (event["event"] == "overlay" && event["mode"] == "recording") endOfAudio = now;
            if (event["event"] == "insert" && !inserted) inserted = now;
        }
    }
    ::close(out[0]);
    if (process->wait() != 0) throw std::runtime_error("orvane dictate failed");
    if (!endOfAudio || !inserted) throw std::runtime_error("no recording level or no insertion");
    return {*inserted - *endOfAudio - server.took(), server.took()};
}

void DictateBatchThroughTranscriptionServer(benchmark::State& state)
{
    const Server server;
    const testing::TemporaryDirectory config;
    std::filesystem::create_directories(config.path() / "app.orvane.Orvane");
    std::ofstream(config.path() / "app.orvane.Orvane" / "defaults.plist")
        << R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict><key>speech.server.endpoint</key><string>)"
        << server.address() << R"(</string><key>fillerRemoval.isEnabled</key><false/></dict></plist>
)";
    double serverMilliseconds = 0;
    for (auto _ : state) {
        const auto times = dictate(server, config.path());
        state.SetIterationTime(std::chrono::duration<double>(times.toInsertion).count());
        serverMilliseconds += std::chrono::duration<double, std::milli>(times.server).count();
    }
    state.counters["server_ms"] = benchmark::Counter(serverMilliseconds / static_cast<double>(state.iterations()));
}
BENCHMARK(DictateBatchThroughTranscriptionServer)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

} // namespace
