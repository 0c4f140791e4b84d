/*
 * Checks the replay adapters, which stand in for live speech and audio by playing back files.
 * RecordedSpeechResults decodes a JSON list of timed results and refuses anything malformed.
 * RecordedSpeechRecognizer answers locales and releases each result only once the audio fed to it
 * has passed that result's time. WavFileAudioEngine delivers a WAV file through a tap, either as
 * fast as it can or at real-time pace. The coroutines are spawned on a ManualExecutor and run with
 * runUntilIdle, and the sample files are found under the directory named by ORVANE_SOURCE_DIR.
 */
#include "async/ManualExecutor.h"
#include "async/Spawn.h"
#include "platform/recorded/RecordedSpeechRecognizer.h"
#include "platform/recorded/RecordedSpeechResults.h"
#include "platform/recorded/WavFile.h"
#include "platform/recorded/WavFileAudioDevices.h"
#include "platform/recorded/WavFileAudioEngine.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <future>
#include <mutex>
#include <string>
#include <vector>

namespace orvane::platform {
namespace {

using namespace std::chrono_literals;

TEST(RecordedSpeechResults, DecodesTheResultsInOrder)
{
    // Each result carries its time in seconds ("at"), its text and whether it is final.
    const auto decoded = RecordedSpeechResults::decode(
        R"({"locale":"ja-JP","results":[{"at":0,"text":"えーと","isFinal":false},{"at":0.8,"text":"今日は","isFinal":true}]})");
    EXPECT_EQ(decoded.locale, "ja-JP");
    // The results come back as {at, text, isFinal} triples in the order the file gives them.
    EXPECT_EQ(decoded.results, (std::vector<RecordedSpeechResult>{{0, "えーと", false}, {0.8, "今日は", true}}));
}

TEST(RecordedSpeechResults, RejectsWhatIsNotResults)
{
    // Each input breaks exactly one rule: empty text, an array, no locale, an empty locale, no
    // results, no time, a negative time, a time given as a string, no text, a non-boolean isFinal,
    // a time going backwards from 1 to 0.5, and a raw byte in the text.
    for (const char* json : {
             "",
             "[]",
             R"({"results":[]})",
             R"({"locale":"","results":[]})",
             R"({"locale":"ja-JP"})",
             R"({"locale":"ja-JP","results":[{"text":"a","isFinal":true}]})",
             R"({"locale":"ja-JP","results":[{"at":-1,"text":"a","isFinal":true}]})",
             R"({"locale":"ja-JP","results":[{"at":"1","text":"a","isFinal":true}]})",
             R"({"locale":"ja-JP","results":[{"at":1,"isFinal":true}]})",
             R"({"locale":"ja-JP","results":[{"at":1,"text":"a","isFinal":1}]})",
             R"({"locale":"ja-JP","results":[{"at":1,"text":"a","isFinal":true},{"at":0.5,"text":"b","isFinal":true}]})",
             "{\"locale\":\"ja-JP\",\"results\":[{\"at\":1,\"text\":\"\xff\",\"isFinal\":true}]}",
         }) {
        EXPECT_THROW((void)RecordedSpeechResults::decode(json), std::invalid_argument) << json;
    }
    // An unreadable file is a runtime_error, which keeps it apart from the invalid_argument thrown
    // for bad contents.
    EXPECT_THROW((void)RecordedSpeechResults::load("/nonexistent/results.json"), std::runtime_error);
}

TEST(RecordedSpeechRecognizer, AnswersForEquivalentLocalesOnly)
{
    async::ManualExecutor executor;
    const auto sample = std::filesystem::path(std::getenv("ORVANE_SOURCE_DIR")) / "resources/samples/tenki.json";
    RecordedSpeechRecognizer recognizer(sample, executor);
    // Matching ignores case and treats '_' like '-', and the answer is always the canonical
    // "ja-JP". A bare language such as "ja" matches nothing.
    for (const auto& [asked, expected] : std::vector<std::pair<std::string, std::optional<std::string>>>{
             {"ja-JP", "ja-JP"}, {"ja_jp", "ja-JP"}, {"JA-JP", "ja-JP"}, {"en-US", std::nullopt}, {"ja", std::nullopt}}) {
        // supportedLocale returns a task, so it is spawned and run to completion before get reads
        // it.
        auto handle = async::spawn(executor, recognizer.supportedLocale(asked));
        executor.runUntilIdle();
        EXPECT_EQ(handle.get(), expected) << asked;
    }
}

// Replaying follows the audio heard, not the clock, and honours the tentative-results option.
TEST(RecordedSpeechRecognizer, ReportsAResultOnceTheAudioHasPassedItsTime)
{
    async::ManualExecutor executor;
    RecordedSpeechRecognizer recognizer(std::filesystem::path(std::getenv("ORVANE_SOURCE_DIR")) /
                                            "resources/samples/tenki.json",
                                        executor);
    for (const bool tentative : {true, false}) {
        const auto transcriber = recognizer.makeTranscriber("ja-JP", {.reportsVolatileResults = tentative});
        const auto analyzer = recognizer.makeAnalyzer(transcriber);
        const async::AsyncChannel<SpeechAnalyzerInput> input;
        std::vector<SpeechRecognitionResult> results;
        // The reader stops when nextResult yields an empty optional, and it captures the
        // transcriber by value so the transcriber outlives the loop body.
        auto reader = async::spawn(executor, [&, transcriber]() -> async::Task<void> {
            while (const auto result = co_await transcriber->nextResult()) results.push_back(*result);
        });
        auto started = async::spawn(executor, analyzer->start(input));
        executor.runUntilIdle();
        // Starting needs no audio, so the start must finish before anything is sent.
        ASSERT_TRUE(started.isDone());

        const auto second = std::make_shared<const PcmBlock>(RecordedSpeechRecognizer::audioFormat, 16000);
        input.send(second);
        // An hour of clock time changes nothing. Only the result at time 0 lies within the second
        // heard, and it is tentative, so without tentative results none arrive.
        executor.advance(1h);
        EXPECT_EQ(results.size(), tentative ? 1u : 0u) << "one second of audio reaches only the first result";

        input.send(second);
        input.close();
        // Finalizing after the input closes ends the results stream, which lets the reader finish.
        auto finalized = async::spawn(executor, analyzer->finalizeAndFinishThroughEndOfInput());
        executor.runUntilIdle();
        ASSERT_TRUE(reader.isDone());
        if (tentative) {
            EXPECT_EQ(results, (std::vector<SpeechRecognitionResult>{{"えーと", false}, {"えーと、今日は", false},
                                                                     {"えーと、今日は、", true}, {"あのー", false},
                                                                     {"あのー", true}}))
                << "results past the two seconds heard never come; the pending tentative one becomes final";
        } else {
            EXPECT_EQ(results, (std::vector<SpeechRecognitionResult>{{"えーと、今日は、", true}}));
        }
    }
}

// Each test reads the sample file afresh and shares it with the engine through a shared_ptr.
class WavFileAudioEngineTest : public ::testing::Test {
protected:
    std::shared_ptr<const WavFile> file = std::make_shared<const WavFile>(
        WavFile::read(std::filesystem::path(std::getenv("ORVANE_SOURCE_DIR")) / "resources/samples/tenki.wav"));
};

TEST_F(WavFileAudioEngineTest, DeliversTheWholeFileInTapSizedBlocks)
{
    EXPECT_EQ(file->format(), (AudioFormat{48000, 1, SampleType::float32, true}));
    // The device list holds a single device, named after the file, and it is also the default
    // input.
    WavFileAudioDevices devices("tenki.wav", 1);
    ASSERT_EQ(devices.devices().value().size(), 1u);
    EXPECT_EQ(devices.defaultInputDeviceUID(), "tenki.wav");

    WavFileAudioEngine engine(file, WavFileAudioEngine::Pace::asFastAsPossible);
    // Only the file's own device ID is accepted as an input.
    EXPECT_TRUE(engine.setInputDevice(WavFileAudioDevices::fileDeviceID));
    EXPECT_FALSE(engine.setInputDevice(7));
    std::vector<std::size_t> sizes;
    std::vector<float> samples;
    engine.installTap(2048, file->format(), [&](std::shared_ptr<const PcmBlock> block) {
        sizes.push_back(block->frameLength());
        const auto plane = block->plane<float>(0);
        samples.insert(samples.end(), plane.begin(), plane.end());
    });
    std::promise<void> ended;
    // The handler may run on another thread, so the test waits on a future with a timeout rather
    // than on the executor.
    engine.setEndOfFileHandler([&] { ended.set_value(); });
    async::ManualExecutor executor;
    auto started = async::spawn(executor, engine.start());
    executor.runUntilIdle();
    ASSERT_EQ(ended.get_future().wait_for(30s), std::future_status::ready);
    engine.stop();

    // Ceiling division gives the block count: 5000 frames would give (5000 + 2047) / 2048 = 3
    // blocks.
    ASSERT_EQ(sizes.size(), (file->frameCount() + 2047) / 2048);
    for (std::size_t i = 0; i + 1 < sizes.size(); ++i) EXPECT_EQ(sizes[i], 2048u);
    // Only the last block is short, holding the remainder, for example 5000 % 2048 = 904.
    EXPECT_EQ(sizes.back(), file->frameCount() % 2048);
    // The concatenated samples equal the file's own, so nothing was dropped or reordered.
    EXPECT_EQ(samples, file->samples());
}

TEST_F(WavFileAudioEngineTest, InRealTimeStopsWhenTold)
{
    WavFileAudioEngine engine(file, WavFileAudioEngine::Pace::realTime);
    std::mutex mutex;
    std::condition_variable delivered;
    std::size_t blocks = 0;
    // In real time the tap runs off the test thread, so the count is guarded by the mutex and
    // signalled through the condition variable.
    engine.installTap(2048, file->format(), [&](std::shared_ptr<const PcmBlock>) {
        const std::lock_guard lock(mutex);
        ++blocks;
        delivered.notify_all();
    });
    bool reachedEnd = false;
    engine.setEndOfFileHandler([&] { reachedEnd = true; });
    async::ManualExecutor executor;
    auto started = async::spawn(executor, engine.start());
    executor.runUntilIdle();
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(delivered.wait_for(lock, 10s, [&] { return blocks > 0; }));
    }
    engine.stop();
    const std::size_t atStop = blocks;
    // 2048 frames at 48 kHz last about 42.7 ms, so fewer than ten blocks shows the delivery is
    // paced and not as fast as possible.
    EXPECT_LT(atStop, 10u) << "about one block every 43 ms";
    EXPECT_FALSE(reachedEnd);
    // A pause after stop must bring no further blocks and no end of file.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(blocks, atStop);
}

} // namespace
} // namespace orvane::platform
