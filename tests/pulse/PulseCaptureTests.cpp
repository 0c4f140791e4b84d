#include "async/Cancellation.h"
#include "async/ManualExecutor.h"
#include "async/RunLoop.h"
#include "async/Spawn.h"
#include "async/ThreadPool.h"
#include "platform/pulse/PulseAudioDevices.h"
#include "platform/pulse/PulseAudioEngine.h"
#include "platform/still/InMemoryUserDefaults.h"
#include "PulseTest.h"
#include "speech/InputAudioDeviceStore.h"
#include "speech/MicrophoneCapture.h"
#include "speech/MicrophoneCaptureError.h"
#include "support/FakeSystemPermissions.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <mutex>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

namespace orvane::testing {
namespace {

using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::FloatNear;
using ::testing::Pointwise;

constexpr std::size_t block = speech::MicrophoneCapture::tapFrames;
const platform::AudioFormat microphoneFormat{48000, 2, platform::SampleType::float32, true};

// Frames that tell their place: the left channel counts up in steps small enough to stay
// within -1...1, the right one mirrors it.
std::vector<float> numbered(std::size_t frames, std::uint32_t channels = 2)
{
    std::vector<float> samples;
    for (std::size_t frame = 0; frame < frames; ++frame) {
        const float value = static_cast<float>(frame % 20000) / 20000.0F - 0.5F;
        samples.push_back(value);
        if (channels == 2) samples.push_back(-value);
    }
    return samples;
}

// A stereo sine of 440 Hz whose RMS lies `dbfs` below full scale.
std::vector<float> sine(std::size_t frames, double dbfs)
{
    const double amplitude = std::sqrt(2.0) * std::pow(10.0, dbfs / 20);
    std::vector<float> samples;
    for (std::size_t frame = 0; frame < frames; ++frame) {
        const auto value = static_cast<float>(amplitude * std::sin(2 * std::numbers::pi * 440 * double(frame) / 48000));
        samples.push_back(value);
        samples.push_back(value);
    }
    return samples;
}

// The sound server's engine, whose server freezes (SIGSTOP) just as the stream is asked for: the
// connection stays up, the request waits in the server's socket, the stream never gets ready.
class StallingServerEngine final : public platform::AudioEngine {
public:
    StallingServerEngine(std::unique_ptr<platform::AudioEngine> engine, PulseDaemon& daemon)
        : engine_(std::move(engine)), daemon_(daemon)
    {
    }

    bool setInputDevice(std::uint32_t objectID) override { return engine_->setInputDevice(objectID); }
    [[nodiscard]] platform::AudioFormat inputFormat() const override { return engine_->inputFormat(); }
    void installTap(std::size_t frames, const platform::AudioFormat& format, TapBlock tap) override
    {
        engine_->installTap(frames, format, std::move(tap));
    }
    void removeTap() override { engine_->removeTap(); }
    async::Task<void> start() override
    {
        daemon_.pause();
        return engine_->start();
    }
    void stop() override { engine_->stop(); }
    void setInterruptionHandler(InterruptionHandler handler) override
    {
        engine_->setInterruptionHandler(std::move(handler));
    }

private:
    std::unique_ptr<platform::AudioEngine> engine_;
    PulseDaemon& daemon_;
};

class PulseCaptureTest : public PulseTest {
protected:
    void SetUp() override { permissions->microphoneStatus = platform::MicrophoneAuthorizationStatus::authorized; }

    std::shared_ptr<speech::MicrophoneCapture> makeCapture()
    {
        return std::make_shared<speech::MicrophoneCapture>(
            speech::MicrophoneCapture::Collaborators{std::make_unique<platform::PulseAudioEngine>(connection), devices,
                                                     permissions, defaults},
            executor, executor);
    }

    // Starts `capture` and a reader that keeps everything its stream delivers.
    void startReading(speech::MicrophoneCapture& capture)
    {
        auto started = async::spawn(executor, capture.start());
        ASSERT_TRUE(executor.runUntil([&] { return started.isDone(); }, serverLimit));
        const speech::AudioStream stream = started.get();
        reader = async::spawn(executor, [this, stream]() -> async::Task<void> {
            while (const auto buffer = co_await stream.next()) received.push_back(*buffer);
            ended = true;
        });
        executor.runUntilIdle();
    }

    // Stops `capture` and lets the reader see the end of its stream (a reader left waiting
    // would keep the stream alive past the test).
    void stopReading(speech::MicrophoneCapture& capture)
    {
        capture.stop();
        EXPECT_TRUE(executor.runUntil([&] { return ended; }, serverLimit));
    }

