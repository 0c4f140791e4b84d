/*
 * These tests check the prompt that offers to move the application bundle: its texts, its button
 * states and its reaction to the controller. The fixture builds a mover and controller from fakes
 * and a manual executor, so the move runs only when the test drains the executor. The view reads
 * the controller's state: both buttons are disabled and a progress row shows while moving, and a
 * failure shows a message and a button that reveals the bundle in the file viewer. Declining calls
 * the controller's dismiss callback, which the fixture counts.
 */
#include "ui/MoveToApplicationsView.h"

#include "async/ManualExecutor.h"
#include "relocation/MoveToApplicationsController.h"
#include "support/FakeProcessRunner.h"
#include "support/FakeTranslocationLookup.h"
#include "support/FakeWorkspace.h"
#include "support/KeyStringTables.h"
#include "support/TemporaryDirectory.h"
#include "ui/PlainButton.h"
#include "ui/PrimaryButton.h"
#include "UiTestApplication.h"

#include <QColor>
#include <QLabel>
#include <QPalette>
#include <QPushButton>

#include <gtest/gtest.h>

#include <memory>

namespace orvane::ui {
namespace {

// The prompt over a controller whose move fails at once: the bundle it was given is not there.
class MoveToApplicationsViewTest : public ::testing::Test {
protected:
    // The mover works under a temporary home with fake process, translocation and workspace
    // services. The controller reports dismissals through the counter, and the view is built last
    // over the finished controller.
    MoveToApplicationsViewTest()
    {
        uiTestApplication();
        relocation::MoveToApplicationsMover mover(relocation::MoveToApplicationsFolders::forHome(root / "home"),
                                                  relocation::RelocationEnvironment{runner, translocation},
                                                  {501, 20}, workspace, [] {}, &executor);
        controller = relocation::MoveToApplicationsController::create(
            source, std::nullopt, [this] { ++dismissals; }, std::move(mover), workspace, strings, executor);
        view = std::make_unique<MoveToApplicationsView>(*controller, strings);
    }

    // What the prompt shows below its buttons and whether they can be pressed.
    void expectState(bool moving, bool failed)
    {
        EXPECT_EQ(view->dontMoveButton().isEnabled(), !moving);
        EXPECT_EQ(view->moveButton().isEnabled(), !moving);
        EXPECT_EQ(!view->progressRow().isHidden(), moving);
        EXPECT_EQ(!view->openInFinderButton().isHidden(), failed);
        EXPECT_EQ(!view->failureMessage().isHidden(), failed);
    }

    testing::TemporaryDirectory root;
    std::filesystem::path source = root / "Downloads" / "Orvane.app";
    async::ManualExecutor executor;
    testing::FakeProcessRunner runner;
    testing::FakeTranslocationLookup translocation;
    testing::FakeWorkspace workspace;
    // Each key's text is "text of " followed by the key, so a label's text shows which key it was
    // given.
    testing::KeyStringTables strings = testing::KeyStringTables::prefixed("text of ");
    int dismissals = 0;
    std::shared_ptr<relocation::MoveToApplicationsController> controller;
    std::unique_ptr<MoveToApplicationsView> view;
};

TEST_F(MoveToApplicationsViewTest, OffersTheMoveWithTheTextsOfItsKeys)
{
    EXPECT_EQ(view->width(), 430);
    EXPECT_EQ(view->title().text(), "text of moveToApplications.title");
    EXPECT_EQ(view->message().text(), "text of moveToApplications.message");
    EXPECT_EQ(view->dontMoveButton().text(), "text of moveToApplications.dontMove");
    EXPECT_EQ(view->moveButton().text(), "text of moveToApplications.move");
    EXPECT_EQ(view->openInFinderButton().text(), "text of moveToApplications.openInFinder");
    EXPECT_EQ(view->title().textFormat(), Qt::PlainText);
    expectState(false, false);
}

TEST_F(MoveToApplicationsViewTest, MovingDisablesBothButtonsAndAFailureOffersTheFileViewer)
{
    // The click starts the move, but the move's work waits on the executor, so the prompt stays in
    // the moving state. Declining during the move does not dismiss.
    view->moveButton().click();
    expectState(true, false);
    view->dontMoveButton().click();
    EXPECT_EQ(dismissals, 0);

    // Draining the executor runs the move, which fails with the copy error and leaves the prompt
    // in the failed state.
    executor.runUntilIdle();
    expectState(false, true);
    EXPECT_EQ(view->failureMessage().text(), "text of moveToApplications.error.copy");

    view->openInFinderButton().click();
    ASSERT_EQ(workspace.revealedSelections.size(), 1U);
    // Revealing selects exactly the source bundle and leaves the failed state unchanged.
    EXPECT_EQ(workspace.revealedSelections[0], std::vector<std::filesystem::path>{source});
    expectState(false, true);

    // Another attempt clears the message first.
    view->moveButton().click();
    expectState(true, false);
    executor.runUntilIdle();
    expectState(false, true);
}

TEST_F(MoveToApplicationsViewTest, ADarkPaletteRecoloursTheTexts)
{
    // The palette is set only on the view, and the title and button take the new text colour from
    // it. The message uses the same colour with alpha below one, so it shows as the secondary
    // text.
    QPalette dark = view->palette();
    dark.setColor(QPalette::Window, QColor(30, 30, 30));
    dark.setColor(QPalette::WindowText, QColor(240, 240, 240));
    view->setPalette(dark);
    EXPECT_EQ(view->title().palette().color(QPalette::WindowText), QColor(240, 240, 240));
    EXPECT_EQ(view->dontMoveButton().textColor(), QColor(240, 240, 240));
    const QColor secondary = view->message().palette().color(QPalette::WindowText);
    EXPECT_EQ(secondary.rgb(), QColor(240, 240, 240).rgb());
    EXPECT_LT(secondary.alphaF(), 1.0F);
}

TEST_F(MoveToApplicationsViewTest, DecliningDismissesThePrompt)
{
    // Declining while idle dismisses exactly once.
    view->dontMoveButton().click();
    EXPECT_EQ(dismissals, 1);
}

} // namespace
} // namespace orvane::ui
