// The audio path's per-block costs. The tap's work for one 2048-frame stereo float block
// (level, stream yield, throttle) runs on the real-time audio thread, which must never fall
// behind: a block lasts 42.7 ms at 48 kHz. The conversion of the capture's 48 kHz stereo to the
// recogniser's 16 kHz mono with libsoxr (what the engine uses), next to the same conversion
// with libsamplerate's best converter; "audio_x" is seconds of audio converted per second of
// CPU, the inverse of the real-time factor. Finally the whole capture path on a real sound
// server: the CPU time of the audio thread per second of captured audio.
#include "async/ManualExecutor.h"
#include "async/Spawn.h"
#include "platform/AudioDevices.h"
#include "platform/AudioEngine.h"
#include "platform/pulse/PulseAudioDevices.h"
#include "platform/pulse/PulseAudioEngine.h"
#include "platform/pulse/PulseConnection.h"
#include "platform/still/InMemoryUserDefaults.h"
#include "platform/SystemPermissions.h"
#include "speech/BufferConverter.h"
#include "speech/MicrophoneCapture.h"
#include "support/PulseDaemon.h"

#include <benchmark/benchmark.h>
#include <samplerate.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <ctime>
#include <mutex>
#include <numbers>
#include <optional>
#include <pthread.h>
#include <thread>
#include <stdexcept>
#include <vector>

using namespace orvane;

