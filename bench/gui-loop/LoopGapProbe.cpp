// Loaded into the desktop application (LD_PRELOAD) by bench_gui_loop: measures the longest gap
// between two turns of its Qt event loop, without a line of the application knowing.
//
// Once the QCoreApplication exists, a precise 2 ms timer ticks on the main thread; the first
// tick writes "ready" to the file ORVANE_LOOP_GAPS names. SIGUSR1 starts a measurement, SIGUSR2
// ends it: at the next tick the longest time between two ticks since the start (in
// milliseconds) is appended to that file as a line. While a measurement runs, a watchdog thread
// writes the main thread's stack to the same file plus ".stacks" whenever no tick has come for
// 50 ms, once per gap: where the loop was held.
#include <QCoreApplication>
#include <QTimer>

#include <execinfo.h>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <utility>

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto tickInterval = std::chrono::milliseconds(2);
constexpr auto stackAfter = std::chrono::milliseconds(50);

std::atomic<bool> startRequested{false};
std::atomic<bool> endRequested{false};
std::atomic<bool> measuring{false};
std::atomic<std::int64_t> lastTick{0};
int stacksFile = -1;
pthread_t mainThread;

std::int64_t nowNanoseconds()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

void writeStack(int)
{
    std::array<void*, 64> frames{};
    const int count = ::backtrace(frames.data(), static_cast<int>(frames.size()));
    ::backtrace_symbols_fd(frames.data(), count, stacksFile);
    static constexpr char separator[] = "--\n";
    static_cast<void>(::write(stacksFile, separator, sizeof separator - 1));
}

void watch()
{
    std::int64_t reportedTick = 0;
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const std::int64_t tick = lastTick.load();
        if (!measuring.load() || tick == reportedTick) continue;
        if (nowNanoseconds() - tick < std::chrono::nanoseconds(stackAfter).count()) continue;
        reportedTick = tick;
        ::pthread_kill(mainThread, SIGPROF);
    }
}

void install()
{
    const char* output = std::getenv("ORVANE_LOOP_GAPS");
    if (!output || !*output) return;
    const std::string gaps = output;
    stacksFile = ::open((gaps + ".stacks").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    mainThread = ::pthread_self();
    // backtrace loads its unwinder on first use, which a signal handler must not do.
    std::array<void*, 1> warmUp{};
    static_cast<void>(::backtrace(warmUp.data(), 1));
    std::signal(SIGUSR1, [](int) { startRequested = true; });
    std::signal(SIGUSR2, [](int) { endRequested = true; });
    std::signal(SIGPROF, writeStack);
    std::thread(watch).detach();

    auto* timer = new QTimer(QCoreApplication::instance());
    timer->setTimerType(Qt::PreciseTimer);
    timer->setInterval(tickInterval);
    QObject::connect(timer, &QTimer::timeout, [gaps, longest = std::int64_t{0}, ready = false]() mutable {
        // The first tick: the application is built and its event loop runs.
        if (!std::exchange(ready, true)) std::ofstream(gaps, std::ios::app) << "ready\n";
        const std::int64_t now = nowNanoseconds();
        const std::int64_t gap = now - lastTick.exchange(now);
        if (startRequested.exchange(false)) {
            longest = 0;
            measuring = true;
            return;
        }
        if (measuring) longest = std::max(longest, gap);
        if (endRequested.exchange(false)) {
            measuring = false;
            std::ofstream(gaps, std::ios::app) << static_cast<double>(longest) / 1e6 << '\n';
        }
    });
    timer->start();
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(install)
