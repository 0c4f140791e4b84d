/*
 * Tests the recording overlay. The first tests cover the level meter's bar-height rule and how its
 * bars move towards new heights. The rest cover the floating panel that RecordingOverlayPanel
 * creates on the first show or on prepare. The fixture gives the panel changeable answers for
 * reduce motion, compositing and focus location, so a test can flip them between calls to show.
 * Each show takes a mode, an optional text and an audio level. Level updates within a mode only
 * retarget the meter, while a new mode, a focus answer or a show after hide measures and places
 * the panel again, as expectedFrame computes.
 */
#include "ui/RecordingOverlayPanel.h"

#include "support/KeyStringTables.h"
#include "ui/LevelMeter.h"
#include "ui/LimitedLinesLabel.h"
#include "ui/RecordingOverlayView.h"
#include "ui/Spinner.h"
#include "FocusAnswers.h"
#include "UiTestApplication.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QLabel>
#include <QScreen>
#include <QWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

namespace orvane::ui {
namespace {

using pipeline::RecordingOverlayMode;
using Heights = LevelMeter::Heights;

// Compares all LevelMeter::barCount bars to within 1e-9 and names the failing bar's index, because
// the expected heights come from floating-point products.
void expectHeights(const Heights& actual, const Heights& expected)
{
    for (std::size_t i = 0; i < LevelMeter::barCount; ++i) EXPECT_NEAR(actual[i], expected[i], 1e-9) << "bar " << i;
}

TEST(LevelMeterTest, BarHeightsFollowTheLevelTimesEachFactorClampedToTheRange)
{
    // At level 0 every bar rests at the floor height of 3.
    const Heights quiet{3, 3, 3, 3, 3, 3, 3};
    // At full level each bar is 3 + 15 × its factor, with factors 0.55, 0.8, 1.0, 0.72, 0.95, 0.66
    // and 0.45: for example 3 + 15 × 0.55 = 11.25, and the middle bar reaches 3 + 15 = 18.
    const Heights loud{11.25, 15, 18, 13.8, 17.25, 12.9, 9.75};
    // Reduce motion halves the span above the floor to 7.5, so the middle bar at full level
    // reaches 10.5 instead of 18.
    const Heights loudCalm{3 + 7.5 * 0.55, 3 + 7.5 * 0.8, 3 + 7.5 * 1.0, 3 + 7.5 * 0.72,
                           3 + 7.5 * 0.95, 3 + 7.5 * 0.66, 3 + 7.5 * 0.45};
    // Each case gives a level, the reduce-motion choice and the heights expected. Levels below 0
    // and NaN give the quiet heights and levels above 1 give the full ones, so the level counts as
    // clamped to 0…1 before scaling. The last row scales by the level too: at 0.5 the second bar
    // is 3 + 15 × 0.5 × 0.8 = 9.
    const struct {
        float level;
        bool reduceMotion;
        Heights expected;
    } cases[] = {
        {0, false, quiet},
        {-0.5F, false, quiet},
        {std::numeric_limits<float>::quiet_NaN(), false, quiet},
        {1, false, loud},
        {1.5F, false, loud},
        {0, true, quiet},
        {1, true, loudCalm},
        {1.5F, true, loudCalm},
        {0.5F, false, {3 + 15 * 0.275, 9, 10.5, 3 + 15 * 0.36, 3 + 15 * 0.475, 3 + 15 * 0.33, 3 + 15 * 0.225}},
    };
    for (const auto& c : cases) {
        // The table rows have no names, so the trace labels any failure with the case's level and
        // motion choice.
        SCOPED_TRACE(::testing::Message() << "level " << c.level << (c.reduceMotion ? ", reduce motion" : ""));
        expectHeights(LevelMeter::barHeights(c.level, c.reduceMotion), c.expected);
    }
}

TEST(LevelMeterTest, MovesTowardsTheNewHeightsAndSettlesThere)
{
    // Called before the widget is constructed, because Qt needs an application object before any
    // QWidget exists.
    uiTestApplication();
    LevelMeter meter;
    // The width 7 × 3 + 6 × 3 = 39 fits seven 3-wide bars with six 3-wide gaps, and the height of
    // 20 sits above the tallest bar of 18.
    EXPECT_EQ(meter.sizeHint(), QSize(7 * 3 + 6 * 3, 20));
    // setLevel moves only the target at once, and the shown heights ease towards it over time.
    meter.setLevel(1, false);
    expectHeights(meter.targetHeights(), LevelMeter::barHeights(1, false));
    // The movement takes its time; the bars start where they were.
    expectHeights(meter.shownHeights(), LevelMeter::barHeights(0, false));
    // settle jumps the shown heights to the target, so a test can check final heights without
    // running the animation.
    meter.settle();
    expectHeights(meter.shownHeights(), LevelMeter::barHeights(1, false));
}

class RecordingOverlayPanelTest : public ::testing::Test {
protected:
    // Makes sure the test application exists before any test body shows or prepares the panel.
    RecordingOverlayPanelTest() { uiTestApplication(); }

