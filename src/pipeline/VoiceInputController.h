#pragma once

#include "async/Executor.h"
#include "async/Spawn.h"
#include "pipeline/InputHistoryRecording.h"
#include "pipeline/InputTiming.h"
#include "pipeline/OverlayController.h"
#include "pipeline/StreamingSession.h"
#include "pipeline/StreamingSessionFactory.h"
#include "pipeline/TranscriptPostProcessor.h"
#include "platform/StringTables.h"
#include "speech/AudioCaptureSource.h"
#include "speech/SpeechEngine.h"
#include "speech/TextInsertionMethod.h"

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>

namespace orvane::pipeline {

// Drives one dictation from the press of the shortcut to the inserted text: owns the capture
// source, shows the overlay with the live level, feeds the audio to the speech engine,
// post-processes the transcript and inserts it, all at once after the release (batch timing) or
// piece by piece through a streaming session (streaming timing). Every finished transcript goes
// to the history; every failure shows a message in the overlay for 3 seconds. A failure that
// comes while the shortcut is still held ends the recording: the capture stops and the level
// no longer reaches the overlay, so the message stays for its 3 seconds. A recording that the
// capture source ended by itself (an unplugged microphone) ends the dictation as a release does;
// once what was heard is inserted, the overlay says for 3 seconds that it was cut off. A recording
// that reaches `recordingTimeLimit` ends the same way, and the overlay then names the limit.
//
// Lives on the main thread; its operations return at once and the dictation runs in a task on
// the main executor. Tasks hold the controller weakly, and every step after a suspension
// re-checks the dictation's generation, the active capture source and cancellation, so a
// dictation that was cancelled or replaced never touches the overlay, the history or the
// insertion target again.
class VoiceInputController : public std::enable_shared_from_this<VoiceInputController> {
    // Only `create` constructs, so that every controller is shared and its tasks can hold it weakly.
    struct PrivateTag {
        explicit PrivateTag() = default;
    };

public:
    // The longest recording: a release that never comes (a desktop's key binding can miss it)
    // must not leave the microphone open for good. Far above a spoken paragraph, which takes
    // about a minute, so a dictation the user meant is never cut short by it.
    static constexpr std::chrono::minutes recordingTimeLimit{5};

    // Given at construction; never change. Every member must be set except the constructions
    // of `streamingSessions`: one that is missing leaves streaming dictations of that kind
    // without a session, which then fail.
    struct Collaborators {
        std::shared_ptr<speech::SpeechEngine> speechEngine;
        // Batch timing's technique (pasting).
        std::shared_ptr<speech::TextInsertionMethod> insertionMethod;
        // Streaming timing's technique (typing), used through the streaming session.
        std::shared_ptr<speech::TextInsertionMethod> streamingInsertionMethod;
        TranscriptPostProcessor postProcessor;
        // Asked at every start, so a changed setting applies to the next dictation.
        std::function<InputTiming()> inputTimingProvider;
        // Asked at every start; a method it returns replaces both techniques for that dictation.
        std::function<std::shared_ptr<speech::TextInsertionMethod>()> directInsertionMethodProvider;
        std::shared_ptr<OverlayController> overlay;
        std::shared_ptr<InputHistoryRecording> inputHistory;
        // Makes a new capture source for every dictation.
        std::function<std::shared_ptr<speech::AudioCaptureSource>()> captureFactory;
        StreamingSessionFactory streamingSessions;
    };

    // Throws std::invalid_argument when a required collaborator is missing. The executor (the
    // main thread's) must outlive the controller; `strings` gives the overlay's messages.
    [[nodiscard]] static std::shared_ptr<VoiceInputController> create(
        Collaborators collaborators, async::Executor& mainExecutor,
        std::shared_ptr<const platform::StringTables> strings);
    VoiceInputController(PrivateTag, Collaborators collaborators, async::Executor& mainExecutor,
                         std::shared_ptr<const platform::StringTables> strings);

    // Stops the running capture and cancels the running dictation, which then ends at its
    // next check without touching anything.
    ~VoiceInputController();
    VoiceInputController(const VoiceInputController&) = delete;
    VoiceInputController& operator=(const VoiceInputController&) = delete;