namespace {

constexpr std::size_t blockFrames = 2048;
constexpr double captureRate = 48000;
constexpr double blockSeconds = blockFrames / captureRate;

std::vector<float> stereoSine(std::size_t frames, std::size_t first)
{
    std::vector<float> samples;
    for (std::size_t frame = first; frame < first + frames; ++frame) {
        const auto value = static_cast<float>(0.3 * std::sin(2 * std::numbers::pi * 440 * double(frame) / captureRate));
        samples.push_back(value);
        samples.push_back(value);
    }
    return samples;
}

std::shared_ptr<const platform::PcmBlock> stereoBlock(std::size_t first = 0)
{
    const auto samples = stereoSine(blockFrames, first);
    return std::make_shared<const platform::PcmBlock>(
        platform::PcmBlock::fromInterleaved<float>(captureRate, 2, std::span<const float>(samples)));
}

// An engine that only keeps the tap, so the benchmark can call it as the audio thread would.
class TapOnlyEngine final : public platform::AudioEngine {
public:
    platform::AudioEngine::TapBlock tap;
    bool setInputDevice(std::uint32_t) override { return true; }
    [[nodiscard]] platform::AudioFormat inputFormat() const override
    {
        return {captureRate, 2, platform::SampleType::float32, true};
    }
    void installTap(std::size_t, const platform::AudioFormat&, TapBlock block) override { tap = std::move(block); }
    void removeTap() override { tap = nullptr; }
    async::Task<void> start() override { co_return; }
    void stop() override {}
    void setInterruptionHandler(InterruptionHandler) override {}
};

class OneMicrophone final : public platform::AudioDevices {
public:
    [[nodiscard]] std::optional<std::vector<platform::AudioDeviceDescription>> devices() const override
    {
        return std::vector<platform::AudioDeviceDescription>{{1, "mic", std::string("Microphone"), 2}};
    }
    [[nodiscard]] std::optional<std::string> defaultInputDeviceUID() const override { return "mic"; }
    [[nodiscard]] async::Subscription observeChanges(std::function<void()>) override { return {}; }
};

class Granted final : public platform::SystemPermissions {
public:
    [[nodiscard]] platform::MicrophoneAuthorizationStatus microphoneAuthorizationStatus() const override
    {
        return platform::MicrophoneAuthorizationStatus::authorized;
    }
    void requestMicrophoneAccess(std::function<void(bool)> completion) override { completion(true); }
    [[nodiscard]] bool isAccessibilityTrusted() const override { return true; }
    [[nodiscard]] bool canAccessibilityTrustChange() const override { return false; }
    bool isAccessibilityTrustedPrompting() override { return true; }
    void openPrivacySettings(std::string_view, std::string_view) override {}
    [[nodiscard]] std::optional<std::string> privacySettingsOpener(std::string_view) const override
    {
        return std::nullopt;
    }
};

void tapBlock(benchmark::State& state)
{
    async::ManualExecutor executor;
    auto engine = std::make_unique<TapOnlyEngine>();
    TapOnlyEngine& tapped = *engine;
    speech::MicrophoneCapture capture({std::move(engine), std::make_shared<OneMicrophone>(), std::make_shared<Granted>(),
                                       std::make_shared<platform::InMemoryUserDefaults>()},
                                      executor, executor);
    float lastLevel = 0;
    capture.setAudioLevelHandler([&](float level) { lastLevel = level; });
    auto started = async::spawn(executor, capture.start());
    executor.runUntilIdle();
    const auto stream = started.get();
    // The consumer drains the stream between rounds, as the speech engine would.
    std::size_t received = 0;
    auto reader = async::spawn(executor, [&, stream]() -> async::Task<void> {
        while (co_await stream.next()) ++received;
    });

    const auto block = stereoBlock();
    std::size_t round = 0;
    for (auto _ : state) {
        tapped.tap(block);
        if (++round % 256 == 0) {
            state.PauseTiming();
            executor.advance(std::chrono::milliseconds(40));
            state.ResumeTiming();
        }
    }
    benchmark::DoNotOptimize(lastLevel);
    capture.stop();
    executor.runUntilIdle();
    state.counters["blocks_per_s"] = benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(tapBlock);

void setAudioSpeed(benchmark::State& state)
{
    state.counters["audio_x"] = benchmark::Counter(blockSeconds, benchmark::Counter::kIsIterationInvariantRate);
}

void soxrConversion(benchmark::State& state)
{
    const platform::AudioFormat recogniser{16000, 1, platform::SampleType::float32, true};
    std::vector<speech::AudioBuffer> blocks;
    for (std::size_t i = 0; i < 16; ++i) blocks.emplace_back(stereoBlock(i * blockFrames));
    speech::BufferConverter converter;
    std::size_t next = 0;
    for (auto _ : state) {
        auto converted = converter.convert(blocks[next++ % blocks.size()], recogniser);
        benchmark::DoNotOptimize(converted);
    }
    setAudioSpeed(state);
}
BENCHMARK(soxrConversion);

void libsamplerateBestConversion(benchmark::State& state)
{
    std::vector<std::vector<float>> blocks;
    for (std::size_t i = 0; i < 16; ++i) blocks.push_back(stereoSine(blockFrames, i * blockFrames));
    int error = 0;
    SRC_STATE* converter = src_new(SRC_SINC_BEST_QUALITY, 1, &error);
    if (!converter) throw std::runtime_error(src_strerror(error));
    std::vector<float> mono(blockFrames);
    std::vector<float> output(blockFrames / 3 + 64);
    std::size_t next = 0;
    for (auto _ : state) {
        // The same work as the engine's: mix down to mono, then resample.
        const auto& block = blocks[next++ % blocks.size()];
        for (std::size_t frame = 0; frame < blockFrames; ++frame) mono[frame] = (block[2 * frame] + block[2 * frame + 1]) / 2;
        SRC_DATA data{};
        data.data_in = mono.data();
        data.input_frames = static_cast<long>(blockFrames);
        data.data_out = output.data();
        data.output_frames = static_cast<long>(output.size());
        data.src_ratio = 16000.0 / captureRate;
        src_process(converter, &data);
        benchmark::DoNotOptimize(data.output_frames_gen);
    }
    src_delete(converter);
    setAudioSpeed(state);
}
BENCHMARK(libsamplerateBestConversion);

// The whole capture path on a private PulseAudio server: a 48 kHz stereo microphone (a pipe
// source) is fed 10 ms of audio every 10 ms, as a sound card hands it over; the capture records
// it through the engine, the capture's tap and its stream, drained by a reader. The time
// reported per iteration is the CPU time the audio thread (the connection's thread: socket
// reads, the fragments cut into blocks, the tap) spent on one second of audio.
void pulseCapture(benchmark::State& state)
{
    std::optional<testing::PulseDaemon> daemon;
    try {
        daemon.emplace();
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return;
    }
    platform::PulseConnection::Options options;
    options.server = daemon->serverAddress();
    const auto connection = std::make_shared<platform::PulseConnection>(options);
    async::ManualExecutor executor;
    const auto capture = std::make_shared<speech::MicrophoneCapture>(
        speech::MicrophoneCapture::Collaborators{
            std::make_unique<platform::PulseAudioEngine>(connection),
            std::make_shared<platform::PulseAudioDevices>(connection),
            std::make_shared<Granted>(),
            std::make_shared<platform::InMemoryUserDefaults>(),
        },
        executor, executor);

    // The level handler runs on the audio thread: it tells which thread that is.
    std::mutex threadMutex;
    std::optional<clockid_t> audioThreadClock;
    float lastLevel = 0;
    capture->setAudioLevelHandler([&](float level) {
        const std::lock_guard lock(threadMutex);
        if (!audioThreadClock) {
            clockid_t clock{};
            if (pthread_getcpuclockid(pthread_self(), &clock) == 0) audioThreadClock = clock;
        }
        executor.post([&lastLevel, level] { lastLevel = level; });
    });
    auto started = async::spawn(executor, capture->start());
    std::optional<speech::AudioStream> opened;
    try {
        if (executor.runUntil([&] { return started.isDone(); })) opened = started.get();
    } catch (const std::exception&) {
    }
    if (!opened) {
        state.SkipWithError("the capture did not start");
        return;
    }
    const speech::AudioStream stream = *opened;
    std::size_t received = 0;
    auto reader = async::spawn(executor, [&received, stream]() -> async::Task<void> {
        while (const auto buffer = co_await stream.next()) received += buffer->frameLength();
    });

    constexpr auto chunk = std::chrono::milliseconds(10);
    constexpr std::size_t chunkFrames = 480;
    std::size_t fed = 0;
    const auto feedSecond = [&] {
        auto due = std::chrono::steady_clock::now();
        for (int i = 0; i < 100; ++i) {
            std::this_thread::sleep_until(due += chunk);
            daemon->feed(stereoSine(chunkFrames, fed));
            fed += chunkFrames;
            executor.advance(chunk);
        }
    };
    const auto audioThreadTime = [&] {
        const std::lock_guard lock(threadMutex);
        timespec spent{};
        if (audioThreadClock) clock_gettime(*audioThreadClock, &spent);
        return static_cast<double>(spent.tv_sec) + static_cast<double>(spent.tv_nsec) / 1e9;
    };

    feedSecond();
    for (auto _ : state) {
        const double before = audioThreadTime();
        feedSecond();
        state.SetIterationTime(audioThreadTime() - before);
    }
    capture->stop();
    executor.runUntil([&] { return reader.isDone(); });
    benchmark::DoNotOptimize(lastLevel);
    state.counters["frames_lost"] = static_cast<double>(fed > received ? fed - received : 0);
}
BENCHMARK(pulseCapture)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(5);

} // namespace

BENCHMARK_MAIN();
