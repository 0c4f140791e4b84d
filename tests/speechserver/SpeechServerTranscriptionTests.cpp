/*
 * Runs one dictation end to end: a WAV recording stands in for the microphone, MicrophoneCapture
 * hands its audio to SystemSpeechEngine, and SpeechServerRecognizer sends it over a WebSocket to a
 * ReplayingSpeechServer that plays back scripted answers. A single ManualExecutor carries every
 * task and callback, so nothing moves unless the test runs it. Reaching the end of the file stops
 * the capture, which ends the audio and brings the end-of-audio answer. The test then checks the
 * joined text, the updates and what the server received: a config message, binary 16-bit chunks
 * and an end marker.
 */
#include "async/ManualExecutor.h"
#include "async/Spawn.h"
#include "platform/recorded/WavFile.h"
#include "platform/recorded/WavFileAudioDevices.h"
#include "platform/recorded/WavFileAudioEngine.h"
#include "platform/speechserver/SpeechServerRecognizer.h"
#include "platform/still/InMemoryUserDefaults.h"
#include "speech/MicrophoneCapture.h"
#include "speech/SystemSpeechEngine.h"
#include "speechserver/ReplayingSpeechServer.h"
#include "support/FakeSystemPermissions.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace orvane::speech {
namespace {

using namespace std::chrono_literals;
using orvane::testing::ReplayingSpeechServer;

// A whole transcription as a dictation makes it: the microphone is the sample recording (48 kHz
// float, fed as fast as it is taken), the real engine converts it, and the client talks to a
// replaying server over loopback.
TEST(SpeechServerTranscription, TranscribesARecordingThroughTheEngine)
{
    // The scripted answers split words with spaces. The expected result is the first final text
    // followed by the end-of-audio answer, with the spaces removed and the last partial
    // superseded.
    ReplayingSpeechServer server({.answers = {{0.5, R"({"partial" : "えー と"})"},
                                              {1.3, R"({"text" : "えー と 今日 は"})"},
                                              {2.4, R"({"partial" : "あのー いい 天気"})"}},
                                  .endOfAudioAnswer = R"({"text" : "あのー いい 天気 です ね"})"});
    async::ManualExecutor executor;
    platform::WebSocketClient client;
    const auto address = server.address();
    SystemSpeechEngine engine(std::make_shared<platform::SpeechServerRecognizer>(
                                  [address] { return platform::SpeechServerSettings{address}; }, client),
                              executor);

    const auto path = std::filesystem::path(std::getenv("ORVANE_SOURCE_DIR")) / "resources/samples/tenki.wav";
    const auto file = std::make_shared<const platform::WavFile>(platform::WavFile::read(path));
    auto audioEngine = std::make_unique<platform::WavFileAudioEngine>(file, platform::WavFileAudioEngine::Pace::asFastAsPossible);
    // Taken before the engine is moved into the capture, so the end-of-file handler can still be
    // set. It stays valid while the capture owns the engine.
    auto* fileEngine = audioEngine.get();
    const auto permissions = std::make_shared<orvane::testing::FakeSystemPermissions>();
    permissions->microphoneStatus = platform::MicrophoneAuthorizationStatus::authorized;
    const auto capture = std::make_shared<MicrophoneCapture>(
        MicrophoneCapture::Collaborators{std::move(audioEngine),
                                         std::make_shared<const platform::WavFileAudioDevices>(path.string(), 1),
                                         permissions, std::make_shared<platform::InMemoryUserDefaults>()},
        executor, executor);
    // The end of the file is the release of the shortcut.
    fileEngine->setEndOfFileHandler([&executor, weak = std::weak_ptr<MicrophoneCapture>(capture)] {
        // stop is posted to the executor rather than called inside the handler. The weak pointer
        // keeps the handler from holding the capture alive, and nothing happens if the capture is
        // already gone.
        executor.post([weak] {
            if (const auto locked = weak.lock()) locked->stop();
        });
    });

    std::vector<SpeechTranscriptionUpdate> updates;
    const auto transcription = async::spawn(executor, [&]() -> async::Task<std::string> {
        auto audio = co_await capture->start();
        // Every update is recorded so that the first partial and the final one can be checked.
        SpeechEngine::UpdateHandler onUpdate = [&](const SpeechTranscriptionUpdate& update) { updates.push_back(update); };
        co_return co_await engine.transcribe(std::move(audio), std::move(onUpdate));
    });
    ASSERT_TRUE(executor.runUntil([&] { return transcription.isDone(); }, 20s));
    EXPECT_EQ(transcription.get(), "えーと今日はあのーいい天気ですね");
    ASSERT_FALSE(updates.empty());
    EXPECT_EQ(updates.front().text, "えーと");
    EXPECT_EQ(updates.back().text, "えーと今日はあのーいい天気ですね");
    EXPECT_TRUE(updates.back().isFinal);

    const auto conversations = server.conversations();
    ASSERT_EQ(conversations.size(), 1u) << "one handshake: the transcription's own connection is the check";
    const auto& received = conversations[0].received;
    ASSERT_GE(received.size(), 3u);
    EXPECT_EQ(received.front().data, R"({"config" : {"sample_rate" : 16000}})");
    EXPECT_EQ(received.back().data, R"({"eof" : 1})");
    std::size_t bytes = 0;
    // The messages between the config and the eof are the audio: each is binary and holds a whole
    // number of 16-bit samples.
    for (std::size_t i = 1; i + 1 < received.size(); ++i) {
        EXPECT_FALSE(received[i].isText);
        EXPECT_EQ(received[i].data.size() % 2, 0u);
        bytes += received[i].data.size();
    }
    // For example, 3 s of audio is 144000 frames at 48 kHz and should arrive as 48000 samples, or
    // 96000 bytes.
    EXPECT_EQ(bytes / 2, file->frameCount() / 3) << "48 kHz resampled to 16 kHz, the resampler's tail included";
    // Shuts the client down before it and the engine go out of scope.
    client.shutdown();
}

} // namespace
} // namespace orvane::speech
