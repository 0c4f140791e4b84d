/*
 * Checks how PermissionController turns the reports of a FakeSystemPermissions into
 * PermissionState values. It also checks how it asks for each permission and which
 * privacy-settings addresses it will open. The controller reads the system on refresh() and
 * publishes changes to its observers. The microphone request suspends until the system answers,
 * which can happen on another thread. The result is applied only once the main executor runs.
 * Anchors are checked before anything opens, and privacySettingsOpener reports the opener name the
 * system offers for each anchor.
 */
#include "app/PermissionController.h"
#include "async/ManualExecutor.h"
#include "async/Spawn.h"
#include "support/FakeSystemPermissions.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

namespace orvane::app {
namespace {

using platform::MicrophoneAuthorizationStatus;
using testing::FakeSystemPermissions;

// restricted maps to denied. The values 4 and -1 lie outside the named statuses, and both map to
// denied as well.
TEST(PermissionController, MapsTheSystemsMicrophoneStatus)
{
    const struct {
        MicrophoneAuthorizationStatus status;
        PermissionState state;
    } cases[] = {
        {MicrophoneAuthorizationStatus::notDetermined, PermissionState::notDetermined},
        {MicrophoneAuthorizationStatus::restricted, PermissionState::denied},
        {MicrophoneAuthorizationStatus::denied, PermissionState::denied},
        {MicrophoneAuthorizationStatus::authorized, PermissionState::authorized},
        {static_cast<MicrophoneAuthorizationStatus>(4), PermissionState::denied},
        {static_cast<MicrophoneAuthorizationStatus>(-1), PermissionState::denied},
    };
    for (const auto& c : cases) {
        FakeSystemPermissions system;
        system.microphoneStatus = c.status;
        // Each case builds a new fake and a new controller, so no earlier case's status carries
        // over.
        PermissionController controller(system);
        controller.refresh();
        EXPECT_EQ(controller.microphone(), c.state) << "status " << static_cast<int>(c.status);
    }
}

// An untrusted accessibility state reads as notDetermined, never denied. When trust is withdrawn
// after it was granted, observers see the state go from authorized back to notDetermined.
TEST(PermissionController, AccessibilityIsAuthorizedOrNotDeterminedButNeverDenied)
{
    FakeSystemPermissions system;
    PermissionController controller(system);
    EXPECT_EQ(controller.microphone(), PermissionState::notDetermined);
    EXPECT_EQ(controller.accessibility(), PermissionState::notDetermined);

    std::vector<PermissionState> published;
    const auto subscription = controller.observeAccessibility([&](const auto& state) { published.push_back(state); });
    system.accessibilityTrusted = true;
    controller.refresh();
    system.accessibilityTrusted = false; // trust taken away in the settings
    controller.refresh();
    EXPECT_EQ(published, (std::vector{PermissionState::authorized, PermissionState::notDetermined}));
}

// Each accessibility request shows the system prompt, then refreshes the state at once. So a trust
// granted before the second call is reported as authorized straight away. The same refresh also
// reads the microphone status.
TEST(PermissionController, TheAccessibilityRequestShowsThePromptAndRefreshesAtOnce)
{
    FakeSystemPermissions system;
    system.microphoneStatus = MicrophoneAuthorizationStatus::authorized;
    PermissionController controller(system);

    controller.requestAccessibilityAccess(); // the user declines the prompt
    EXPECT_EQ(system.promptCount(), 1);
    EXPECT_EQ(controller.accessibility(), PermissionState::notDetermined);
    EXPECT_EQ(controller.microphone(), PermissionState::authorized);

    system.accessibilityTrusted = true; // granted later in the settings
    controller.requestAccessibilityAccess();
    EXPECT_EQ(controller.accessibility(), PermissionState::authorized);
}

// Runs once for each answer. A fresh executor, fake and controller are built each time, so pending
// requests do not carry over.
TEST(PermissionController, TheMicrophoneRequestRefreshesOnTheMainExecutorOnceTheSystemAnswers)
{
    for (const auto answer : {MicrophoneAuthorizationStatus::authorized, MicrophoneAuthorizationStatus::denied}) {
        async::ManualExecutor executor;
        FakeSystemPermissions system;
        PermissionController controller(system);
        // The observer compares its thread with this id. This shows that publishing happens on the
        // thread that runs the manual executor, not on the thread that answered.
        const auto mainThread = std::this_thread::get_id();
        std::vector<PermissionState> published;
        const auto subscription = controller.observeMicrophone([&](const auto& state) {
            EXPECT_EQ(std::this_thread::get_id(), mainThread);
            published.push_back(state);
        });

        auto handle = async::spawn(executor, controller.requestMicrophoneAccess());
        executor.runUntilIdle();
        // After the executor goes idle, the task has made exactly one system request and is
        // suspended waiting for the answer.
        ASSERT_EQ(system.pendingMicrophoneRequests(), 1u);
        EXPECT_FALSE(handle.isDone());

        // The system answers on a thread of its own.
        std::thread([&] { system.answerMicrophoneRequests(answer); }).join();
        // Joining the answering thread is not enough. The result waits on the manual executor
        // until runUntilIdle, and only then are observers notified and the task completed.
        EXPECT_TRUE(published.empty()) << "the answer is applied on the main executor only";
        executor.runUntilIdle();

        ASSERT_TRUE(handle.isDone());
        const auto expected =
            answer == MicrophoneAuthorizationStatus::authorized ? PermissionState::authorized : PermissionState::denied;
        EXPECT_EQ(published, std::vector{expected});
    }
}

// The controller is destroyed while its request is still waiting. The answer that follows must
// still let the spawned task finish, with no controller left to update.
TEST(PermissionController, AMicrophoneAnswerAfterTheControllerIsGoneIsIgnored)
{
    async::ManualExecutor executor;
    FakeSystemPermissions system;
    auto controller = std::make_unique<PermissionController>(system);
    auto handle = async::spawn(executor, controller->requestMicrophoneAccess());
    executor.runUntilIdle();
    controller.reset();

    system.answerMicrophoneRequests(MicrophoneAuthorizationStatus::authorized);
    executor.runUntilIdle();
    EXPECT_TRUE(handle.isDone());
}

// The settings address is the security-pane prefix, then "?", then the anchor. Anchors are
// accepted that use unreserved characters, sub-delimiters, "/", "?", ":", "@", percent escapes
// with two hex digits, or a single "#". The empty anchor is accepted too. Anchors are refused that
// contain a space, a bad or short escape, a second "#", brackets, non-ASCII text or a line break.
TEST(PermissionController, OpensThePrivacyPaneOfAValidAddressOnly)
{
    const struct {
        std::string anchor;
        bool opens;
    } cases[] = {
        {"Privacy_Microphone", true},
        {"Privacy_Accessibility", true},
        {"Privacy_ScreenCapture?x=1/2:@!$&'()*+,;=-._~%2F", true},
        {"Privacy#fragment", true},
        {"", true},
        {"Privacy Microphone", false},
        {"Privacy_%zz", false},
        {"Privacy_%2", false},
        {"a#b#c", false},
        {"[bracket]", false},
        {"日本語", false},
        {"line\nbreak", false},
    };
    for (const auto& c : cases) {
        FakeSystemPermissions system;
        PermissionController controller(system);
        // The button offers only what would open.
        EXPECT_EQ(controller.privacySettingsOpener(c.anchor).has_value(), c.opens) << c.anchor;
        controller.openPrivacySettings(c.anchor);
        if (c.opens) {
            EXPECT_EQ(system.openedSettings(),
                      (std::vector<FakeSystemPermissions::OpenedSettings>{
                          {c.anchor, "x-apple.systempreferences:com.apple.preference.security?" + c.anchor}}))
                << c.anchor;
        } else {
            EXPECT_TRUE(system.openedSettings().empty()) << c.anchor;
        }
    }
}

// The fake's openers table gives the opener name for each anchor, and std::nullopt means nothing
// is offered for that anchor. An anchor the table does not list gets an empty name, which stands
// for the system's own settings.
TEST(PermissionController, OffersOnlyWhatTheSystemWouldOpenByTheNameItGives)
{
    FakeSystemPermissions system;
    system.openers = {{"Privacy_Microphone", "pavucontrol"}, {"Privacy_Accessibility", std::nullopt}};
    const PermissionController controller(system);
    EXPECT_EQ(controller.privacySettingsOpener(PermissionController::microphonePrivacyAnchor), "pavucontrol");
    EXPECT_EQ(controller.privacySettingsOpener(PermissionController::accessibilityPrivacyAnchor), std::nullopt);
    // Elsewhere the system's own settings.
    EXPECT_EQ(controller.privacySettingsOpener("Privacy_ScreenCapture"), "");
}

} // namespace
} // namespace orvane::app
