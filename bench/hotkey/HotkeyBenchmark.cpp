// The remote control's press, from the desktop's key binding to the running instance: a process
// of `orvane hotkey press` starts, connects to the instance's local socket and sends its request.
// Timed until the instance's handler has the press (where the application starts the capture) and
// until the process has ended, next to a process of `orvane --version`, which only starts and
// ends, to show the share of the process start.
//
//   build/bin/bench_hotkey
#include "platform/qt/InstanceChannel.h"
#include "support/ChildProcess.h"
#include "support/RunOrvane.h"
#include "support/TemporaryDirectory.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

using namespace orvane;
using Clock = std::chrono::steady_clock;

namespace {

// A running instance of its own: the channel claimed in a private runtime folder, which the
// started processes are given as theirs.
class Instance {
public:
    Instance()
    {
        std::filesystem::permissions(runtime_.path(), std::filesystem::perms::owner_all);
        limit_.setSingleShot(true);
        QObject::connect(&limit_, &QTimer::timeout, &waiting_, &QEventLoop::quit);
        channel_ = platform::InstanceChannel::claim(runtime_.path() / "app.orvane.Orvane",
                                                    [this](platform::InstanceRequest) {
                                                        received_ = Clock::now();
                                                        waiting_.quit();
                                                    });
        if (!channel_) throw std::runtime_error("the instance channel is taken");
    }

    // Starts `orvane arguments` with the instance's runtime folder and runs the event loop until
    // the instance has the request; the time that took, and until the process had ended.
    struct Times {
        Clock::duration received;
        Clock::duration ended;
    };
    Times run(const std::vector<std::string>& arguments, bool answered)
    {
        received_.reset();
        std::vector<std::string> command{testing::orvaneExecutable()};
        command.insert(command.end(), arguments.begin(), arguments.end());
        const auto started = Clock::now();
        testing::ChildProcess process(command, {}, {{"XDG_RUNTIME_DIR", runtime_.path().string()}});
        if (answered) {
            // Sleeps until the request comes, leaving the processor to the started process.
            limit_.start(std::chrono::seconds(10));
            if (!received_) waiting_.exec();
            limit_.stop();
            if (!received_) throw std::runtime_error("the instance got no request");
        }
        const auto received = Clock::now();
        if (process.wait(std::chrono::seconds(10)) != 0) throw std::runtime_error("orvane failed");
        const auto ended = Clock::now();
        return {(received_ ? *received_ : received) - started, ended - started};
    }

private:
    testing::TemporaryDirectory runtime_;
    std::optional<Clock::time_point> received_;
    QEventLoop waiting_;
    QTimer limit_;
    std::unique_ptr<platform::InstanceChannel> channel_;
};

void measure(benchmark::State& state, const std::vector<std::string>& arguments, bool answered)
{
    Instance instance;
    double ended = 0;
    for (auto _ : state) {
        const auto times = instance.run(arguments, answered);
        state.SetIterationTime(std::chrono::duration<double>(answered ? times.received : times.ended).count());
        ended += std::chrono::duration<double, std::milli>(times.ended).count();
    }
    state.counters["ended_ms"] = benchmark::Counter(ended / static_cast<double>(state.iterations()));
}

// Until the instance has the press; the counter: until the process has ended.
void HotkeyPress(benchmark::State& state)
{
    measure(state, {"hotkey", "press"}, true);
}
BENCHMARK(HotkeyPress)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);

// A process that only starts and ends: the time is until it has ended.
void ProcessStartAndEnd(benchmark::State& state)
{
    measure(state, {"--version"}, false);
}
BENCHMARK(ProcessStartAndEnd)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