    bool receiveFrames(std::size_t frames)
    {
        return executor.runUntil([&] { return receivedFrames() >= frames; }, serverLimit);
    }

    [[nodiscard]] std::size_t receivedFrames() const
    {
        std::size_t frames = 0;
        for (const auto& buffer : received) frames += buffer.frameLength();
        return frames;
    }
    [[nodiscard]] std::vector<std::size_t> blockLengths() const
    {
        std::vector<std::size_t> lengths;
        for (const auto& buffer : received) lengths.push_back(buffer.frameLength());
        return lengths;
    }
    [[nodiscard]] std::vector<float> receivedSamples() const
    {
        std::vector<float> samples;
        for (const auto& buffer : received) {
            const auto plane = buffer.block().plane<float>(0);
            samples.insert(samples.end(), plane.begin(), plane.end());
        }
        return samples;
    }
    [[nodiscard]] std::vector<float> levels()
    {
        const std::lock_guard lock(levelsMutex);
        return levels_;
    }

    // Once everything fed has left the FIFO, the server's data for this connection reaches the
    // engine before the answers to later questions on the same connection.
    void waitForTheServersData()
    {
        ASSERT_TRUE(daemon.waitUntilConsumed(serverLimit));
        (void)devices->devices();
        (void)devices->devices();
    }

    [[nodiscard]] std::string sourceOutputs() const { return daemon.pactl({"list", "short", "source-outputs"}); }