    // Begins a dictation unless one is still running, including its copied or failure display.
    void startRecording();
    // Ends the recording; the dictation finishes by itself.
    void stopRecording();
    // Abandons the running dictation, whatever its state, and hides the overlay at once.
    void cancel();

    // No dictation is running (nor showing its copied or failure message).
    [[nodiscard]] bool isIdle() const noexcept { return !transcriptionTask_; }
    [[nodiscard]] bool isRecordingAudio() const noexcept { return isRecordingAudio_; }
    [[nodiscard]] std::int64_t recordingGeneration() const noexcept { return recordingGeneration_; }

private:
    // What one dictation's tasks carry.
    struct Dictation {
        std::shared_ptr<speech::AudioCaptureSource> capture;
        std::shared_ptr<StreamingSession> session;
        InputTiming timing;
        std::int64_t generation;
        std::shared_ptr<speech::TextInsertionMethod> direct;
    };
    using WeakController = std::weak_ptr<VoiceInputController>;

    [[nodiscard]] std::shared_ptr<StreamingSession> makeStreamingSession(
        const std::shared_ptr<speech::TextInsertionMethod>& direct) const;
    void installLevelHandler(speech::AudioCaptureSource& capture, std::int64_t generation);
    // Ends the recording of dictation `generation` when it is still recording.
    void stopAtTimeLimit(std::int64_t generation);
    // What the overlay tells once the text of `dictation` is inserted, if its recording ended by
    // itself: the microphone cut it off, or it reached the time limit.
    [[nodiscard]] std::exception_ptr endedByItself(const Dictation& dictation) const;
    // The dictation's generation is still the current one and its capture the active one.
    [[nodiscard]] bool isCurrent(const Dictation& dictation) const noexcept;
    // The controller, when it still exists, the dictation is current and its task not cancelled.
    [[nodiscard]] static std::shared_ptr<VoiceInputController> lockIfCurrent(const WeakController& weakSelf,
                                                                           const Dictation& dictation, bool cancelled);
    void reset();
    void recordStreamingTranscript(const StreamingSession& session);

    // The dictation task and its parts. Coroutines with parameters by value: they hold the
    // controller only weakly and lock it between suspensions.
    static async::Task<void> runDictation(WeakController weakSelf, Dictation dictation);
    static async::Task<void> transcribeAndInsert(WeakController weakSelf, Dictation dictation);
    static async::Task<void> insertBatch(WeakController weakSelf, Dictation dictation, std::string trimmed);
    static async::Task<void> finishStreaming(WeakController weakSelf, Dictation dictation, std::string trimmed);
    static async::Task<void> consumeUpdates(WeakController weakSelf, std::shared_ptr<speech::AudioCaptureSource> capture,
                                            std::shared_ptr<StreamingSession> session,
                                            async::AsyncChannel<speech::SpeechTranscriptionUpdate> updates);
    static async::Task<void> handleFailure(WeakController weakSelf, std::int64_t generation, std::exception_ptr error);
    static async::Task<void> showFailure(WeakController weakSelf, std::int64_t generation, std::exception_ptr error);

    const std::shared_ptr<speech::SpeechEngine> speechEngine_;
    const std::shared_ptr<speech::TextInsertionMethod> insertionMethod_;
    const std::shared_ptr<speech::TextInsertionMethod> streamingInsertionMethod_;
    const TranscriptPostProcessor postProcessor_;
    const std::function<InputTiming()> inputTimingProvider_;
    const std::function<std::shared_ptr<speech::TextInsertionMethod>()> directInsertionMethodProvider_;
    const std::shared_ptr<OverlayController> overlay_;
    const std::shared_ptr<InputHistoryRecording> inputHistory_;
    const std::function<std::shared_ptr<speech::AudioCaptureSource>()> captureFactory_;
    const StreamingSessionFactory streamingSessions_;
    async::Executor& mainExecutor_;
    const std::shared_ptr<const platform::StringTables> strings_;

    std::shared_ptr<speech::AudioCaptureSource> activeCapture_;
    async::TaskHandle<void> transcriptionTask_;
    bool isRecordingAudio_ = false;
    std::int64_t recordingGeneration_ = 0;
    // The generation of the last dictation whose recording the time limit ended.
    std::int64_t timeLimitedGeneration_ = 0;
};

} // namespace orvane::pipeline
