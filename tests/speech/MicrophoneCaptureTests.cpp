/*
 * Drives MicrophoneCapture through fakes of the audio engine, device list, permissions and
 * defaults. start() checks microphone permission (asking when it is not determined) and asks the
 * system, on a background executor, for the device list, routing and input format. It then points
 * the engine at the stored device when present, replaces the tap with a 2048-frame one and starts
 * the engine, yielding an AudioStream of the tapped blocks. The start ends with an error code, a
 * cancellation, or startTimedOut after engineStartTimeLimit. stop(), a cancelled start and the
 * release of the last reference each remove the tap and stop the engine. Levels are throttled to
 * 30 per second.
 */
#include "async/ManualExecutor.h"
#include "async/Spawn.h"
#include "platform/still/InMemoryUserDefaults.h"
#include "Signals.h"
#include "speech/InputAudioDeviceStore.h"
#include "speech/MicrophoneCapture.h"
#include "speech/MicrophoneCaptureError.h"
#include "support/FakeAudioDevices.h"
#include "support/FakeAudioEngine.h"
#include "support/FakeSystemPermissions.h"
#include "support/TrackedExecutor.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace orvane::speech {
namespace {

using namespace std::chrono_literals;
using platform::MicrophoneAuthorizationStatus;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Public, so that tables of cases can arrange the fakes through the fixture.
class MicrophoneCaptureTest : public ::testing::Test {
public:
    // Resets the fakes to a working setup and builds a fresh capture. Tests that loop over cases
    // call it again so that each case starts from this state.
    void SetUp() override
    {
        permissions->microphoneStatus = MicrophoneAuthorizationStatus::authorized;
        devices->list = {{11, "usb-mic", std::string("USB Microphone"), 2}, {12, "built-in", std::string("Built-in"), 1}};
        devices->defaultInput = "built-in";
        devices->answers = true;
        devices->onQuestion = [this](const std::string& question) { noteWhereAsked(question); };
        capture = makeCapture();
    }

    // Whatever a test does, the system is never asked on the main executor: a sound server
    // that does not answer must not hold the thread that runs the desktop.
    void TearDown() override { EXPECT_THAT(askedOnMain, IsEmpty()); }

    // The system's questions run on `background` unless a test passes its own executor to hold
    // them back. The engine is moved into the capture, so the probe is kept to inspect and drive
    // it afterwards.
    std::shared_ptr<MicrophoneCapture> makeCapture(async::Executor* system = nullptr)
    {
        auto engine = std::make_unique<orvane::testing::FakeAudioEngine>();
        probe = engine->probe();
        probe->onQuestion = [this](const std::string& question) { noteWhereAsked(question); };
        return std::make_shared<MicrophoneCapture>(
            MicrophoneCapture::Collaborators{std::move(engine), devices, permissions, defaults}, main,
            system ? *system : background);
    }

    // Records questions asked during a main-executor job, and counts those asked during a
    // background job.
    void noteWhereAsked(const std::string& question)
    {
        if (main.isRunningJob()) askedOnMain.push_back(question);
        if (background.isRunningJob()) ++askedInBackground;
    }

    // Starts the capture in a task on the main executor and runs what is due.
    async::TaskHandle<AudioStream> start()
    {
        // The start task is spawned on the main executor, where a caller would run it;
        // runUntilIdle runs only what is due, without moving virtual time.
        auto handle = async::spawn(main, capture->start());
        executor.runUntilIdle();
        return handle;
    }

    // The error `handle`'s task ended with.
    static std::error_code errorOf(const async::TaskHandle<AudioStream>& handle)
    {
        // get() rethrows the task's exception; a task that succeeded gives an empty code.
        try {
            (void)handle.get();
        } catch (const std::system_error& e) {
            return e.code();
        }
        return {};
    }

    // Every buffer the stream delivers until it ends (or, with `ended` false, until nothing is due).
    std::vector<AudioBuffer> drain(const AudioStream& stream, bool* ended = nullptr)
    {
        std::vector<AudioBuffer> buffers;
        bool finished = false;
        // The reader takes the stream by value but `buffers` and `finished` by reference. When the
        // stream has not ended it is cancelled before returning, so it never outlives those
        // locals.
        auto reader = async::spawn(executor, [&, stream]() -> async::Task<void> {
            while (const auto buffer = co_await stream.next()) buffers.push_back(*buffer);
            finished = true;
        });
        executor.runUntilIdle();
        if (ended) *ended = finished;
        if (!finished) reader.cancel();
        executor.runUntilIdle();
        return buffers;
    }

