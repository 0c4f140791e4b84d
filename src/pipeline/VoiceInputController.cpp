/*
 * Runs each dictation as one task on the main executor. startRecording reads the settings, builds
 * the capture and an optional streaming session, and spawns runDictation. That task transcribes,
 * then hands off to insertBatch or finishStreaming, and sends anything thrown to handleFailure and
 * showFailure. recordingGeneration_, activeCapture_ and isRecordingAudio_ are the shared state
 * that every posted callback and every resumed coroutine step compares against before acting.
 * reset ends a dictation by hiding the overlay and clearing the task handle, and only that makes
 * the controller idle again.
 */
#include "pipeline/VoiceInputController.h"

#include "async/Cancellation.h"
#include "async/Sleep.h"
#include "base/Unicode.h"
#include "pipeline/ErrorMessageKey.h"
#include "pipeline/VoiceInputError.h"

#include <chrono>
#include <stdexcept>
#include <system_error>

namespace orvane::pipeline {

namespace {

// How long showFailure keeps a message up before resetting, unless a cancellation cuts the sleep
// short.
constexpr std::chrono::seconds failureDisplayDuration{3};
// How long finishStreaming shows the copied notice before resetting.
constexpr std::chrono::seconds copiedDisplayDuration{2};

// Throws through the enum's error_code conversion; inside the coroutines this propagates to
// runDictation's catch.
[[noreturn]] void fail(VoiceInputError error)
{
    throw std::system_error(error);
}


} // namespace

std::shared_ptr<VoiceInputController> VoiceInputController::create(Collaborators collaborators,
                                                                   async::Executor& mainExecutor,
                                                                   std::shared_ptr<const platform::StringTables> strings)
{
    return std::make_shared<VoiceInputController>(PrivateTag{}, std::move(collaborators), mainExecutor,
                                                  std::move(strings));
}

VoiceInputController::VoiceInputController(PrivateTag, Collaborators collaborators, async::Executor& mainExecutor,
                                           std::shared_ptr<const platform::StringTables> strings)
    : speechEngine_(std::move(collaborators.speechEngine)),
      insertionMethod_(std::move(collaborators.insertionMethod)),
      streamingInsertionMethod_(std::move(collaborators.streamingInsertionMethod)),
      postProcessor_(std::move(collaborators.postProcessor)),
      inputTimingProvider_(std::move(collaborators.inputTimingProvider)),
      directInsertionMethodProvider_(std::move(collaborators.directInsertionMethodProvider)),
      overlay_(std::move(collaborators.overlay)), inputHistory_(std::move(collaborators.inputHistory)),
      captureFactory_(std::move(collaborators.captureFactory)),
      streamingSessions_(std::move(collaborators.streamingSessions)), mainExecutor_(mainExecutor),
      strings_(std::move(strings))
{
    // postProcessor_ and streamingSessions_ are not checked here: the post-processor refuses an
    // empty function itself, and a missing session factory only makes streaming dictations fail
    // later.
    if (!speechEngine_ || !insertionMethod_ || !streamingInsertionMethod_ || !inputTimingProvider_ ||
        !directInsertionMethodProvider_ || !overlay_ || !inputHistory_ || !captureFactory_ || !strings_)
        throw std::invalid_argument("VoiceInputController: a collaborator is missing");
}

VoiceInputController::~VoiceInputController()
{
    // Without this the abandoned capture would keep its device and its stream open, and the
    // dictation would wait for an end of audio that never comes.
    if (activeCapture_) activeCapture_->stop();
    // The task holds the controller only weakly, so after this cancel its next lock fails and it
    // touches nothing.
    transcriptionTask_.cancel();
}

void VoiceInputController::startRecording()
{
    // A running task blocks a new dictation, even one that is only sleeping through a copied or
    // failure display; only reset clears the handle.
    if (transcriptionTask_) return;

    // Both settings are read once here, so a change during a dictation applies to the next one.
    const InputTiming timing = inputTimingProvider_();
    auto direct = directInsertionMethodProvider_();
    std::shared_ptr<StreamingSession> session;
    // A streaming dictation whose factory is missing gets nullptr here and fails only after
    // transcription, in finishStreaming.
    if (timing == InputTiming::streaming) session = makeStreamingSession(direct);
    auto capture = captureFactory_();

    // The new number makes every callback and task step of earlier dictations stale. For example,
    // a time-limit post from generation 3 that arrives during generation 4 does nothing.
    const std::int64_t generation = ++recordingGeneration_;
    activeCapture_ = capture;
    isRecordingAudio_ = true;
    // Installed before the capture is started in transcribeAndInsert, so the first levels already
    // reach the overlay.
    installLevelHandler(*capture, generation);
    overlay_->show(RecordingOverlayMode::recording, {}, 0);
    // This timer is never withdrawn; after a release, a cancel or a newer dictation,
    // stopAtTimeLimit ignores it.
    mainExecutor_.postDelayed(recordingTimeLimit, [weakSelf = weak_from_this(), generation] {
        if (const auto self = weakSelf.lock()) self->stopAtTimeLimit(generation);
    });
    // Spawned after the generation and activeCapture_ are set, so the task's current-checks see
    // this dictation as current.
    transcriptionTask_ = async::spawn(
        mainExecutor_, runDictation(weak_from_this(), Dictation{std::move(capture), std::move(session), timing,
                                                                generation, std::move(direct)}));
}

// The generation stays unchanged, so the running dictation remains current and goes on to
// transcribe what was recorded once the capture's audio ends.
void VoiceInputController::stopRecording()
{
    isRecordingAudio_ = false;
    if (activeCapture_) activeCapture_->stop();
}

void VoiceInputController::stopAtTimeLimit(std::int64_t generation)
{
    // Skipped when the recording already ended or a newer dictation has started.
    if (!isRecordingAudio_ || recordingGeneration_ != generation) return;
    // Remembered so that endedByItself can report, after insertion, that the limit stopped this
    // recording.
    timeLimitedGeneration_ = generation;
    stopRecording();
}

std::exception_ptr VoiceInputController::endedByItself(const Dictation& dictation) const
{
    // Interruption is checked first, so a capture that was both cut off and time-limited reports
    // the interruption.
    if (dictation.capture->wasInterrupted())
        return std::make_exception_ptr(std::system_error(VoiceInputError::recordingInterrupted));
    if (timeLimitedGeneration_ == dictation.generation)
        return std::make_exception_ptr(std::system_error(VoiceInputError::recordingTimeLimitReached));
    // nullptr: the user released the shortcut, and the dictation ends with no message.
    return nullptr;
}

void VoiceInputController::cancel()
{
    // Bumping the generation first makes every pending step of the old dictation stale.
    // handleFailure then returns early, which is why this method resets the overlay itself.
    ++recordingGeneration_;
    isRecordingAudio_ = false;
    if (activeCapture_) activeCapture_->stop();
    transcriptionTask_.cancel();
    reset();
}

std::shared_ptr<StreamingSession> VoiceInputController::makeStreamingSession(
    const std::shared_ptr<speech::TextInsertionMethod>& direct) const
{
    if (direct) {
        // The try-out field is always the target, and what the session could not type there
        // has nowhere else to go.
        if (!streamingSessions_.withTargetCheck) return nullptr;
        return streamingSessions_.withTargetCheck(
            direct, postProcessor_, [] { return true; }, [](const std::string&) {});
    }
    // A missing factory yields nullptr, which finishStreaming turns into
    // streamingSessionUnavailable.
    if (!streamingSessions_.forFrontmostApplication) return nullptr;
    return streamingSessions_.forFrontmostApplication(streamingInsertionMethod_, postProcessor_);
}

void VoiceInputController::installLevelHandler(speech::AudioCaptureSource& capture, std::int64_t generation)
{
    // Called on the capture's audio thread: only hand the level over to the main thread.
    capture.setAudioLevelHandler([weakSelf = weak_from_this(), executor = &mainExecutor_, generation](float level) {
        executor->post([weakSelf, generation, level] {
            const auto self = weakSelf.lock();
            // Drops levels that arrive after a stop, a failure or a newer dictation, so they
            // cannot overwrite a failure message or a later overlay.
            if (!self || !self->isRecordingAudio_ || self->recordingGeneration_ != generation) return;
            self->overlay_->show(RecordingOverlayMode::recording, {}, level);
        });
    });
}

bool VoiceInputController::isCurrent(const Dictation& dictation) const noexcept
{
    // Both checks are needed: reset clears activeCapture_ without changing the generation, so a
    // finished dictation's generation can still match.
    return recordingGeneration_ == dictation.generation && activeCapture_ && activeCapture_ == dictation.capture;
}

std::shared_ptr<VoiceInputController> VoiceInputController::lockIfCurrent(const WeakController& weakSelf,
                                                                         const Dictation& dictation, bool cancelled)
{
    auto self = weakSelf.lock();
    if (!self || cancelled || !self->isCurrent(dictation)) return nullptr;
    return self;
}

// Assigns an empty handle rather than calling cancel, since the running task itself calls this at
// its end; isIdle then turns true.
void VoiceInputController::reset()
{
    isRecordingAudio_ = false;
    overlay_->hide();
    activeCapture_.reset();
    transcriptionTask_ = {};
}

void VoiceInputController::recordStreamingTranscript(const StreamingSession& session)
{
    const std::string processed = session.processedTranscript();
    // The history gets the session's processed text, not the raw transcript; text that is only
    // whitespace is not recorded.
    const std::string_view trimmed = base::trimmingWhitespaceAndNewlines(processed);
    if (!trimmed.empty()) inputHistory_->record(std::string(trimmed));
}

async::Task<void> VoiceInputController::runDictation(WeakController weakSelf, Dictation dictation)
{
    // Returns before starting the capture when the controller is already gone.
    if (weakSelf.expired()) co_return;
    std::exception_ptr failure;
    try {
        co_await transcribeAndInsert(weakSelf, dictation);
    } catch (...) {
        failure = std::current_exception();
    }
    // The failure is handled outside the catch block because co_await may not appear inside a
    // handler.
    if (failure) co_await handleFailure(std::move(weakSelf), dictation.generation, std::move(failure));
}

// Ends normally when the dictation is over or abandoned; throws what the failure display shows.
async::Task<void> VoiceInputController::transcribeAndInsert(WeakController weakSelf, Dictation dictation)
{
    std::shared_ptr<speech::SpeechEngine> engine;
    {
        const auto self = weakSelf.lock();
        if (!self) co_return;
        // The engine is copied out so the controller is not held through the long transcription.
        engine = self->speechEngine_;
    }

    speech::AudioStream audio = co_await dictation.capture->start();

    // The engine may report from any thread; the consumer applies the updates one at a time on
    // this executor, and the session sees them in order.
    const async::AsyncChannel<speech::SpeechTranscriptionUpdate> updates;
    const async::TaskContext& context = co_await async::currentContext();
    // The consumer runs on this task's executor, so session updates interleave with the main
    // thread's other work one at a time.
    const auto consumer =
        async::spawn(*context.executor, consumeUpdates(weakSelf, dictation.capture, dictation.session, updates));
    // A cancelled dictation types nothing more: keys still held back are withdrawn.
    const async::CancellationRegistration cancelConsumer(context.token, [consumer] { consumer.cancel(); });

    std::string text;
    std::exception_ptr transcriptionFailure;
    // Named, not written inside the co_await: g++ 12 destroys a lambda temporary there twice.
    auto forwardUpdate = [updates](const speech::SpeechTranscriptionUpdate& update) { updates.send(update); };
    try {
        text = co_await engine->transcribe(std::move(audio), std::move(forwardUpdate));
    } catch (...) {
        transcriptionFailure = std::current_exception();
    }
    // Closing ends the consumer's receive loop. Joining before the rethrow ensures every update
    // has reached the session before finish, and also before a failure is shown.
    updates.close();
    co_await consumer.join();
    if (transcriptionFailure) std::rethrow_exception(transcriptionFailure);

    const bool cancelled = co_await async::isCancelled();
    // A cancel or a new dictation during transcription means nothing is inserted and nothing is
    // shown.
    if (!lockIfCurrent(weakSelf, dictation, cancelled)) co_return;

    std::string trimmed(base::trimmingWhitespaceAndNewlines(text));
    // A transcript that is only whitespace fails here, before post-processing, in both timings.
    if (trimmed.empty()) fail(VoiceInputError::emptyTranscript);

    if (dictation.timing == InputTiming::batch)
        co_await insertBatch(std::move(weakSelf), std::move(dictation), std::move(trimmed));
    else
        co_await finishStreaming(std::move(weakSelf), std::move(dictation), std::move(trimmed));
}

async::Task<void> VoiceInputController::insertBatch(WeakController weakSelf, Dictation dictation, std::string trimmed)
{
    async::Task<TranscriptPostProcessingResult> processing;
    std::shared_ptr<speech::TextInsertionMethod> method;
    {
        const auto self = weakSelf.lock();
        if (!self) co_return;
        // The processing task and the method are taken under the lock, but awaited after it is
        // released. A direct method from the provider takes precedence over the paste technique.
        processing = self->postProcessor_.processText(std::move(trimmed));
        method = dictation.direct ? dictation.direct : self->insertionMethod_;
    }
    const TranscriptPostProcessingResult result = co_await std::move(processing);

    {
        const bool cancelled = co_await async::isCancelled();
        const auto self = lockIfCurrent(weakSelf, dictation, cancelled);
        if (!self) co_return;
        // Post-processing can strip a non-empty transcript entirely; that fails in the same way.
        if (result.text.empty()) fail(VoiceInputError::emptyTranscript);
        self->overlay_->show(RecordingOverlayMode::processing, {}, 0);
        // Recorded before inserting, so that text whose insertion fails can still be copied from
        // the history. The whitespace flags matter only between streamed pieces.
        self->inputHistory_->record(result.text);
    }

    // The insert runs with the controller unlocked; a cancel during it shows up afterwards as a
    // changed generation.
    co_await method->insert(result.text);

    std::exception_ptr endedEarly;
    {
        const auto self = weakSelf.lock();
        if (!self || self->recordingGeneration_ != dictation.generation) co_return;
        endedEarly = self->endedByItself(dictation);
        if (!endedEarly) {
            self->reset();
            co_return;
        }
    }
    // Not a failure: this shows why the recording stopped, after its text was inserted.
    co_await showFailure(std::move(weakSelf), dictation.generation, std::move(endedEarly));
}

async::Task<void> VoiceInputController::finishStreaming(WeakController weakSelf, Dictation dictation,
                                                        std::string trimmed)
{
    // The factory gave no session, so there is nothing to finish the streamed text with.
    if (!dictation.session) fail(VoiceInputError::streamingSessionUnavailable);

    bool copied = false;
    std::exception_ptr endedEarly;
    std::exception_ptr finishFailure;
    try {
        // finish reports whether the text ended up on the pasteboard instead of being typed.
        copied = co_await dictation.session->finish(std::move(trimmed));
    } catch (...) {
        finishFailure = std::current_exception();
    }

    {
        const bool cancelled = co_await async::isCancelled();
        const auto self = weakSelf.lock();
        if (!self || cancelled || self->recordingGeneration_ != dictation.generation) co_return;
        // Also after a failed finish: what was typed before the failure belongs in the history.
        self->recordStreamingTranscript(*dictation.session);
        // Rethrown only after the history is recorded, so handleFailure then shows the message.
        if (finishFailure) std::rethrow_exception(finishFailure);
        // Text on the pasteboard was not inserted: saying where it is matters more.
        if (!copied) endedEarly = self->endedByItself(dictation);
        if (!copied && !endedEarly) {
            self->reset();
            co_return;
        }
        // With copied set, endedEarly stays empty, and the copied notice wins over a cut-off
        // message.
        if (copied) self->overlay_->show(RecordingOverlayMode::copied, self->strings_->text("overlay.copied"), 0);
    }
    if (endedEarly) {
        co_await showFailure(std::move(weakSelf), dictation.generation, std::move(endedEarly));
        co_return;
    }

    // An interrupted wait goes to the failure routine, which sees the cancelled task.
    co_await async::sleepFor(copiedDisplayDuration);
    const auto self = weakSelf.lock();
    // Resets only when no newer dictation or cancel has taken over during the wait.
    if (self && self->recordingGeneration_ == dictation.generation) self->reset();
}

async::Task<void> VoiceInputController::consumeUpdates(WeakController weakSelf,
                                                       std::shared_ptr<speech::AudioCaptureSource> capture,
                                                       std::shared_ptr<StreamingSession> session,
                                                       async::AsyncChannel<speech::SpeechTranscriptionUpdate> updates)
{
    // receive yields nothing once transcribeAndInsert closes the channel.
    while (const auto update = co_await updates.receive()) {
        {
            const auto self = weakSelf.lock();
            // Stops as soon as this capture is no longer active (after a cancel, a reset or a
            // newer dictation); later updates are not applied.
            if (!self || self->activeCapture_ != capture) co_return;
        }
        // Batch dictations have no session: their updates are only drained.
        if (session) co_await session->receive(update->finalizedText);
    }
}

async::Task<void> VoiceInputController::handleFailure(WeakController weakSelf, std::int64_t generation,
                                                      std::exception_ptr error)
{
    const bool cancelled = co_await async::isCancelled();
    {
        const auto self = weakSelf.lock();
        // A changed generation means that cancel or a newer dictation already owns the overlay.
        if (!self || self->recordingGeneration_ != generation) co_return;
        // A cancellation that left the generation unchanged, such as an interrupted copied-notice
        // wait, ends quietly with reset and no message.
        if (cancelled) {
            self->reset();
            co_return;
        }
    }
    co_await showFailure(std::move(weakSelf), generation, std::move(error));
}

async::Task<void> VoiceInputController::showFailure(WeakController weakSelf, std::int64_t generation,
                                                    std::exception_ptr error)
{
    {
        const auto self = weakSelf.lock();
        if (!self) co_return;
        // A failure can come while the shortcut is still held: the recording is over then, so
        // the microphone closes and the levels that still arrive leave the message in place.
        self->isRecordingAudio_ = false;
        if (self->activeCapture_) self->activeCapture_->stop();
        self->overlay_->show(RecordingOverlayMode::failure, errorMessage(error, *self->strings_), 0);
    }
    try {
        co_await async::sleepFor(failureDisplayDuration);
    } catch (const std::system_error&) {
        // Interrupted by cancellation: the display simply ends early.
    }
    const auto self = weakSelf.lock();
    // The generation check keeps a late wake-up from hiding the overlay of a newer dictation.
    if (self && self->recordingGeneration_ == generation) self->reset();
}

} // namespace orvane::pipeline
