/*
 * Maps a failed dictation's exception to a string-table key, then to the message text the user
 * sees. errorMessageKey rethrows the stored exception to reach its std::system_error code, and
 * keyOf looks that code up in a fixed table before falling back by category. errorMessage takes
 * the key first, then rethrows again to choose format arguments: a server's address, the recording
 * time limit, or none.
 */
#include "pipeline/ErrorMessageKey.h"

#include "pipeline/VoiceInputController.h"
#include "pipeline/VoiceInputError.h"
#include "platform/SpeechRecognizerError.h"
#include "speech/MicrophoneCaptureError.h"
#include "speech/SystemSpeechEngineError.h"
#include "speech/TextInsertionError.h"

#include <array>
#include <system_error>
#include <utility>

namespace orvane::pipeline {

namespace {

std::string_view keyOf(const std::error_code& code) noexcept
{
    // Searched in order by error_code equality (category and value), so several codes may share a
    // key, as the two insertion event failures do.
    static const std::array<std::pair<std::error_code, std::string_view>, 17> specific{{
        {speech::MicrophoneCaptureError::inputFormatUnavailable, "error.microphone.format"},
        {speech::MicrophoneCaptureError::permissionDenied, "error.microphone.permission"},
        {speech::MicrophoneCaptureError::startTimedOut, "error.microphone.timeout"},
        {speech::TextInsertionError::eventCreationFailed, "error.insertion.event"},
        {speech::TextInsertionError::deliveryFailed, "error.insertion.event"},
        {speech::TextInsertionError::pasteNotDelivered, "error.insertion.clipboard"},
        {speech::TextInsertionError::accessibilityPermissionDenied, "error.accessibility.permission"},
        {speech::SystemSpeechEngineError::localeUnsupported, "error.model.unsupported"},
        {speech::SystemSpeechEngineError::audioFormatUnavailable, "error.audio.format"},
        {speech::SystemSpeechEngineError::modelDownloadUnavailable, "error.model.download"},
        {platform::SpeechRecognizerError::noServerAddress, "error.speechServer.noAddress"},
        {platform::SpeechRecognizerError::serverNotAnswering, "error.speechServer.notAnswering.format"},
        {platform::SpeechRecognizerError::serverFailed, "error.speechServer.failed.format"},
        {platform::SpeechRecognizerError::malformedAnswer, "error.speechServer.malformedAnswer.format"},
        {platform::SpeechRecognizerError::answerTimedOut, "error.speechServer.timedOut.format"},
        {VoiceInputError::recordingInterrupted, "error.microphone.interrupted"},
        {VoiceInputError::recordingTimeLimitReached, "error.recording.timeLimit.format"},
    }};
    for (const auto& [candidate, key] : specific)
        if (code == candidate) return key;
    // Voice input errors not listed above land here, such as one other than an interruption or the
    // time limit.
    if (code.category() == voiceInputErrorCategory()) return "error.transcription.empty";
    return "error.transcription.failed";
}

} // namespace

std::string_view errorMessageKey(const std::exception_ptr& error) noexcept
{
    // A null pointer skips the rethrow and yields the generic key; catch(...) swallows any other
    // exception, so noexcept holds.
    try {
        if (error) std::rethrow_exception(error);
    } catch (const std::system_error& e) {
        return keyOf(e.code());
    } catch (...) {
    }
    return "error.transcription.failed";
}

std::string errorMessage(const std::exception_ptr& error, const platform::StringTables& strings)
{
    const std::string_view key = errorMessageKey(error);
    try {
        if (error) std::rethrow_exception(error);
    } catch (const platform::SpeechServerUnavailable& unavailable) {
        // This handler comes first, so an exception of this type gets its address as the argument
        // even if a later handler could also match.
        return strings.format(key, {unavailable.address()});
    } catch (const std::system_error& e) {
        if (e.code() == VoiceInputError::recordingTimeLimitReached)
            return strings.format(key, {VoiceInputController::recordingTimeLimit.count()});
    } catch (...) {
    }
    // Null errors, unknown exceptions and keys that take no arguments read the plain text.
    return strings.text(key);
}

} // namespace orvane::pipeline