    std::shared_ptr<const platform::PcmBlock> loudBlock(std::size_t frames = 2048)
    {
        // A full-scale sine, which reads as level 1.
        return floatBlock(sine(frames, 48000, 2, 1.0), 48000, 2);
    }

    // The main and the background executor share one virtual time and tell their jobs apart.
    async::ManualExecutor executor;
    orvane::testing::TrackedExecutor main{executor};
    orvane::testing::TrackedExecutor background{executor};
    std::vector<std::string> askedOnMain;
    int askedInBackground = 0;
    std::shared_ptr<orvane::testing::FakeSystemPermissions> permissions =
        std::make_shared<orvane::testing::FakeSystemPermissions>();
    std::shared_ptr<orvane::testing::FakeAudioDevices> devices = std::make_shared<orvane::testing::FakeAudioDevices>();
    std::shared_ptr<platform::InMemoryUserDefaults> defaults = std::make_shared<platform::InMemoryUserDefaults>();
    std::shared_ptr<orvane::testing::FakeAudioEngine::Probe> probe;
    std::shared_ptr<MicrophoneCapture> capture;
};

TEST_F(MicrophoneCaptureTest, TapsTheChosenDeviceAndStreamsItsBlocksUntilStopped)
{
    defaults->set(InputAudioDeviceStore::selectionDefaultsKey, "usb-mic");
    const auto handle = start();
    ASSERT_TRUE(handle.isDone());
    const AudioStream stream = handle.get();
    // Device 11 is the stored "usb-mic". Any earlier tap is removed before the 2048-frame tap is
    // installed, and only then does the engine start.
    EXPECT_THAT(probe->calls, ElementsAre("setInputDevice 11", "removeTap", "installTap 2048", "start"));
    EXPECT_EQ(askedInBackground, 3) << "the device list, the routing and the input's format";

    const auto first = loudBlock();
    ASSERT_TRUE(probe->deliver(first));
    ASSERT_TRUE(probe->deliver(loudBlock(100)));
    bool ended = true;
    auto buffers = drain(stream, &ended);
    EXPECT_FALSE(ended);
    ASSERT_EQ(buffers.size(), 2u);
    // The stream holds the engine's own blocks.
    EXPECT_EQ(&buffers[0].block(), first.get()) << "blocks are handed on, not copied";
    EXPECT_EQ(buffers[1].frameLength(), 100u);

    capture->stop();
    EXPECT_FALSE(probe->hasTap());
    EXPECT_FALSE(probe->isRunning);
    // Once the tap is gone, delivery is refused.
    EXPECT_FALSE(probe->deliver(loudBlock()));
    buffers = drain(stream, &ended);
    EXPECT_TRUE(ended);
    EXPECT_TRUE(buffers.empty());
}

TEST_F(MicrophoneCaptureTest, RecordsFromTheDefaultInputWhenTheChoiceIsAbsentOrUnplugged)
{
    // Both with no stored choice and with a stored UID that is not listed, no device is set, so
    // the engine keeps its default input.
    for (const auto& stored : {std::optional<std::string>(), std::optional<std::string>("unplugged-mic")}) {
        if (stored) defaults->set(InputAudioDeviceStore::selectionDefaultsKey, *stored);
        capture = makeCapture();
        EXPECT_FALSE(errorOf(start()));
        EXPECT_EQ(probe->chosenDevice, std::nullopt);
        EXPECT_THAT(probe->calls, ElementsAre("removeTap", "installTap 2048", "start"));
    }
}

TEST_F(MicrophoneCaptureTest, FailsWithoutPermissionOrUsableInput)
{
    struct Case {
        std::string name;
        std::function<void(MicrophoneCaptureTest&)> arrange;
        std::error_code expected;
    };
    const std::error_code permissionDenied = MicrophoneCaptureError::permissionDenied;
    const std::error_code noInput = MicrophoneCaptureError::inputFormatUnavailable;
    // Any status other than authorized or not determined, including a value outside the named
    // ones, is permissionDenied. Missing or unusable input is inputFormatUnavailable. A silent
    // server times out, and an engine start error keeps its own code.
    const Case cases[] = {
        {"denied", [](auto& t) { t.permissions->microphoneStatus = MicrophoneAuthorizationStatus::denied; }, permissionDenied},
        {"restricted", [](auto& t) { t.permissions->microphoneStatus = MicrophoneAuthorizationStatus::restricted; },
         permissionDenied},
        {"an unknown status", [](auto& t) { t.permissions->microphoneStatus = MicrophoneAuthorizationStatus{7}; },
         permissionDenied},
        {"only outputs", [](auto& t) { t.devices->list = {{10, "speakers", std::string("Speakers"), 0}}; }, noInput},
        {"the chosen device refuses",
         [](auto& t) {
             t.defaults->set(InputAudioDeviceStore::selectionDefaultsKey, "usb-mic");
             t.probe->acceptsDevice = false;
         },
         noInput},
        {"a rate of 0", [](auto& t) { t.probe->format.sampleRate = 0; }, noInput},
        // No list at all: the sound server does not answer, which says nothing about microphones.
        {"the system gives no answer", [](auto& t) { t.devices->answers = false; },
         MicrophoneCaptureError::startTimedOut},
        {"no channels", [](auto& t) { t.probe->format.channelCount = 0; }, noInput},
        {"the engine does not start",
         [](auto& t) {
             t.probe->startError =
                 std::make_exception_ptr(std::system_error(std::make_error_code(std::errc::device_or_resource_busy)));
         },
         std::make_error_code(std::errc::device_or_resource_busy)},
    };
    for (const auto& c : cases) {
        // Each case gets fresh fakes and a fresh capture before it changes one of them.
        SetUp();
        c.arrange(*this);
        EXPECT_EQ(errorOf(start()), c.expected) << c.name;
        // Whatever the failure, the engine is not left running.
        EXPECT_FALSE(probe->isRunning) << c.name;
    }
}

TEST_F(MicrophoneCaptureTest, AsksForPermissionWhenNotDetermined)
{
    for (const auto answer : {MicrophoneAuthorizationStatus::authorized, MicrophoneAuthorizationStatus::denied}) {
        SetUp();
        permissions->microphoneStatus = MicrophoneAuthorizationStatus::notDetermined;
        const auto handle = start();
        // The start waits on the one pending permission request and resumes once it is answered.
        EXPECT_FALSE(handle.isDone());
        EXPECT_EQ(permissions->pendingMicrophoneRequests(), 1u);
        permissions->answerMicrophoneRequests(answer);
        executor.runUntilIdle();
        ASSERT_TRUE(handle.isDone());
        EXPECT_EQ(errorOf(handle), answer == MicrophoneAuthorizationStatus::authorized
                                       ? std::error_code()
                                       : std::error_code(MicrophoneCaptureError::permissionDenied));
    }
}

TEST_F(MicrophoneCaptureTest, AStopBeforeOrDuringStartCancelsIt)
{
    // A stop before any start is remembered: the start is cancelled without ever starting the
    // engine.
    capture->stop();
    EXPECT_EQ(errorOf(start()), async::cancellationErrorCode());
    EXPECT_FALSE(probe->isRunning);
    EXPECT_THAT(probe->calls, ::testing::Not(::testing::Contains("start")));

    struct Case {
        std::string name;
        // What the engine does before the capture sees the stop.
        std::function<void(MicrophoneCaptureTest&)> meanwhile;
    };
    const Case cases[] = {
        // A sound server that took the stream and never makes it ready: only the stop ends it.
        {"the engine never answers", [](auto&) {}},
        {"the engine finishes starting as the stop comes", [](auto& t) { t.probe->finishStart(); }},
    };
    for (const auto& c : cases) {
        SetUp();
        // The engine's start stays pending until finishStart() is called.
        probe->holdsStart = true;
        const auto handle = start();
        ASSERT_FALSE(handle.isDone()) << c.name;
        c.meanwhile(*this);
        capture->stop();
        executor.runUntilIdle();
        ASSERT_TRUE(handle.isDone()) << c.name;
        EXPECT_EQ(errorOf(handle), async::cancellationErrorCode()) << c.name;
        EXPECT_FALSE(probe->isRunning) << c.name;
        EXPECT_FALSE(probe->hasTap()) << c.name;
        // In both cases the last thing asked of the engine is to stop.
        EXPECT_EQ(probe->calls.back(), "stop") << c.name;
    }
}

TEST_F(MicrophoneCaptureTest, AStopAfterTheFirstBlockEndsACaptureThatBegan)
{
    // A file read to its end before its start was reported: what was heard is the stream.
    probe->holdsStart = true;
    const auto handle = start();
    const auto heard = loudBlock();
    ASSERT_TRUE(probe->deliver(heard));
    probe->finishStart();
    capture->stop();
    executor.runUntilIdle();
    ASSERT_TRUE(handle.isDone());
    bool ended = false;
    const auto buffers = drain(handle.get(), &ended);
    EXPECT_TRUE(ended);
    ASSERT_EQ(buffers.size(), 1u);
    EXPECT_EQ(&buffers[0].block(), heard.get());
    EXPECT_FALSE(probe->isRunning);
}

TEST_F(MicrophoneCaptureTest, GivesTheEngineAFewSecondsToStart)
{
    // The limit lies between 2 and 10 seconds.
    static_assert(MicrophoneCapture::engineStartTimeLimit >= std::chrono::seconds(2) &&
                  MicrophoneCapture::engineStartTimeLimit <= std::chrono::seconds(10));
    probe->holdsStart = true;
    const auto handle = start();
    // Finishing 1 ms before the limit is still in time.
    executor.advance(MicrophoneCapture::engineStartTimeLimit - 1ms);
    probe->finishStart();
    executor.runUntilIdle();
    ASSERT_TRUE(handle.isDone());
    EXPECT_FALSE(errorOf(handle)) << "an answer just in time starts the capture";
    capture->stop();

    SetUp();
    probe->holdsStart = true;
    std::vector<float> levels;
    // The level handler is installed before a start that will time out; it must receive nothing.
    capture->setAudioLevelHandler([&](float level) { levels.push_back(level); });
    const auto late = start();
    executor.advance(MicrophoneCapture::engineStartTimeLimit - 1ms);
    EXPECT_FALSE(late.isDone());
    executor.advance(1ms);
    ASSERT_TRUE(late.isDone());
    EXPECT_EQ(errorOf(late), MicrophoneCaptureError::startTimedOut);
    // The engine is stopped, which ends its start, and lets go of the tap.
    EXPECT_FALSE(probe->isStartPending());
    EXPECT_FALSE(probe->hasTap());
    EXPECT_FALSE(probe->isRunning);
    capture->stop();
    EXPECT_TRUE(levels.empty());
}

// The system is asked on a background executor that the test runs only when it says: the sound
// server is frozen meanwhile.
TEST_F(MicrophoneCaptureTest, ASystemThatDoesNotAnswerHoldsTheStartOnlyUntilStopOrTheTimeLimit)
{
    struct Case {
        std::string name;
        std::function<void(MicrophoneCaptureTest&)> then;
        std::error_code expected;
    };
    const Case cases[] = {
        {"the shortcut is released", [](auto& t) { t.capture->stop(); }, async::cancellationErrorCode()},
        {"the shortcut stays held", [](auto& t) { t.executor.advance(MicrophoneCapture::engineStartTimeLimit); },
         MicrophoneCaptureError::startTimedOut},
    };
    for (const auto& c : cases) {
        SetUp();
        // frozenSystem runs only when the test calls it, so the background question stays pending;
        // there is exactly one.
        async::ManualExecutor frozenSystem;
        capture = makeCapture(&frozenSystem);
        const auto handle = start();
        executor.advance(MicrophoneCapture::engineStartTimeLimit - 1ms);
        ASSERT_FALSE(handle.isDone()) << c.name;
        EXPECT_EQ(frozenSystem.pendingCount(), 1u) << c.name;

        c.then(*this);
        executor.runUntilIdle();
        ASSERT_TRUE(handle.isDone()) << c.name << ": the start ended before the system answered";
        EXPECT_EQ(errorOf(handle), c.expected) << c.name;

        // The late answer starts nothing.
        frozenSystem.runUntilIdle();
        executor.runUntilIdle();
        EXPECT_THAT(probe->calls, IsEmpty()) << c.name;
        EXPECT_FALSE(probe->hasTap()) << c.name;
        // Before the frozen system's executor goes.
        capture.reset();
    }
}

TEST_F(MicrophoneCaptureTest, ACancelledStartStopsTheStartingEngine)
{
    probe->holdsStart = true;
    auto handle = start();
    // Cancelling the task while the engine's start is pending ends that start and removes the tap.
    handle.cancel();
    executor.runUntilIdle();
    ASSERT_TRUE(handle.isDone());
    EXPECT_EQ(errorOf(handle), async::cancellationErrorCode());
    EXPECT_FALSE(probe->isStartPending());
    EXPECT_FALSE(probe->hasTap());
}

TEST_F(MicrophoneCaptureTest, StoppingTwiceIsHarmlessAndALaterStartFails)
{
    const AudioStream stream = start().get();
    capture->stop();
    capture->stop();
    // The second stop does not stop the engine again, and any later start is cancelled.
    EXPECT_EQ(std::count(probe->calls.begin(), probe->calls.end(), "stop"), 1);
    bool ended = false;
    (void)drain(stream, &ended);
    EXPECT_TRUE(ended);
    EXPECT_EQ(errorOf(start()), async::cancellationErrorCode());
}

TEST_F(MicrophoneCaptureTest, ReportsTheLevelAtMost30TimesASecond)
{
    std::vector<float> levels;
    capture->setAudioLevelHandler([&](float level) { levels.push_back(level); });
    (void)start();

    // Thirty per second means at least about 33.3 ms between levels. Blocks at 0 and 10 ms give
    // one level; the block at 34 ms gives the next.
    probe->deliver(loudBlock());
    executor.advance(10ms);
    probe->deliver(loudBlock());
    EXPECT_THAT(levels, ElementsAre(1.0f)) << "two blocks 10 ms apart deliver one level";

    executor.advance(24ms);
    probe->deliver(floatBlock(std::vector<float>(4096, 0.0f), 48000, 2));
    EXPECT_THAT(levels, ElementsAre(1.0f, 0.0f)) << "a thirtieth of a second later the next one comes";

    // A new handler gets the very next block's level.
    std::vector<float> fresh;
    // Replacing the handler lets the very next block through at once, though no time has passed,
    // and the old handler gets nothing more.
    capture->setAudioLevelHandler([&](float level) { fresh.push_back(level); });
    probe->deliver(loudBlock());
    EXPECT_THAT(fresh, ElementsAre(1.0f));
    EXPECT_EQ(levels.size(), 2u);

    // After stop, even a second later, delivered blocks yield no level.
    capture->stop();
    executor.advance(1s);
    probe->deliver(loudBlock());
    EXPECT_EQ(fresh.size(), 1u);
}

TEST_F(MicrophoneCaptureTest, DroppingTheLastReferenceStopsTheCaptureAndTheTapKeepsNoReference)
{
    const AudioStream stream = start().get();
    // The weak pointer sees the capture destroyed when the test's reference goes, which shows the
    // tap held no other strong reference. The engine is stopped and destroyed, and the stream
    // ends.
    const std::weak_ptr<MicrophoneCapture> weak = capture;
    capture.reset();
    EXPECT_TRUE(weak.expired());
    EXPECT_TRUE(probe->engineDestroyed);
    EXPECT_EQ(probe->calls.back(), "stop");
    bool ended = false;
    (void)drain(stream, &ended);
    EXPECT_TRUE(ended);
}

// The audio thread delivers blocks and levels while the caller installs handlers and stops:
// the state lock is all that keeps them apart (run under ThreadSanitizer in CI).
TEST_F(MicrophoneCaptureTest, TheAudioThreadAndTheCallerShareTheStateSafely)
{
    const AudioStream stream = start().get();
    std::atomic<int> levels = 0;
    std::atomic<bool> stopped = false;
    // Delivers 64-frame blocks from another thread until `stopped` is set.
    std::jthread audio([&] {
        while (!stopped) probe->deliver(loudBlock(64));
    });
    // Handler replacements race with deliveries; the wait ensures at least one level got through.
    for (int i = 0; i < 200; ++i) capture->setAudioLevelHandler([&](float) { ++levels; });
    while (levels == 0) std::this_thread::yield();
    // stop() runs while deliveries are still racing, before the thread is told to quit.
    capture->stop();
    stopped = true;
    audio.join();
    EXPECT_GT(levels.load(), 0);
    bool ended = false;
    (void)drain(stream, &ended);
    EXPECT_TRUE(ended);
}

} // namespace
} // namespace orvane::speech
