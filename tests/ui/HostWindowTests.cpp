/*
 * These tests check HostWindow, which wraps a content widget in a top-level window built from a
 * WindowDescription. The description's closable flag decides whether a window-manager close
 * request is honoured, while the window's own close always hides it and notifies each will-close
 * observer once. Content that needs more height than the description gives makes the window
 * taller. Showing waits for the LocateFocus answer before the window appears: it is centred on the
 * primary screen, keeps a position the user gave it when shown again, and closing before the
 * answer ends the pending request.
 */
#include "ui/HostWindow.h"

#include "FocusAnswers.h"
#include "UiTestApplication.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QWindow>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace orvane::ui {
namespace {

// The content is described as 200×100, and the height test checks against these numbers.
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
    // atOnce answers each locate request immediately, so show places and shows the window without
    // the test answering.
    HostWindow window(description(false), std::make_unique<QLabel>("content"), FocusAnswers::atOnce());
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
    HostWindow window(description(true), std::make_unique<QLabel>("content"), FocusAnswers::atOnce());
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
    HostWindow window(description(true), std::move(label), FocusAnswers::atOnce());
    window.show();
    QApplication::processEvents();
    // The width stays at the described 200 while the wrapped text pushes the height past 100.
    EXPECT_EQ(window.widget().width(), 200);
    EXPECT_GT(window.widget().height(), 100);
}

TEST(HostWindowTest, AWindowAppearsOnceItKnowsWhereTheUserWorksAndAComingBackOneKeepsItsPlace)
{
    uiTestApplication();
    FocusAnswers focus;
    focus.answersAtOnce = false;
    HostWindow window(description(true), std::make_unique<QLabel>("content"), focus.locate());
    std::vector<std::string> events;
    const auto closing = window.observeWillClose([&] { events.emplace_back("will close"); });
    // The second show while the first request is unanswered makes no new request, so only one is
    // counted and nothing is visible yet.
    window.show();
    window.show();
    EXPECT_FALSE(window.widget().isVisible());
    EXPECT_EQ(focus.requestCount(), 1U);
    focus.answerLast();
    EXPECT_TRUE(window.widget().isVisible());
    const QPoint centre = QGuiApplication::primaryScreen()->availableGeometry().center();
    // Centring is checked to within 2 pixels of the primary screen's available centre, allowing
    // for rounding when halving sizes.
    EXPECT_LE((window.widget().geometry().center() - centre).manhattanLength(), 2);

    // Shown again on the same screen, it keeps the place the user gave it.
    window.widget().move(40, 50);
    window.close();
    // Shown again, the window waits for a new answer and then keeps the moved position instead of
    // centring again.
    window.show();
    focus.answerLast();
    EXPECT_EQ(window.widget().pos(), QPoint(40, 50));

    // Closed before the answer, it stays closed.
    window.close();
    // Closing before the answer ends the request's subscription, so the request is no longer
    // wanted and the window never appears. Each of the three closes notified the observer once.
    window.show();
    window.close();
    EXPECT_FALSE(focus.lastIsWanted());
    EXPECT_FALSE(window.widget().isVisible());
    EXPECT_EQ(events, std::vector<std::string>(3, "will close"));
}

} // namespace
} // namespace orvane::ui
