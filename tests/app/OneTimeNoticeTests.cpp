// The notices a platform shows once: each at the first launch it applies to, never again with
// the same settings, and a new notice for all that.
#include "AppModelTest.h"

#include <gmock/gmock.h>

namespace orvane::app {
namespace {

using ::testing::ElementsAre;

class OneTimeNoticeTest : public AppModelTest {
protected:
    // A launch of the program with the same settings as the one before: a new model, its launch
    // flow run to the end.
    void launch()
    {
        model.reset();
        executor.runUntilIdle();
        makeModel();
        model->runInitialLaunchFlow();
        executor.runUntilIdle();
    }

    [[nodiscard]] std::vector<std::string> noticeMessages() const
    {
        std::vector<std::string> messages;
        for (const auto& notice : windows->notices) messages.push_back(notice.message);
        return messages;
    }

    const OneTimeNotice wayland{"wayland", "notice.wayland.title", "notice.wayland.message"};
    const OneTimeNotice other{"other", "notice.other.title", "notice.other.message"};
};

TEST_F(OneTimeNoticeTest, ANoticeComesUpOnceInFrontOfTheLaunchWindowsAndNeverAgain)
{
    startupNotices = {wayland};
    makeModel();
    model->runInitialLaunchFlow();
    // It waits for the launch flow's own windows.
    EXPECT_EQ(windows->count("notice"), 0U);
    executor.runUntilIdle();
    ASSERT_EQ(windows->count("notice"), 1U);
    EXPECT_EQ(windows->record("notice")->description,
              (platform::WindowDescription{"notice.wayland.title", true, true, false, 440, 200}));
    EXPECT_TRUE(windows->window("notice")->isKeyWindow());
    EXPECT_TRUE(defaults->boolean("notice.wayland.shown"));

    // Its button closes it.
    windows->notices.front().dismiss();
    EXPECT_FALSE(windows->window("notice")->isVisible());

    launch();
    launch();
    EXPECT_THAT(noticeMessages(), ElementsAre("notice.wayland.message"));
}

TEST_F(OneTimeNoticeTest, ANoticeNotShownBeforeComesUpThoughAnotherWasShown)
{
    startupNotices = {wayland};
    launch();
    startupNotices = {wayland, other};
    launch();
    EXPECT_THAT(noticeMessages(), ElementsAre("notice.wayland.message", "notice.other.message"));
    EXPECT_EQ(defaults->writes("notice.wayland.shown"), 1);
    EXPECT_EQ(defaults->writes("notice.other.shown"), 1);
}

} // namespace
} // namespace orvane::app