    async::ManualExecutor executor;
    std::shared_ptr<platform::PulseAudioDevices> devices = std::make_shared<platform::PulseAudioDevices>(connection);
    std::shared_ptr<FakeSystemPermissions> permissions = std::make_shared<FakeSystemPermissions>();
    std::shared_ptr<platform::InMemoryUserDefaults> defaults = std::make_shared<platform::InMemoryUserDefaults>();
    std::optional<async::TaskHandle<void>> reader;
    std::vector<speech::AudioBuffer> received;
    bool ended = false;
    std::mutex levelsMutex;
    std::vector<float> levels_;
};

TEST_F(PulseCaptureTest, DeliversTheSignalInWholeBlocksInCaptureOrderAndTheRestAtStop)
{
    const auto capture = makeCapture();
    startReading(*capture);
    const auto signal = numbered(5 * block + 1000);
    daemon.feed(signal);
    ASSERT_TRUE(receiveFrames(5 * block));
    waitForTheServersData();

    capture->stop();
    ASSERT_TRUE(executor.runUntil([&] { return ended; }, serverLimit));
    EXPECT_THAT(blockLengths(), ElementsAre(block, block, block, block, block, 1000));
    for (const auto& buffer : received) EXPECT_EQ(buffer.format(), microphoneFormat);
    EXPECT_THAT(receivedSamples(), Pointwise(FloatNear(1e-6F), signal));
}

TEST_F(PulseCaptureTest, LevelsFollowTheSignalAtMostThirtyTimesASecond)
{
    const auto capture = makeCapture();
    capture->setAudioLevelHandler([this](float level) {
        const std::lock_guard lock(levelsMutex);
        levels_.push_back(level);
    });
    startReading(*capture);

    // Four blocks at once, within one thirtieth of a second of the executor's clock: one level.
    daemon.feed(sine(4 * block, -1));
    ASSERT_TRUE(receiveFrames(4 * block));
    {
        // The tap runs under the connection's lock: once it is free, the last block's level
        // has been weighed against the clock.
        const auto tapsDone = connection->lock();
    }
    EXPECT_THAT(levels(), ElementsAre(1.0F));

    executor.advance(40ms);
    daemon.feed(sine(4 * block, -30));
    ASSERT_TRUE(receiveFrames(8 * block));
    // (-30 + 45) / 33
    EXPECT_THAT(levels(), ElementsAre(1.0F, FloatNear(0.4545F, 0.01F)));
    stopReading(*capture);
}

TEST_F(PulseCaptureTest, RecordsTheChosenSourceInItsOwnFormat)
{
    daemon.loadPipeSource({"second-microphone", 16000, 1, "Second Microphone"});
    defaults->set(speech::InputAudioDeviceStore::selectionDefaultsKey, "second-microphone");
    const auto capture = makeCapture();
    startReading(*capture);
    const auto signal = numbered(block, 1);
    daemon.feed(signal, "second-microphone");
    ASSERT_TRUE(receiveFrames(block));
    EXPECT_EQ(received.front().format(), (platform::AudioFormat{16000, 1, platform::SampleType::float32, true}));
    EXPECT_THAT(receivedSamples(), Pointwise(FloatNear(1e-6F), signal));
    stopReading(*capture);
}

TEST_F(PulseCaptureTest, AStoredSourceThatIsGoneRecordsFromTheDefault)
{
    defaults->set(speech::InputAudioDeviceStore::selectionDefaultsKey, "unplugged-microphone");
    const auto capture = makeCapture();
    startReading(*capture);
    const auto signal = numbered(block);
    daemon.feed(signal);
    ASSERT_TRUE(receiveFrames(block));
    EXPECT_EQ(received.front().format(), microphoneFormat);
    EXPECT_THAT(receivedSamples(), Pointwise(FloatNear(1e-6F), signal));
    EXPECT_EQ(defaults->string(speech::InputAudioDeviceStore::selectionDefaultsKey), "unplugged-microphone");
    stopReading(*capture);
}

TEST_F(PulseCaptureTest, StopReleasesTheSource)
{
    const auto capture = makeCapture();
    startReading(*capture);
    EXPECT_NE(sourceOutputs(), "");
    capture->stop();
    ASSERT_TRUE(executor.runUntil([&] { return ended; }, serverLimit));
    EXPECT_TRUE(eventually([&] { return sourceOutputs().empty(); }));
}

TEST_F(PulseCaptureTest, StopBeforeStartFailsTheStartAndOpensNoStream)
{
    const auto capture = makeCapture();
    capture->stop();
    auto started = async::spawn(executor, capture->start());
    ASSERT_TRUE(executor.runUntil([&] { return started.isDone(); }, serverLimit));
    EXPECT_THROW(
        {
            try {
                (void)started.get();
            } catch (const std::system_error& e) {
                EXPECT_EQ(e.code(), async::cancellationErrorCode());
                throw;
            }
        },
        std::system_error);
    EXPECT_EQ(sourceOutputs(), "");
}

TEST_F(PulseCaptureTest, AServerThatNeverMakesTheStreamReadyHoldsTheStartOnlyUntilStopOrTheTimeLimit)
{
    struct Case {
        std::string name;
        std::function<void(speech::MicrophoneCapture&)> then;
        std::error_code expected;
    };
    const Case cases[] = {
        {"the shortcut is released", [](auto& capture) { capture.stop(); }, async::cancellationErrorCode()},
        {"the shortcut stays held",
         [this](auto&) { executor.advance(speech::MicrophoneCapture::engineStartTimeLimit); },
         speech::MicrophoneCaptureError::startTimedOut},
    };
    for (const auto& c : cases) {
        const auto capture = std::make_shared<speech::MicrophoneCapture>(
            speech::MicrophoneCapture::Collaborators{
                std::make_unique<StallingServerEngine>(std::make_unique<platform::PulseAudioEngine>(connection), daemon),
                devices, permissions, defaults},
            executor, executor);
        // The server is resumed however the case ends.
        const std::unique_ptr<PulseDaemon, void (*)(PulseDaemon*)> resumed(&daemon, [](PulseDaemon* d) { d->resume(); });
        auto started = async::spawn(executor, capture->start());
        EXPECT_FALSE(executor.runUntil([&] { return started.isDone(); }, 300ms)) << c.name;

        c.then(*capture);
        ASSERT_TRUE(executor.runUntil([&] { return started.isDone(); }, serverLimit)) << c.name;
        try {
            (void)started.get();
            ADD_FAILURE() << c.name << ": the capture started";
        } catch (const std::system_error& e) {
            EXPECT_EQ(e.code(), c.expected) << c.name;
        }
        capture->stop();
        daemon.resume();
        // The abandoned stream does not keep the microphone open once the server answers again.
        EXPECT_TRUE(eventually([&] { return sourceOutputs().empty(); })) << c.name << ":\n" << sourceOutputs();
    }
}

// The desktop's main loop while the sound server is frozen (SIGSTOP) from before the press: the
// press hands the questions to the background and returns, the loop keeps turning, and the start
// ends with its time limit's error.
TEST_F(PulseCaptureTest, WithTheServerFrozenAPressLeavesTheMainLoopFreeAndTheStartEndsByItsTimeLimit)
{
    // A job due on the main loop runs within this much of its time, however long the server
    // takes (the desktop's keyboard waits for that loop): far below one wait for the server (its
    // two-second request timeout), above what a busy machine under a sanitizer adds to any job
    // (a few milliseconds in a plain build, up to 70 ms under ThreadSanitizer).
    constexpr auto responsiveLimit = 250ms;
    constexpr auto heartbeat = 10ms;

    async::RunLoop mainLoop;
    async::ThreadPool background(2);
    const auto capture = std::make_shared<speech::MicrophoneCapture>(
        speech::MicrophoneCapture::Collaborators{std::make_unique<platform::PulseAudioEngine>(connection), devices,
                                                 permissions, defaults},
        mainLoop, background);
    daemon.pause();
    const std::unique_ptr<PulseDaemon, void (*)(PulseDaemon*)> resumed(&daemon, [](PulseDaemon* d) { d->resume(); });

    // How late each beat runs is how long the loop was held.
    async::Duration longestStall{};
    std::optional<async::TaskHandle<speech::AudioStream>> started;
    std::function<void(async::TimePoint)> beat = [&](async::TimePoint due) {
        longestStall = std::max(longestStall, mainLoop.now() - due);
        if (started && started->isDone()) {
            mainLoop.stop();
            return;
        }
        mainLoop.postDelayed(heartbeat, [&beat, next = mainLoop.now() + heartbeat] { beat(next); });
    };
    const auto pressed = mainLoop.now();
    mainLoop.post([&] { started = async::spawn(mainLoop, capture->start()); });
    mainLoop.post([&beat, due = mainLoop.now()] { beat(due); });
    mainLoop.postDelayed(serverLimit, [&mainLoop] { mainLoop.stop(); });
    mainLoop.run();

    ASSERT_TRUE(started && started->isDone()) << "the start never ended";
    const auto took = mainLoop.now() - pressed;
    EXPECT_LT(longestStall, responsiveLimit)
        << std::chrono::duration_cast<std::chrono::milliseconds>(longestStall).count() << " ms";
    EXPECT_LE(took, speech::MicrophoneCapture::engineStartTimeLimit + 500ms)
        << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
    try {
        (void)started->get();
        ADD_FAILURE() << "the capture started";
    } catch (const std::system_error& e) {
        EXPECT_EQ(e.code(), speech::MicrophoneCaptureError::startTimedOut);
    }
    capture->stop();
}

TEST_F(PulseCaptureTest, WithOnlyMonitorsThereIsNoMicrophone)
{
    daemon.pactl({"unload-module", "module-pipe-source"});
    const auto capture = makeCapture();
    auto started = async::spawn(executor, capture->start());
    ASSERT_TRUE(executor.runUntil([&] { return started.isDone(); }, serverLimit));
    try {
        (void)started.get();
        ADD_FAILURE() << "the capture started";
    } catch (const std::system_error& e) {
        EXPECT_EQ(e.code(), speech::MicrophoneCaptureError::inputFormatUnavailable);
    }
}

TEST_F(PulseCaptureTest, ARecordingCutOffByTheServerEndsAfterTheFramesItSentAndSaysSo)
{
    struct Case {
        std::string name;
        std::function<void(PulseDaemon&)> cut;
    };
    const Case cases[] = {
        {"the server goes away", [](PulseDaemon& server) { server.stop(); }},
        // Not carried over to the server's next default source, here the speakers' monitor.
        {"the microphone is unplugged",
         [](PulseDaemon& server) { server.pactl({"unload-module", "module-pipe-source"}); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A server of its own, as the first case ends it.
        PulseDaemon server;
        connection = std::make_shared<platform::PulseConnection>(connectionTo(server.serverAddress()));
        devices = std::make_shared<platform::PulseAudioDevices>(connection);
        received.clear();
        ended = false;
        const auto capture = makeCapture();
        startReading(*capture);
        server.feed(numbered(block + 500));
        ASSERT_TRUE(receiveFrames(block));
        ASSERT_TRUE(server.waitUntilConsumed(serverLimit));
        (void)devices->devices();
        (void)devices->devices();
        EXPECT_FALSE(capture->wasInterrupted());

        c.cut(server);
        // The stream ends by itself, after every frame the server sent.
        ASSERT_TRUE(executor.runUntil([&] { return ended; }, serverLimit));
        EXPECT_THAT(blockLengths(), ElementsAre(block, 500));
        EXPECT_TRUE(capture->wasInterrupted());
        capture->stop();
        EXPECT_TRUE(capture->wasInterrupted()) << "a stop after the cut does not take it back";
    }
}

} // namespace
} // namespace orvane::testing
