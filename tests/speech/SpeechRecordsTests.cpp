/*
 * Checks the speech value types. SpeechTranscriptionUpdate fills in its finalized text by default
 * and compares all four fields. SpeechModelStatus converts to and from exact raw strings. Each
 * error enumeration converts to a std::error_code in a category of its own.
 */
#include "async/ErrorCategory.h"
#include "speech/MicrophoneCaptureError.h"
#include "speech/SpeechModelStatus.h"
#include "speech/SpeechTranscriptionUpdate.h"
#include "speech/SystemSpeechEngineError.h"
#include "speech/TextInsertionError.h"

#include <gtest/gtest.h>

#include <string>
#include <system_error>

namespace orvane::speech {
namespace {

TEST(SpeechTranscriptionUpdate, FinalizedTextDefaultsToTheTextOfAFinalResult)
{
    // When no finalized text is given, a final update takes its whole text as finalized and a
    // tentative update takes an empty string.
    const SpeechTranscriptionUpdate final("こんにちは", std::nullopt, "", true);
    EXPECT_EQ(final.finalizedText, "こんにちは");

    const SpeechTranscriptionUpdate tentative("こんに", std::nullopt, "こんに", false);
    EXPECT_EQ(tentative.finalizedText, "");

    // A finalized text that is given is kept as is, even on a tentative update.
    const SpeechTranscriptionUpdate given("今日は晴れ", "今日は", "晴れ", false);
    EXPECT_EQ(given.text, "今日は晴れ");
    EXPECT_EQ(given.finalizedText, "今日は");
    EXPECT_EQ(given.volatileText, "晴れ");
    EXPECT_FALSE(given.isFinal);
}

TEST(SpeechTranscriptionUpdate, ComparesAllFourFields)
{
    // Each inequality below changes exactly one field: isFinal, the finalized text, the volatile
    // text, then the text.
    const SpeechTranscriptionUpdate base("ab", "a", "b", false);
    EXPECT_EQ(base, SpeechTranscriptionUpdate("ab", "a", "b", false));
    EXPECT_NE(base, SpeechTranscriptionUpdate("ab", "a", "b", true));
    EXPECT_NE(base, SpeechTranscriptionUpdate("ab", "ab", "b", false));
    EXPECT_NE(base, SpeechTranscriptionUpdate("ab", "a", "", false));
    EXPECT_NE(base, SpeechTranscriptionUpdate("a", "a", "b", false));
}

TEST(SpeechModelStatus, RoundTripsItsRawValues)
{
    // All four statuses must survive the trip through their raw string and back.
    for (const auto status : {SpeechModelStatus::unsupported, SpeechModelStatus::supported,
                              SpeechModelStatus::downloading, SpeechModelStatus::installed}) {
        EXPECT_EQ(speechModelStatusFromRawValue(rawValue(status)), status) << rawValue(status);
    }
    EXPECT_EQ(rawValue(SpeechModelStatus::downloading), "downloading");
}

TEST(SpeechModelStatus, MatchesRawValuesExactly)
{
    // Matching is exact: no case folding, no trimming of spaces and no prefixes, and an empty or
    // unknown string gives nullopt.
    for (const char* raw : {"Installed", "INSTALLED", " installed", "installed ", "install", "", "unknown"})
        EXPECT_EQ(speechModelStatusFromRawValue(raw), std::nullopt) << '"' << raw << '"';
}

TEST(SpeechErrors, AreDistinctCasesOfTheirOwnCategories)
{
    // The enumeration converts to an error_code implicitly. Its message is the case's name and its
    // category's name is the enumeration's name.
    const std::error_code accessibility = TextInsertionError::accessibilityPermissionDenied;
    EXPECT_EQ(accessibility, TextInsertionError::accessibilityPermissionDenied);
    EXPECT_NE(accessibility, TextInsertionError::eventCreationFailed);
    EXPECT_EQ(accessibility.message(), "accessibilityPermissionDenied");
    EXPECT_STREQ(accessibility.category().name(), "TextInsertionError");

    // The same number in different enumerations is a different error.
    const std::error_code permission = MicrophoneCaptureError::permissionDenied;
    EXPECT_EQ(permission.value(), accessibility.value());
    EXPECT_NE(permission, accessibility);
    EXPECT_EQ(std::error_code(MicrophoneCaptureError::inputFormatUnavailable).message(), "inputFormatUnavailable");

    const std::error_code download = SystemSpeechEngineError::modelDownloadUnavailable;
    EXPECT_EQ(download.message(), "modelDownloadUnavailable");
    EXPECT_STREQ(download.category().name(), "SystemSpeechEngineError");
    // holdsError looks inside the exception_ptr for a system_error and compares its code with the
    // given case.
    EXPECT_TRUE(async::holdsError(std::make_exception_ptr(std::system_error(download)),
                                  SystemSpeechEngineError::modelDownloadUnavailable))
        << "thrown as std::system_error, recognised by its case";
}

} // namespace
} // namespace orvane::speech
