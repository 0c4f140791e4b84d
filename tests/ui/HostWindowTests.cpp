#include "ui/HostWindow.h"

#include "UiTestApplication.h"

#include <QApplication>
#include <QLabel>
#include <QWindow>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace orvane::ui {
namespace {

platform::WindowDescription description(bool closable)
{
    platform::WindowDescription made;
    made.title = "A window";
    made.isClosable = closable;
    made.contentWidth = 200;
    made.contentHeight = 100;
    return made;
}

TEST(HostWindowTest, AWindowWithoutCloseButtonRefusesTheWindowManagersCloseButNotItsOwn)
{
    uiTestApplication();
    HostWindow window(description(false), std::make_unique<QLabel>("content"));
    EXPECT_FALSE(window.widget().windowFlags().testFlag(Qt::WindowCloseButtonHint));
    std::vector<std::string> events;
    const auto closing = window.observeWillClose([&] { events.emplace_back("will close"); });
    window.show();
    QApplication::processEvents();

    // What the window manager's close request becomes.
    window.widget().windowHandle()->close();
    QApplication::processEvents();
    EXPECT_TRUE(window.widget().isVisible());
    EXPECT_TRUE(events.empty());

    window.close();
    EXPECT_FALSE(window.widget().isVisible());
    EXPECT_EQ(events, std::vector<std::string>{"will close"});
}

TEST(HostWindowTest, AClosableWindowClosesOnTheWindowManagersRequest)
{
    uiTestApplication();
    HostWindow window(description(true), std::make_unique<QLabel>("content"));
    std::vector<std::string> events;
    const auto closing = window.observeWillClose([&] { events.emplace_back("will close"); });
    window.show();
    QApplication::processEvents();
    window.widget().windowHandle()->close();
    QApplication::processEvents();
    EXPECT_FALSE(window.widget().isVisible());
    EXPECT_EQ(events, std::vector<std::string>{"will close"});
}

TEST(HostWindowTest, AViewThatNeedsMoreHeightMakesTheWindowTaller)
{
    uiTestApplication();
    auto label = std::make_unique<QLabel>();
    label->setWordWrap(true);
    label->setText(QString("A long text that wraps over many lines. ").repeated(30));
    HostWindow window(description(true), std::move(label));
    window.show();
    QApplication::processEvents();
    EXPECT_EQ(window.widget().width(), 200);
    EXPECT_GT(window.widget().height(), 100);
}

} // namespace
} // namespace orvane::ui
