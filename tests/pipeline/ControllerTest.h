/*
 * Builds a VoiceInputController whose collaborators are fakes sharing one event log, all run on a
 * manual executor, so tests drive each step by hand. SetUp gives the log to every fake and then
 * creates the controller. Its providers read the fixture fields timing and direct each time they
 * are called, so a test may change those fields after SetUp. Each capture the controller asks for
 * is made fresh, logged, optionally arranged by configureCapture and kept in captures, so
 * capture() reaches the newest one. press, speak and release each run the executor until idle
 * after their step, and dictate chains them after queuing one transcription.
 */
#pragma once

#include "async/ManualExecutor.h"
#include "pipeline/VoiceInputController.h"
#include "support/EventLog.h"
#include "support/FakeAudioCaptureSource.h"
#include "support/FakeSpeechEngine.h"
#include "support/FakeStreamingSession.h"
#include "support/KeyStringTables.h"
#include "support/RecordingHistory.h"
#include "support/RecordingInsertionMethod.h"
#include "support/RecordingOverlay.h"
#include "support/RecordingPostProcessor.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

namespace orvane::pipeline {

using namespace std::chrono_literals;
using Shown = orvane::testing::RecordingOverlay::Shown;

// A controller wired to fakes that all write to one event log, on a manual executor. The
// strings are the keys themselves, so tests read which message was chosen. Public, so that
// tables of cases can arrange the fakes through a reference to the fixture.
class ControllerTest : public ::testing::Test {
public:
    void SetUp() override
    {
        // The three insertion methods share the log with the engine, overlay, history and
        // post-processor, so all their calls land in one ordered record.
        for (const auto& method : {paste, typing, tryIt}) method->log = log;
        engine->log = log;
        overlay->log = log;
        history->log = log;
        postProcessor->log = log;
        // streamingSessionFactory is virtual and is called here in SetUp rather than in a
        // constructor, so a derived fixture's override takes effect.
        controller = VoiceInputController::create(
            {
                .speechEngine = engine,
                .insertionMethod = paste,
                .streamingInsertionMethod = typing,
                .postProcessor = postProcessor->processor(),
                .inputTimingProvider =
                    [this] {
                        // Counted so that tests can tell how often the controller asked for the
                        // timing.
                        ++timingRequests;
                        return timing;
                    },
                .directInsertionMethodProvider = [this] { return direct; },
                .overlay = overlay,
                .inputHistory = history,
                .captureFactory =
                    [this] {
                        // A new fake per call, given the shared log; configureCapture, when set,
                        // arranges it before the controller receives it.
                        auto capture = std::make_shared<orvane::testing::FakeAudioCaptureSource>();
                        capture->log = log;
                        if (configureCapture) configureCapture(*capture);
                        // Kept in order, so capture() returns the newest one while earlier ones
                        // stay alive for inspection.
                        captures.push_back(capture);
                        log->add("captureFactory");
                        return capture;
                    },
                .streamingSessions = streamingSessionFactory(),
            },
            executor, std::make_shared<orvane::testing::KeyStringTables>());
    }

    // How the controller makes streaming sessions: fakes, unless a fixture makes real ones.
    virtual StreamingSessionFactory streamingSessionFactory() { return sessions.factory(); }

    // Every dictation ends and every task finishes, so nothing is left suspended; past the time
    // limit, whose check every recording leaves behind.
    void TearDown() override
    {
        // The controller is dropped first so its own pending work can end.
        controller.reset();
        // Advancing one minute past recordingTimeLimit fires the limit check that any recording
        // leaves behind.
        executor.advance(VoiceInputController::recordingTimeLimit + 1min);
        // A task still waiting here means something was left suspended.
        EXPECT_EQ(executor.pendingCount(), 0u);
    }

    // The capture source of the latest dictation.
    orvane::testing::FakeAudioCaptureSource& capture() { return *captures.back(); }

    void press()
    {
        // runUntilIdle lets every piece of work this step made ready finish, without moving the
        // clock.
        controller->startRecording();
        executor.runUntilIdle();
    }
    void release()
    {
        controller->stopRecording();
        executor.runUntilIdle();
    }
    void speak(int buffers = 1)
    {
        // Each buffer holds the same three mono samples; the count matters to an engine scripted
        // per buffer.
        for (int i = 0; i < buffers; ++i) capture().deliver(orvane::testing::monoBuffer({0.1f, -0.1f, 0.2f}));
        executor.runUntilIdle();
    }
    // A whole dictation in which the engine hears `text`.
    void dictate(const std::string& text)
    {
        // Queued before the dictation starts, so the engine has it ready when recording begins.
        engine->enqueue(orvane::testing::FakeSpeechEngine::saying(text));
        press();
        speak();
        release();
    }

    // The overlay state for recording at this level, with no message key.
    static Shown recordingAt(float level) { return {RecordingOverlayMode::recording, "", level}; }
    // The overlay state for a failure showing this key, with level zero.
    static Shown failure(const std::string& key) { return {RecordingOverlayMode::failure, key, 0}; }
    template <typename E>
    static std::exception_ptr errorOf(E code)
    {
        // Wraps an error enum in a std::system_error, so errors are built the same way the
        // production code reports them.
        return std::make_exception_ptr(std::system_error(code));
    }

    std::shared_ptr<orvane::testing::EventLog> log = std::make_shared<orvane::testing::EventLog>();
    async::ManualExecutor executor;
    std::shared_ptr<orvane::testing::FakeSpeechEngine> engine = std::make_shared<orvane::testing::FakeSpeechEngine>();
    std::shared_ptr<orvane::testing::RecordingInsertionMethod> paste =
        std::make_shared<orvane::testing::RecordingInsertionMethod>("clipboard-command-v");
    std::shared_ptr<orvane::testing::RecordingInsertionMethod> typing =
        std::make_shared<orvane::testing::RecordingInsertionMethod>("unicode-keyboard-events");
    std::shared_ptr<orvane::testing::RecordingInsertionMethod> tryIt =
        std::make_shared<orvane::testing::RecordingInsertionMethod>("onboarding-try-it-direct");
    std::shared_ptr<orvane::testing::RecordingPostProcessor> postProcessor =
        std::make_shared<orvane::testing::RecordingPostProcessor>();
    std::shared_ptr<orvane::testing::RecordingOverlay> overlay = std::make_shared<orvane::testing::RecordingOverlay>();
    std::shared_ptr<orvane::testing::RecordingHistory> history = std::make_shared<orvane::testing::RecordingHistory>();
    orvane::testing::FakeStreamingSessionMaker sessions;

    // Batch unless a test changes it; the provider returns whatever this holds when it is called.
    InputTiming timing = InputTiming::batch;
    int timingRequests = 0;
    // Null unless a test sets it, for example to tryIt; the provider returns it on each call.
    std::shared_ptr<speech::TextInsertionMethod> direct;
    std::function<void(orvane::testing::FakeAudioCaptureSource&)> configureCapture;
    std::vector<std::shared_ptr<orvane::testing::FakeAudioCaptureSource>> captures;

    // Created in SetUp and reset first in TearDown.
    std::shared_ptr<VoiceInputController> controller;
};

} // namespace orvane::pipeline
