/*
 * Tests the application menu built over the fake-backed app model: the item texts and their order,
 * which items appear, that triggering each item reaches the model, windows, updater or quit
 * callback, and that the history submenu follows the input history store. Each test adjusts the
 * fakes first and then calls makeMenu, which creates the model and builds the menu over it.
 * texts() turns a menu into comparable strings, and the quit callback only counts its calls in
 * quits.
 */
#include "ui/ApplicationMenu.h"

#include "app/AppModelTest.h"
#include "platform/json/JsonStringTables.h"
#include "ui/HistoryMenu.h"
#include "UiTestApplication.h"

#include <QAction>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace orvane::ui {
namespace {

// The application model over fakes, with the menu drawn in the English texts of the program.
class ApplicationMenuTest : public app::AppModelTest {
protected:
    // Runs before any test body, so its setup is in place before makeMenu creates widgets.
    ApplicationMenuTest() { uiTestApplication(); }

    ApplicationMenu& makeMenu()
    {
        makeModel();
        // Quit only increments quits, so triggering the quit item does not end the test process.
        menu = std::make_unique<ApplicationMenu>(*model, english, *pasteboard, [this] { ++quits; });
        return *menu;
    }

    // The texts of `menu`'s items, "-" for a separator, "(off)" after a disabled one.
    static std::vector<std::string> texts(const QMenu& menu)
    {
        // A separator becomes "-" and a disabled item gains " (off)"; for example, the empty
        // history's placeholder reads "No Transcripts Yet (off)".
        std::vector<std::string> result;
        for (const QAction* action : menu.actions()) {
            if (action->isSeparator()) {
                result.emplace_back("-");
                continue;
            }
            result.push_back(action->text().toStdString() + (action->isEnabled() ? "" : " (off)"));
        }
        return result;
    }

    // Matches the raw action text exactly, with the first match winning; throws rather than
    // returning a dangling reference, so a missing item fails the test.
    static QAction& item(const QMenu& menu, const std::string& text)
    {
        for (QAction* action : menu.actions())
            if (action->text().toStdString() == text) return *action;
        throw std::runtime_error("no item " + text);
    }

    // Requires ORVANE_SOURCE_DIR to be set; the English tables are read from resources/strings
    // under it.
    platform::JsonStringTables english{std::filesystem::path(std::getenv("ORVANE_SOURCE_DIR")) / "resources" / "strings",
                                       "en"};
    std::unique_ptr<ApplicationMenu> menu;
    int quits = 0;
};

TEST_F(ApplicationMenuTest, ListsTheHistoryTheWindowsUpdatesAndQuitInOrder)
{
    // Even with no name in the information, the expected texts still read "About Orvane" and "Quit
    // Orvane".
    information->name = std::nullopt;
    const ApplicationMenu& shown = makeMenu();
    EXPECT_EQ(texts(shown), (std::vector<std::string>{"Recent Transcripts", "Getting Started…", "Settings…",
                                                      "About Orvane", "Check for Updates…", "-", "Quit Orvane"}));
    // The first item opens the submenu that historyMenu() returns, the same object.
    EXPECT_EQ(shown.actions().front()->menu(), &shown.historyMenu());
}

TEST_F(ApplicationMenuTest, WithoutAnUpdaterNoUpdateItemIsOffered)
{
    updater->present = false;
    EXPECT_EQ(texts(makeMenu()),
              (std::vector<std::string>{"Recent Transcripts", "Getting Started…", "Settings…", "About Orvane", "-",
                                        "Quit Orvane"}));
}

TEST_F(ApplicationMenuTest, ItemsCallTheModel)
{
    ApplicationMenu& shown = makeMenu();
    item(shown, "Getting Started…").trigger();
    ASSERT_NE(windows->window("onboarding"), nullptr);
    EXPECT_TRUE(windows->window("onboarding")->isVisible());
    // Moving the onboarding flow to step 3 and triggering the item again must bring the flow back
    // to step 0.
    model->onboardingFlow()->setStepIndex(3);
    item(shown, "Getting Started…").trigger();
    EXPECT_EQ(model->onboardingFlow()->stepIndex(), 0U);

    item(shown, "Settings…").trigger();
    ASSERT_NE(windows->window("settings"), nullptr);
    EXPECT_TRUE(windows->window("settings")->isKeyWindow());

    item(shown, "About Orvane").trigger();
    ASSERT_NE(windows->window("about"), nullptr);
    EXPECT_TRUE(windows->window("about")->isVisible());

    item(shown, "Check for Updates…").trigger();
    // A single trigger makes the updater fake record "start" and then "check".
    EXPECT_EQ(updater->calls, (std::vector<std::string>{"start", "check"}));

    EXPECT_EQ(quits, 0);
    item(shown, "Quit Orvane").trigger();
    EXPECT_EQ(quits, 1);
}

TEST_F(ApplicationMenuTest, TheHistorySubmenuFollowsTheStore)
{
    HistoryMenu& history = makeMenu().historyMenu();
    EXPECT_EQ(texts(history), (std::vector<std::string>{"No Transcripts Yet (off)", "-", "Clear History"}));

    model->inputHistory().record("今日はいい天気ですね。\n明日も晴れるでしょう。散歩に行きましょう。");
    model->inputHistory().record("Tom & Jerry\t<b>bold</b>");
    const auto shown = texts(history);
    ASSERT_EQ(shown.size(), 4U);
    // Newest first; an ampersand stays an ampersand, a tab a space.
    EXPECT_EQ(shown[0], "Tom && Jerry <b>bold</b>");
    // Recorded first, so it is shown second. Its newline is shown as a space and the text is cut
    // off with "…".
    EXPECT_EQ(shown[1], "今日はいい天気ですね。 明日も晴れるでしょう。散歩に行きまし…");
    EXPECT_EQ(shown[2], "-");
    EXPECT_EQ(shown[3], "Clear History");
    EXPECT_TRUE(history.toolTipsVisible());
    // The tooltip keeps the original tab and escapes &, < and >, and pre-wrap preserves that
    // whitespace.
    EXPECT_EQ(history.actions()[0]->toolTip(),
              "<p style='white-space:pre-wrap'>Tom &amp; Jerry\t&lt;b&gt;bold&lt;/b&gt;</p>");

    // Triggering an entry puts its full text, newline included, on the pasteboard.
    history.actions()[1]->trigger();
    EXPECT_EQ(pasteboard->string(), "今日はいい天気ですね。\n明日も晴れるでしょう。散歩に行きましょう。");

    // Clearing brings back the disabled placeholder and empties the store.
    item(history, "Clear History").trigger();
    EXPECT_EQ(texts(history), (std::vector<std::string>{"No Transcripts Yet (off)", "-", "Clear History"}));
    EXPECT_TRUE(model->inputHistory().entries().empty());
}

} // namespace
} // namespace orvane::ui
