// The audio path's per-block costs. The tap's work for one 2048-frame stereo float block
// (level, stream yield, throttle) runs on the real-time audio thread, which must never fall
// behind: a block lasts 42.7 ms at 48 kHz. The conversion of the capture's 48 kHz stereo to the
// recogniser's 16 kHz mono with libsoxr (what the engine uses), next to the same conversion
// with libsamplerate's best converter; "audio_x" is seconds of audio converted per second of
// CPU, the inverse of the real-time factor.
#include "async/ManualExecutor.h"
#include "async/Spawn.h"
#include "platform/AudioDevices.h"
#include "platform/AudioEngine.h"
#include "platform/InMemoryUserDefaults.h"
#include "platform/SystemPermissions.h"
#include "speech/BufferConverter.h"
#include "speech/MicrophoneCapture.h"

#include <benchmark/benchmark.h>
#include <samplerate.h>

#include <cmath>
#include <numbers>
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
};

class OneMicrophone final : public platform::AudioDevices {
public:
    [[nodiscard]] std::vector<platform::AudioDeviceDescription> devices() const override
    {
        return {{1, "mic", std::string("Microphone"), 2}};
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
    bool isAccessibilityTrustedPrompting() override { return true; }
    void openPrivacySettings(std::string_view, std::string_view) override {}
};

void tapBlock(benchmark::State& state)
{
    async::ManualExecutor executor;
    auto engine = std::make_unique<TapOnlyEngine>();
    TapOnlyEngine& tapped = *engine;
    speech::MicrophoneCapture capture({std::move(engine), std::make_shared<OneMicrophone>(), std::make_shared<Granted>(),
                                       std::make_shared<platform::InMemoryUserDefaults>()},
                                      executor);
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

} // namespace

BENCHMARK_MAIN();
