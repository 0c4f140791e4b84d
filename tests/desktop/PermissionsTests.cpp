/*
 * Checks LinuxSystemPermissions on the test's X server. Accessibility trust comes from
 * isX11InputTrusted, the microphone half from the two functions the fixture passes in, and the
 * settings to open from tools found on PATH. PATH holds only a temporary directory of shell
 * scripts, so the log that appears shows which settings program was opened.
 */
#include "platform/x11/X11InputTrust.h"
#include "platform/xdg/LinuxSystemPermissions.h"
#include "support/desktop/DesktopTest.h"
#include "support/ScopedEnvironment.h"
#include "support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>

namespace orvane::platform {
namespace {

class LinuxPermissions : public testing::DesktopTest {
protected:
    // A program named `name` on PATH that records its arguments in `name`.log.
    void installTool(const std::string& name)
    {
        const auto program = tools.path() / name;
        // echo overwrites the log on each run, so the log's existence alone shows that the tool
        // ran.
        std::ofstream(program) << "#!/bin/sh\necho \"$@\" > '" << (tools.path() / (name + ".log")).string() << "'\n";
        // owner_all makes the script executable, so the PATH lookup can run it.
        std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    }

    [[nodiscard]] bool ran(const std::string& name) const
    {
        return std::filesystem::exists(tools.path() / (name + ".log"));
    }

    testing::TemporaryDirectory tools;
    // Declared after tools, so the directory exists when PATH is set to it; tools installed later
    // are found without touching PATH again.
    testing::ScopedEnvironment path{"PATH", tools.path().string()};
    int requests = 0;
    // The status is always denied, and each request counts itself and answers false at once, so
    // the tests see whether calls pass straight through.
    LinuxSystemPermissions permissions{
        {[] { return MicrophoneAuthorizationStatus::denied; },
         [this](std::function<void(bool)> completion) {
             ++requests;
             completion(false);
         }},
        isX11InputTrusted()};
};

TEST_F(LinuxPermissions, AccessibilityIsTrustedWhereTheServerLetsThisProcessPostAndWatchKeys)
{
    EXPECT_TRUE(permissions.isAccessibilityTrusted());
    EXPECT_TRUE(permissions.isAccessibilityTrustedPrompting());
    // A display that does not exist is never trusted.
    EXPECT_FALSE(isX11InputTrusted(":99999"));
    // The server's extensions stay as they are while it runs.
    EXPECT_FALSE(permissions.canAccessibilityTrustChange());
}

TEST_F(LinuxPermissions, TheMicrophoneHalfIsTheAudioAdapters)
{
    EXPECT_EQ(permissions.microphoneAuthorizationStatus(), MicrophoneAuthorizationStatus::denied);
    std::optional<bool> answer;
    permissions.requestMicrophoneAccess([&](bool granted) { answer = granted; });
    EXPECT_EQ(requests, 1);
    EXPECT_EQ(answer, false);
}

TEST_F(LinuxPermissions, TheMicrophoneSettingsAreTheFirstSoundToolInstalled)
{
    // Nothing installed: nothing opens, nothing fails, and nothing is offered.
    EXPECT_EQ(permissions.privacySettingsOpener("Privacy_Microphone"), std::nullopt);
    permissions.openPrivacySettings("Privacy_Microphone", "x");

    installTool("gnome-control-center");
    EXPECT_EQ(permissions.privacySettingsOpener("Privacy_Microphone"), "GNOME Settings");
    installTool("pavucontrol-qt");
    // With both tools on PATH, pavucontrol-qt is offered instead of gnome-control-center.
    EXPECT_EQ(permissions.privacySettingsOpener("Privacy_Microphone"), "pavucontrol-qt");
    // Accessibility has nothing to grant, so nothing to open.
    EXPECT_EQ(permissions.privacySettingsOpener("Privacy_Accessibility"), std::nullopt);
    permissions.openPrivacySettings("Privacy_Accessibility", "x");
    permissions.openPrivacySettings("Privacy_Microphone", "x");
    // The tool may start after the call returns, hence the wait; neither call opened
    // gnome-control-center.
    EXPECT_TRUE(waitUntil([&] { return ran("pavucontrol-qt"); }));
    EXPECT_FALSE(ran("gnome-control-center"));
}

} // namespace
} // namespace orvane::platform