    // Placement is measured against the primary screen's available geometry, which leaves out
    // areas the desktop reserves, such as taskbars.
    [[nodiscard]] static QRect availableArea() { return QGuiApplication::primaryScreen()->availableGeometry(); }

    // Where a panel of `size` belongs: centred, 42 above the bottom of the available area.
    [[nodiscard]] static QRect expectedFrame(QSize size)
    {
        const QRect area = availableArea();
        // The centre is rounded to the nearest pixel. For example, an area at x 0 that is 1000
        // wide, with a 132-wide panel, gives lround(500 − 66) = 434.
        const int x = area.x() + static_cast<int>(std::lround(area.width() / 2.0 - size.width() / 2.0));
        // The bottom edge sits 42 above the area's bottom. For example, with y 0, a height of 1000
        // and a 44-high panel, the top is 1000 − 42 − 44 = 914.
        return {QPoint(x, area.y() + area.height() - 42 - size.height()), size};
    }

    // Shared with the overlay, which looks up its texts here. The tests expect these texts back as
    // their keys, such as "overlay.copied".
    std::shared_ptr<testing::KeyStringTables> strings = std::make_shared<testing::KeyStringTables>();
    // The lambdas below read this field and compositing on every query, so a test can change them
    // between shows.
    bool reduceMotion = false;
    bool compositing = true;
    // Must be declared before overlay: overlay's initialiser calls focus.locate(), and members
    // initialise in declaration order.
    FocusAnswers focus;
    RecordingOverlayPanel overlay{strings,
                              {.reduceMotion = [this] { return reduceMotion; },
                               .isCompositing = [this] { return compositing; },
                               .locateFocus = focus.locate()}};
};

TEST_F(RecordingOverlayPanelTest, TheFirstShowMakesAPanelThatNeverTakesFocusNorClicksAndPlacesIt)
{
    // No window exists until something shows or prepares the overlay.
    EXPECT_EQ(overlay.panel(), nullptr);
    overlay.show(RecordingOverlayMode::recording, "", 0);
    QWidget* panel = overlay.panel();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_TRUE(panel->isWindow());
    const Qt::WindowFlags flags = panel->windowFlags();
    // These flags keep the panel out of input and focus and above other windows, and
    // WA_ShowWithoutActivating keeps the show from activating it.
    EXPECT_TRUE(flags.testFlag(Qt::WindowTransparentForInput));
    EXPECT_TRUE(flags.testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_TRUE(flags.testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(flags.testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(panel->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_FALSE(panel->isActiveWindow());
    // A recording panel measures 132 × 44.
    EXPECT_EQ(panel->geometry(), expectedFrame({132, 44}));
    EXPECT_EQ(overlay.frameState(), (RecordingOverlayState{RecordingOverlayMode::recording, "", 0}));
}

TEST_F(RecordingOverlayPanelTest, LevelUpdatesRedrawTheMeterWithoutMeasuringOrMovingThePanel)
{
    overlay.show(RecordingOverlayMode::recording, "", 0);
    QWidget* panel = overlay.panel();
    // Moved away, the panel shows whether a later show places it again.
    panel->move(5, 5);
    // Same mode with a new level: the meter is retargeted, but the panel is neither measured nor
    // moved, so it stays at (5, 5).
    overlay.show(RecordingOverlayMode::recording, "", 0.8F);
    EXPECT_EQ(panel->pos(), QPoint(5, 5));
    expectHeights(overlay.view()->levelMeter().targetHeights(), LevelMeter::barHeights(0.8F, false));
    EXPECT_EQ(overlay.frameState()->audioLevel, 0.8F);
    // The same window is reused rather than rebuilt.
    EXPECT_EQ(overlay.panel(), panel);

    // A change of mode measures the panel again (processing is 72 × 44) and places it back in its
    // frame.
    overlay.show(RecordingOverlayMode::processing, "", 0);
    EXPECT_EQ(panel->geometry(), expectedFrame({72, 44}));
}

TEST_F(RecordingOverlayPanelTest, ReduceMotionCalmsTheMeterFromTheNextRecordingOn)
{
    // Reduce motion is read when a recording starts.
    reduceMotion = true;
    overlay.show(RecordingOverlayMode::recording, "", 1);
    expectHeights(overlay.view()->levelMeter().targetHeights(), LevelMeter::barHeights(1, true));
    // Switched off during a recording: its level updates keep the calm meter.
    reduceMotion = false;
    overlay.show(RecordingOverlayMode::recording, "", 0.9F);
    expectHeights(overlay.view()->levelMeter().targetHeights(), LevelMeter::barHeights(0.9F, true));
    // After processing and a hide, the next recording reads the setting again and gets the full
    // heights.
    overlay.show(RecordingOverlayMode::processing, "", 0);
    overlay.hide();
    overlay.show(RecordingOverlayMode::recording, "", 1);
    expectHeights(overlay.view()->levelMeter().targetHeights(), LevelMeter::barHeights(1, false));
}

TEST_F(RecordingOverlayPanelTest, ThePanelAppearsOnceItKnowsWhereTheUserWorksEachTimeItComesBack)
{
    // Focus answers are held until answerLast is called, so the panel has to wait for its
    // location.
    focus.answersAtOnce = false;
    overlay.show(RecordingOverlayMode::recording, "", 0);
    QWidget* panel = overlay.panel();
    ASSERT_NE(panel, nullptr);
    // The window exists but stays hidden while the location is pending.
    EXPECT_FALSE(panel->isVisible());
    // Level updates before the answer change what it will show.
    overlay.show(RecordingOverlayMode::recording, "", 0.6F);
    // The level update did not send a second request.
    EXPECT_EQ(focus.requestCount(), 1U);
    // Answering shows the panel, placed with the latest state, which holds level 0.6.
    focus.answerLast();
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->geometry(), expectedFrame({132, 44}));
    EXPECT_EQ(overlay.frameState()->audioLevel, 0.6F);

    // A later answer places the panel again; level updates do not ask.
    panel->move(5, 5);
    overlay.show(RecordingOverlayMode::recording, "", 0.2F);
    EXPECT_EQ(panel->pos(), QPoint(5, 5));
    // Answering the same request again places the panel once more. The level update in between
    // neither moved it nor asked anew.
    focus.answerLast();
    EXPECT_EQ(panel->geometry(), expectedFrame({132, 44}));
    EXPECT_EQ(focus.requestCount(), 1U);

    // Hidden before the answer, it stays hidden.
    overlay.hide();
    // A new show after hide asks for the location again, which makes two requests.
    overlay.show(RecordingOverlayMode::copied, "", 0);
    EXPECT_EQ(focus.requestCount(), 2U);
    // Hiding before the answer marks the pending request unwanted, and the panel stays hidden.
    overlay.hide();
    EXPECT_FALSE(focus.lastIsWanted());
    EXPECT_FALSE(panel->isVisible());

    // Shown again, for the same mode and text, it is placed afresh.
    panel->move(7, 9);
    // Same mode and text as before the hide, yet the answer still places the panel.
    overlay.show(RecordingOverlayMode::copied, "", 0);
    focus.answerLast();
    EXPECT_TRUE(panel->isVisible());
    // Compared against the panel's own size, because this test does not fix the size of the copied
    // message.
    EXPECT_EQ(panel->geometry(), expectedFrame(panel->size()));
}

TEST_F(RecordingOverlayPanelTest, EachModeShowsItsOwnRow)
{
    const RecordingOverlayView* view = nullptr;
    overlay.show(RecordingOverlayMode::recording, "", 0.5F);
    view = overlay.view();
    // Recording shows only the recording row and its meter.
    EXPECT_TRUE(view->recordingRow().isVisible());
    EXPECT_FALSE(view->processingRow().isVisible());
    EXPECT_FALSE(view->messageRow().isVisible());
    EXPECT_TRUE(view->levelMeter().isVisible());

    // Processing switches to the processing row and its spinner.
    overlay.show(RecordingOverlayMode::processing, "", 0);
    EXPECT_FALSE(view->recordingRow().isVisible());
    EXPECT_TRUE(view->processingRow().isVisible());
    EXPECT_TRUE(view->spinner().isVisible());
    EXPECT_FALSE(view->messageRow().isVisible());

    overlay.show(RecordingOverlayMode::copied, "", 0);
    EXPECT_TRUE(view->messageRow().isVisible());
    EXPECT_FALSE(view->recordingRow().isVisible());
    // The symbol is identified by its accessible name and must also draw a pixmap.
    EXPECT_EQ(view->symbol().accessibleName(), "doc.on.clipboard");
    EXPECT_FALSE(view->symbol().pixmap().isNull());
    // With no text, copied falls back to its mode's own text.
    EXPECT_EQ(view->message().text(), "overlay.copied");

    overlay.show(RecordingOverlayMode::failure, "", 0);
    EXPECT_EQ(view->symbol().accessibleName(), "exclamationmark.triangle.fill");
    EXPECT_EQ(view->message().text(), "overlay.failed");

    // A given text replaces the mode's own text.
    overlay.show(RecordingOverlayMode::failure, "The microphone is busy.", 0);
    EXPECT_EQ(view->message().text(), "The microphone is busy.");
}

TEST_F(RecordingOverlayPanelTest, MessagesTakeTwoLinesAtMostWithinTheProposedSize)
{
    // A short failure text stays on one line, with a panel width between 72 and the 420 cap.
    overlay.show(RecordingOverlayMode::failure, "Short.", 0);
    const QSize shortSize = overlay.panel()->size();
    EXPECT_GE(shortSize.width(), 72);
    EXPECT_LT(shortSize.width(), 420);
    EXPECT_EQ(overlay.view()->message().lines(overlay.view()->message().width()).size(), 1);

    std::string longText;
    // Forty copies of a 21-character phrase make 840 characters, far more than two lines at 420
    // wide.
    for (int i = 0; i < 40; ++i) longText += "a rather long reason ";
    overlay.show(RecordingOverlayMode::failure, longText, 0);
    const QSize longSize = overlay.panel()->size();
    // The long text widens the panel to its cap of 420 and stops growing at 120 high.
    EXPECT_EQ(longSize.width(), 420);
    EXPECT_LE(longSize.height(), 120);
    EXPECT_GT(longSize.height(), shortSize.height());
    const QStringList lines = overlay.view()->message().lines(overlay.view()->message().width());
    ASSERT_EQ(lines.size(), 2);
    // The second line ends with the ellipsis character U+2026, which marks where the text was cut.
    EXPECT_TRUE(lines.back().endsWith(QChar(0x2026)));
    // The larger panel is placed by the same rule.
    EXPECT_EQ(overlay.panel()->geometry(), expectedFrame(longSize));
}

TEST_F(RecordingOverlayPanelTest, WithoutACompositorTheCornersAreCutByAMask)
{
    // Without a compositor the panel gets a window mask in place of a translucent background.
    compositing = false;
    overlay.show(RecordingOverlayMode::processing, "", 0);
    const QRegion mask = overlay.panel()->mask();
    ASSERT_FALSE(mask.isEmpty());
    // The corner pixel falls outside the rounded mask, and (36, 22), the centre of the 72 × 44
    // processing panel, falls inside it.
    EXPECT_FALSE(mask.contains(QPoint(0, 0)));
    EXPECT_TRUE(mask.contains(QPoint(36, 22)));

    // A second overlay, with compositing on and focus answered at once, gets no mask and a
    // translucent background.
    RecordingOverlayPanel composited(strings, {.reduceMotion = [] { return false; },
                                               .isCompositing = [] { return true; },
                                               .locateFocus = FocusAnswers::atOnce()});
    composited.show(RecordingOverlayMode::processing, "", 0);
    EXPECT_TRUE(composited.panel()->mask().isEmpty());
    EXPECT_TRUE(composited.panel()->testAttribute(Qt::WA_TranslucentBackground));
}

// Runs the turns of the event loop that `prepare` takes.
void finishPreparing(const RecordingOverlayPanel& overlay)
{
    // Gives prepare up to 100 event-loop turns. If the overlay is still preparing, the assertion
    // fails the test, but it returns only from this helper.
    for (int turn = 0; turn < 100 && overlay.isPreparing(); ++turn) QCoreApplication::processEvents();
    ASSERT_FALSE(overlay.isPreparing());
}

TEST_F(RecordingOverlayPanelTest, PreparingMakesTheWindowAndLeavesItHiddenWithNothingShown)
{
    // prepare finishes over later event-loop turns, so its result is checked after
    // finishPreparing.
    overlay.prepare();
    finishPreparing(overlay);
    QWidget* panel = overlay.panel();
    ASSERT_NE(panel, nullptr);
    // WA_WState_Created shows that a native window was created even though it was never shown.
    EXPECT_TRUE(panel->testAttribute(Qt::WA_WState_Created));
    EXPECT_FALSE(panel->isVisible());
    EXPECT_FALSE(overlay.frameState().has_value());
    EXPECT_EQ(overlay.view()->state(), RecordingOverlayState{});
    // Preparing makes no focus request.
    EXPECT_EQ(focus.requestCount(), 0U);
}

TEST_F(RecordingOverlayPanelTest, APreparedOverlayShowsEachModeAsAFreshOne)
{
    overlay.prepare();
    finishPreparing(overlay);
    // A never-prepared overlay, with focus answered at once, serves as the reference.
    RecordingOverlayPanel fresh(strings, {.reduceMotion = [] { return false; },
                                          .isCompositing = [this] { return compositing; },
                                          .locateFocus = FocusAnswers::atOnce()});
    // A failure comes first, then the other modes, then a failure text in a non-Latin script.
    const RecordingOverlayState states[] = {
        {RecordingOverlayMode::failure, "The microphone is busy.", 0},
        {RecordingOverlayMode::recording, "", 0.4F},
        {RecordingOverlayMode::processing, "", 0},
        {RecordingOverlayMode::copied, "", 0},
        {RecordingOverlayMode::failure, "マイクを開始できませんでした。", 0},
    };
    for (const auto& state : states) {
        SCOPED_TRACE(::testing::Message() << pipeline::modeName(state.mode) << " \"" << state.text << '"');
        overlay.show(state.mode, state.text, state.audioLevel);
        fresh.show(state.mode, state.text, state.audioLevel);
        // Both meters settle, so the grabbed pixels do not depend on how far the animation has
        // run.
        overlay.view()->levelMeter().settle();
        fresh.view()->levelMeter().settle();
        EXPECT_TRUE(overlay.panel()->isVisible());
        EXPECT_EQ(overlay.panel()->geometry(), fresh.panel()->geometry());
        EXPECT_EQ(overlay.view()->message().text(), fresh.view()->message().text());
        // Pixel-identical grabs show that preparing leaves no trace in what is drawn.
        EXPECT_EQ(overlay.panel()->grab().toImage(), fresh.panel()->grab().toImage());
    }
}

TEST_F(RecordingOverlayPanelTest, TheFirstShowEndsThePreparation)
{
    overlay.prepare();
    // Only one turn runs, so prepare is still under way when show arrives.
    QCoreApplication::processEvents();
    overlay.show(RecordingOverlayMode::recording, "", 0.5F);
    // The show ends the preparation at once.
    EXPECT_FALSE(overlay.isPreparing());
    // Later turns must not undo the show: the panel stays visible with the recording state and the
    // expected frame.
    for (int turn = 0; turn < 20; ++turn) QCoreApplication::processEvents();
    EXPECT_TRUE(overlay.panel()->isVisible());
    EXPECT_EQ(overlay.view()->state(), (RecordingOverlayState{RecordingOverlayMode::recording, "", 0.5F}));
    EXPECT_EQ(overlay.panel()->geometry(), expectedFrame({132, 44}));
}

TEST(OverlayMessageTextTest, TheGivenTextElseTheModesOwn)
{
    // messageText is static and takes the state and the strings, so no panel is needed.
    const testing::KeyStringTables strings;
    // Recording and processing have no message, copied and failure fall back to their mode's key,
    // and a given text wins in both message modes.
    const struct {
        RecordingOverlayMode mode;
        std::string text;
        std::string expected;
    } cases[] = {
        {RecordingOverlayMode::recording, "", ""},
        {RecordingOverlayMode::processing, "", ""},
        {RecordingOverlayMode::copied, "", "overlay.copied"},
        {RecordingOverlayMode::failure, "", "overlay.failed"},
        {RecordingOverlayMode::failure, "No speech.", "No speech."},
        {RecordingOverlayMode::copied, "Kept for you.", "Kept for you."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RecordingOverlayPanel::messageText({c.mode, c.text, 0}, strings), c.expected)
            << pipeline::modeName(c.mode) << " \"" << c.text << '"';
    }
}

} // namespace
} // namespace orvane::ui
