/*
 * Tests the real offscreen desktop windows that DesktopWindowFactory makes for the app model:
 * their sizes, titles, placement and title-bar buttons, their key-window state and close
 * observers, and whether the settings window shows a menu row with or without a tray.
 * makeDesktopModel swaps the fake platform's windows for the factory, creates the model and drains
 * the executor. settle() processes Qt events so activation and focus changes arrive before the
 * assertions, and host() casts a platform window down to HostWindow to reach its widget and view.
 */
#include "ui/DesktopWindowFactory.h"

#include "app/AppModelTest.h"
#include "platform/json/JsonStringTables.h"
#include "ui/AboutView.h"
#include "ui/HostWindow.h"
#include "ui/OnboardingView.h"
#include "ui/SettingsView.h"
#include "FocusAnswers.h"
#include "UiTestApplication.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace orvane::ui {
namespace {

// The application model with the desktop's real windows (offscreen), in English.
class DesktopWindowTest : public app::AppModelTest {
protected:
    DesktopWindowTest() { uiTestApplication(); }

    app::AppModel& makeDesktopModel()
    {
        auto made = platform();
        made.windows = factory;
        model = app::AppModel::create(std::move(made));
        // Runs whatever work the model queued during creation before the test uses it.
        executor.runUntilIdle();
        return *model;
    }

    // Lets the window system's answers (activation, focus) arrive.
    static void settle() { QApplication::processEvents(); }

    static HostWindow& host(platform::Window* window)
    {
        // Throws instead of returning null, so a window not made by the desktop factory fails the
        // test.
        auto* host = dynamic_cast<HostWindow*>(window);
        if (!host) throw std::runtime_error("not a desktop window");
        return *host;
    }

    // Centre of the primary screen's available area, compared with the window's centre.
    static QPoint centre() { return QGuiApplication::primaryScreen()->availableGeometry().center(); }

    std::shared_ptr<platform::JsonStringTables> english = std::make_shared<platform::JsonStringTables>(
        std::filesystem::path(std::getenv("ORVANE_SOURCE_DIR")) / "resources" / "strings", "en");
    std::shared_ptr<DesktopWindowFactory> factory =
        std::make_shared<DesktopWindowFactory>(english, executor, FocusAnswers::atOnce());
};

TEST_F(DesktopWindowTest, TheAboutWindowShowsTheNameAndVersionCentredAtItsSize)
{
    makeDesktopModel().showAboutWindow();
    HostWindow& about = host(model->aboutWindow());
    const QWidget& frame = about.widget();
    EXPECT_TRUE(frame.isVisible());
    EXPECT_EQ(frame.size(), QSize(360, 180));
    // The expected title is the key about.window.title followed by the name.
    EXPECT_EQ(frame.windowTitle(), "about.window.title Orvane");
    // Allows up to 2 pixels of rounding in total: an offset of (1,1) passes, (2,1) fails.
    EXPECT_LE((frame.geometry().center() - centre()).manhattanLength(), 2);
    EXPECT_TRUE(frame.windowFlags().testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(frame.windowFlags().testFlag(Qt::WindowMinimizeButtonHint));

    auto& view = dynamic_cast<AboutView&>(about.view());
    EXPECT_EQ(view.name().text(), "Orvane");
    EXPECT_EQ(view.version().text(), "Version 1.0");
    ASSERT_FALSE(view.icon().pixmap().isNull());
    EXPECT_EQ(view.icon().size(), QSize(64, 64));
}

TEST_F(DesktopWindowTest, AWindowIsKeyWhileActiveAndTellsItsObserversWhenItCloses)
{
    makeDesktopModel().showAboutWindow();
    settle();
    platform::Window* about = model->aboutWindow();
    EXPECT_TRUE(about->isKeyWindow());

    std::vector<std::string> events;
    const auto closing = about->observeWillClose([&] { events.emplace_back("will close"); });
    const auto resigning = about->observeDidResignKey([&] { events.emplace_back("resign key"); });
    const auto becoming = about->observeDidBecomeKey([&] { events.emplace_back("become key"); });
    about->close();
    settle();
    // Closing reports "will close" and then "resign key", and no "become key".
    EXPECT_EQ(events, (std::vector<std::string>{"will close", "resign key"}));
    EXPECT_FALSE(host(about).widget().isVisible());
    EXPECT_FALSE(about->isKeyWindow());

    // Kept, and shown again on the next request.
    model->showAboutWindow();
    settle();
    // The same pointer after closing: the window is kept and shown again, not recreated.
    EXPECT_EQ(model->aboutWindow(), about);
    EXPECT_TRUE(host(about).widget().isVisible());
    EXPECT_TRUE(about->isKeyWindow());
    EXPECT_EQ(events.back(), "become key");
}

TEST_F(DesktopWindowTest, TheFirstLaunchOpensTheOnboardingWindow)
{
    // With accessibility not trusted, the first launch flow is expected to open onboarding.
    permissions->accessibilityTrusted = false;
    makeDesktopModel().runInitialLaunchFlow();
    settle();
    HostWindow& onboarding = host(model->onboardingWindow());
    EXPECT_TRUE(onboarding.widget().isVisible());
    EXPECT_EQ(onboarding.widget().size(), QSize(680, 560));
    EXPECT_EQ(onboarding.widget().windowTitle(), "onboarding.window.title");
    EXPECT_TRUE(onboarding.widget().windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_NE(dynamic_cast<OnboardingView*>(&onboarding.view()), nullptr);
    EXPECT_TRUE(onboarding.isKeyWindow());
}

TEST_F(DesktopWindowTest, TheSettingsOfferTheMenuWhereThereIsNoTray)
{
    std::vector<std::string> chosen;
    // Each menu button calls one action, in the order history, about, updates, quit; passing true
    // here expects the menu row to be shown, while the next test passes false and expects it
    // hidden.
    factory->setMenuStandIn({.showHistory = [&](QWidget&) { chosen.emplace_back("history"); },
                             .showAbout = [&] { chosen.emplace_back("about"); },
                             .checkForUpdates = [&] { chosen.emplace_back("updates"); },
                             .quit = [&] { chosen.emplace_back("quit"); }},
                            true);
    makeDesktopModel().showSettingsWindow();
    HostWindow& settings = host(model->settingsWindow());
    EXPECT_EQ(settings.widget().size(), QSize(560, 760));
    auto& view = dynamic_cast<SettingsView&>(settings.view());
    EXPECT_TRUE(view.menuRow().isVisible());
    for (QPushButton* button : view.menuButtons()) button->click();
    EXPECT_EQ(chosen, (std::vector<std::string>{"history", "about", "updates", "quit"}));
}

TEST_F(DesktopWindowTest, WithATrayTheSettingsLeaveTheMenuToIt)
{
    // Only showAbout is set; the other actions are left empty.
    SettingsMenuActions actions;
    actions.showAbout = [] {};
    factory->setMenuStandIn(actions, false);
    makeDesktopModel().showSettingsWindow();
    auto& view = dynamic_cast<SettingsView&>(host(model->settingsWindow()).view());
    EXPECT_FALSE(view.menuRow().isVisible());
}

} // namespace
} // namespace orvane::ui
