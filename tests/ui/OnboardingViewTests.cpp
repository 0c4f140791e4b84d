// The onboarding wizard: what each step shows, when it lets the user on, the buttons that move
// through it, and the background refresh while it is shown.
#include "ViewTest.h"

#include "app/OnboardingStatusRefresh.h"
#include "ui/ClickableRow.h"
#include "ui/MicrophoneList.h"
#include "ui/OnboardingPermissionRow.h"
#include "ui/OnboardingProgressBar.h"
#include "ui/OnboardingView.h"
#include "ui/PlainButton.h"
#include "ui/PrimaryButton.h"
#include "ui/ShortcutField.h"
#include "ui/SpeechServerPanel.h"
#include "ui/Spinner.h"
#include "ui/TryItEditor.h"

#include <gmock/gmock.h>

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace orvane::ui {
namespace {

using app::OnboardingStep;
using ::testing::ElementsAre;

// The expected table in the first test has one row per step in this list's order and is indexed up
// to this count.
constexpr std::size_t stepCount = app::allOnboardingSteps.size();
// Advancing the manual executor by this interval lets one background status refresh run.
constexpr auto refreshInterval = app::OnboardingStatusRefresh::interval;

// This gives the step's position in the step list, which is what setStepIndex expects. A step not
// in the list would give the list's size.
std::size_t indexOf(OnboardingStep step)
{
    return static_cast<std::size_t>(std::find(app::allOnboardingSteps.begin(), app::allOnboardingSteps.end(), step) -
                                    app::allOnboardingSteps.begin());
}

class OnboardingViewTest : public ViewTest {
protected:
    // The onboarding as the application model opens it (its window is key), with the view over
    // its flow state.
    OnboardingView& makeView()
    {
        // The model opens the onboarding window first, and draining the executor finishes that
        // work, so the window exists and is key before the view is built. The finish callback only
        // counts calls, for the last step's button.
        if (!model) makeModel();
        model->showOnboardingWindow(false);
        executor.runUntilIdle();
        view = std::make_unique<OnboardingView>(
            *model, flow(), [this] { ++finished; }, texts, executor);
        view->resize(680, 560);
        return *view;
    }

    // goTo moves the flow directly, without the buttons. The view follows the flow's step, as the
    // per-step checks show.
    app::OnboardingFlowModel& flow() { return *model->onboardingFlow(); }

    void goTo(OnboardingStep step) { flow().setStepIndex(indexOf(step)); }

    std::unique_ptr<OnboardingView> view;
    int finished = 0;
};

TEST_F(OnboardingViewTest, EachStepHasItsHeaderProgressAndButtons)
{
    struct Expected {
        OnboardingStep step;
        const char* symbol;
        SymbolView::Kind kind;
        const char* title;
        const char* subtitle;
    };
    using Kind = SymbolView::Kind;
    const Expected steps[] = {
        {OnboardingStep::welcome, "AppIcon", Kind::icon, "onboarding.welcome.title", "onboarding.welcome.subtitle"},
        {OnboardingStep::permissions, "lock.shield", Kind::symbol, "onboarding.permissions.title",
         "onboarding.permissions.subtitle"},
        {OnboardingStep::microphone, "mic.circle", Kind::symbol, "onboarding.microphone.title",
         "onboarding.microphone.subtitle"},
        {OnboardingStep::speechModel, "waveform", Kind::symbol, "onboarding.model.title", "onboarding.model.subtitle"},
        {OnboardingStep::shortcut, "keyboard", Kind::symbol, "onboarding.shortcut.title",
         "onboarding.shortcut.subtitle"},
        {OnboardingStep::tryIt, "text.cursor", Kind::symbol, "onboarding.try.title", "onboarding.try.subtitle"},
        {OnboardingStep::completion, "MenuBarIcon", Kind::templateIcon, "onboarding.completion.title",
         "onboarding.completion.subtitle"},
    };
    auto& onboarding = makeView();
    for (std::size_t index = 0; index < stepCount; ++index) {
        const Expected& expected = steps[index];
        SCOPED_TRACE(expected.title);
        goTo(expected.step);
        EXPECT_EQ(onboarding.headerSymbol().name(), expected.symbol);
        EXPECT_EQ(onboarding.headerSymbol().kind(), expected.kind);
        EXPECT_EQ(text(onboarding.titleLabel()), expected.title);
        EXPECT_EQ(text(onboarding.subtitleLabel()), expected.subtitle);
        EXPECT_EQ(&onboarding.currentContent(), &onboarding.content(expected.step));
        EXPECT_EQ(text(onboarding.progressText()),
                  "onboarding.progress.format[" + std::to_string(index + 1) + "|" + std::to_string(stepCount) + "]");
        // The bar fills in proportion to the step over a 120-wide track. With 7 steps, the first
        // step fills about 17.14 and the last fills 120.
        EXPECT_DOUBLE_EQ(onboarding.progressBar().filledWidth(), (index + 1) * 120.0 / stepCount);

        const bool last = expected.step == OnboardingStep::completion;
        // Back is hidden on the first and the last step, and Skip only on the last. On the last
        // step the main button finishes instead of continuing.
        EXPECT_EQ(isShown(onboarding.backButton(), onboarding), index != 0 && !last);
        EXPECT_EQ(isShown(onboarding.skipButton(), onboarding), !last);
        EXPECT_EQ(onboarding.mainButton().text(), last ? "onboarding.complete" : "onboarding.continue");
    }
    // After the loop the view is on the last step, whose header symbol is 34×34. Only the welcome
    // step's icon is 42×42.
    EXPECT_EQ(onboarding.headerSymbol().frame(), QSize(34, 34));
    goTo(OnboardingStep::welcome);
    EXPECT_EQ(onboarding.headerSymbol().frame(), QSize(42, 42));
    EXPECT_EQ(text(onboarding.displayNameLabel()), "Orvane");
    EXPECT_EQ(onboarding.backButton().text(), "onboarding.back");
    EXPECT_EQ(onboarding.skipButton().text(), "onboarding.skip");
}

TEST_F(OnboardingViewTest, TheButtonsMoveThroughTheStepsAndTheLastOneFinishes)
{
    auto& onboarding = makeView();
    onboarding.mainButton().click();
    EXPECT_EQ(flow().currentStep(), OnboardingStep::permissions);
    onboarding.backButton().click();
    EXPECT_EQ(flow().currentStep(), OnboardingStep::welcome);

    // Skipping checks nothing: the permissions are open and no text was tried.
    permissions->accessibilityTrusted = false;
    model->permissions().refresh();
    // Skip goes straight to the last step, without checking the unmet permissions. The finish
    // callback runs only from the main button there, and the flow stays on the last step.
    onboarding.skipButton().click();
    EXPECT_EQ(flow().currentStep(), OnboardingStep::completion);
    EXPECT_EQ(finished, 0);
    onboarding.mainButton().click();
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(flow().currentStep(), OnboardingStep::completion);
}

// Both permissions start ungranted, so each row offers Allow and Settings and Continue is disabled
// until both are granted.
TEST_F(OnboardingViewTest, ThePermissionStepOpensWhenBothAreGrantedWithoutAClick)
{
    permissions->microphoneStatus = platform::MicrophoneAuthorizationStatus::notDetermined;
    permissions->accessibilityTrusted = false;
    auto& onboarding = makeView();
    goTo(OnboardingStep::permissions);
    onboarding.show();
    const OnboardingPermissionRow& microphone = onboarding.microphonePermission();
    const OnboardingPermissionRow& accessibilityRow = onboarding.accessibilityPermission();
    EXPECT_EQ(text(microphone.titleLabel()), "permission.microphone.title");
    EXPECT_EQ(text(microphone.descriptionLabel()), "onboarding.permission.microphone.description");
    EXPECT_EQ(text(accessibilityRow.descriptionLabel()), "onboarding.permission.accessibility.description");
    for (const OnboardingPermissionRow* row : {&microphone, &accessibilityRow}) {
        EXPECT_TRUE(row->requestButton().isVisible());
        EXPECT_EQ(row->requestButton().text(), "permission.allow");
        EXPECT_TRUE(row->settingsButton().isVisible());
        EXPECT_EQ(row->settingsButton().text(), "permission.open.settings");
        EXPECT_FALSE(row->allowedLabel().isVisible());
    }
    EXPECT_FALSE(onboarding.mainButton().isEnabled());

    accessibilityRow.requestButton().click();
    EXPECT_EQ(permissions->promptCount(), 1);
    permissions->accessibilityTrusted = true;
    permissions->microphoneStatus = platform::MicrophoneAuthorizationStatus::authorized;
    // Both permissions are granted without any click on their rows. Advancing one refresh interval
    // is enough for the rows and Continue to follow.
    executor.advance(refreshInterval);
    for (const OnboardingPermissionRow* row : {&microphone, &accessibilityRow}) {
        EXPECT_TRUE(row->allowedLabel().isVisible());
        EXPECT_EQ(text(row->allowedLabel()), "onboarding.permission.allowed");
        EXPECT_FALSE(row->requestButton().isVisible());
        EXPECT_FALSE(row->settingsButton().isVisible());
    }
    EXPECT_TRUE(onboarding.mainButton().isEnabled());

    permissions->accessibilityTrusted = false;
    // Recheck reads the permissions at once, with no executor advance, so the revoked
    // accessibility disables Continue again.
    onboarding.recheckButton().click();
    EXPECT_EQ(onboarding.recheckButton().text(), "onboarding.permissions.recheck");
    EXPECT_FALSE(onboarding.mainButton().isEnabled());
}

// Accessibility cannot change here and has no opener. Its row therefore shows only its
// description, while the microphone row names its opener tool in the Settings button's text.
TEST_F(OnboardingViewTest, WhereAccessibilityCannotBeGrantedThePermissionStepSaysWhatIsMissingWithoutButtons)
{
    permissions->accessibilityTrusted = false;
    permissions->accessibilityTrustCanChange = false;
    permissions->openers = {{"Privacy_Microphone", "pavucontrol"}, {"Privacy_Accessibility", std::nullopt}};
    permissions->microphoneStatus = platform::MicrophoneAuthorizationStatus::denied;
    auto& onboarding = makeView();
    goTo(OnboardingStep::permissions);
    onboarding.show();
    const OnboardingPermissionRow& microphone = onboarding.microphonePermission();
    const OnboardingPermissionRow& accessibilityRow = onboarding.accessibilityPermission();
    EXPECT_TRUE(microphone.settingsButton().isVisible());
    EXPECT_EQ(microphone.settingsButton().text(), "permission.open.tool.format[pavucontrol|%2]");
    EXPECT_FALSE(accessibilityRow.requestButton().isVisible());
    EXPECT_FALSE(accessibilityRow.settingsButton().isVisible());
    EXPECT_FALSE(accessibilityRow.allowedLabel().isVisible());
    EXPECT_EQ(text(accessibilityRow.descriptionLabel()), "onboarding.permission.accessibility.description");
}

TEST_F(OnboardingViewTest, TheLastStepOffersToStartAtLogin)
{
    // A development build's path makes the last step show a note naming that path beside the
    // start-at-login switch.
    loginItem->build = "/home/me/orvane/build/bin/orvane";
    auto& onboarding = makeView();
    goTo(OnboardingStep::completion);
    QCheckBox& toggle = onboarding.startAtLoginSwitch();
    EXPECT_TRUE(onboarding.content(OnboardingStep::completion).isAncestorOf(&toggle));
    EXPECT_EQ(toggle.text(), "login.toggle");
    EXPECT_FALSE(toggle.isChecked());
    EXPECT_TRUE(isShown(onboarding.startAtLoginNote(), onboarding));
    EXPECT_EQ(text(onboarding.startAtLoginNote()), "login.developmentBuild.format[/home/me/orvane/build/bin/orvane|%2]");

    // Each click writes the login item, and the switch follows the result.
    toggle.click();
    EXPECT_TRUE(loginItem->enabled);
    EXPECT_TRUE(toggle.isChecked());
    toggle.click();
    EXPECT_FALSE(loginItem->enabled);
    EXPECT_FALSE(toggle.isChecked());
}

TEST_F(OnboardingViewTest, TheSpeechModelStepFollowsTheStatusWhileShownAndStopsAskingWhenHidden)
{
    // The recogniser reports a download in progress, so the step shows a spinner and a secondary
    // arrow symbol, and Continue is disabled.
    recognizer->statuses = {platform::SpeechAssetStatus::downloading};
    auto& onboarding = makeView();
    goTo(OnboardingStep::speechModel);
    onboarding.show();
    EXPECT_EQ(text(onboarding.modelStatusText()), "onboarding.model.downloading");
    EXPECT_TRUE(onboarding.modelSpinner().isVisible());
    EXPECT_FALSE(onboarding.modelDownloadButton().isVisible());
    EXPECT_EQ(shown(onboarding.modelSymbol()), (Shown{"arrow.down.circle", secondary(onboarding)}));
    EXPECT_FALSE(onboarding.mainButton().isEnabled());

    // The download finishes in the background; the next refresh shows it.
    recognizer->statuses = {platform::SpeechAssetStatus::installed};
    executor.advance(refreshInterval);
    EXPECT_EQ(text(onboarding.modelStatusText()), "onboarding.model.ready");
    EXPECT_FALSE(onboarding.modelSpinner().isVisible());
    EXPECT_EQ(shown(onboarding.modelSymbol()), (Shown{"checkmark.circle.fill", accent(onboarding)}));
    EXPECT_TRUE(onboarding.mainButton().isEnabled());

    // Hidden, the view asks no more.
    onboarding.hide();
    // Work still pending from the hide is drained before the calls are cleared. Only calls made
    // while hidden are counted across three refresh intervals.
    executor.runUntilIdle();
    recognizer->calls.clear();
    executor.advance(3 * refreshInterval);
    EXPECT_THAT(recognizer->calls, ::testing::Not(::testing::Contains("status")));
    // Showing again asks for the status straight away, without waiting for an interval.
    onboarding.show();
    executor.runUntilIdle();
    EXPECT_THAT(recognizer->calls, ::testing::Contains("status"));
}

TEST_F(OnboardingViewTest, TheSpeechModelStepOffersTheDownloadOrSaysItIsUnsupported)
{
    recognizer->statuses = {platform::SpeechAssetStatus::supported};
    recognizer->offersInstallation = true;
    // The download gate holds the download until it is opened, so the busy state and the
    // downloading text can be checked first.
    recognizer->downloadGate.emplace();
    auto& onboarding = makeView();
    goTo(OnboardingStep::speechModel);
    EXPECT_EQ(text(onboarding.modelNameLabel()), "onboarding.model.system.name");
    EXPECT_EQ(text(onboarding.modelDescriptionLabel()), "onboarding.model.system.description");
    EXPECT_TRUE(isShown(onboarding.modelDownloadButton(), onboarding));
    EXPECT_FALSE(isShown(onboarding.modelStatusText(), onboarding));
    EXPECT_EQ(onboarding.modelDownloadButton().text(), "onboarding.model.download");
    onboarding.modelDownloadButton().click();
    executor.runUntilIdle();
    EXPECT_TRUE(model->isSpeechModelBusy());
    EXPECT_EQ(text(onboarding.modelStatusText()), "onboarding.model.downloading");
    EXPECT_TRUE(isShown(onboarding.modelSpinner(), onboarding));
    recognizer->downloadGate->open();
    executor.runUntilIdle();
    EXPECT_EQ(text(onboarding.modelStatusText()), "onboarding.model.ready");
    EXPECT_TRUE(onboarding.mainButton().isEnabled());

    // The view is built over the model, so it goes first. Draining the executor runs anything
    // queued by the teardown before a new model is made with an unsupported recogniser.
    view.reset();
    model.reset();
    executor.runUntilIdle();
    recognizer->statuses = {platform::SpeechAssetStatus::unsupported};
    auto& unsupported = makeView();
    goTo(OnboardingStep::speechModel);
    EXPECT_EQ(text(unsupported.modelStatusText()), "onboarding.model.unsupported");
    EXPECT_EQ(shown(unsupported.modelSymbol()), (Shown{"exclamationmark.circle", secondary(unsupported)}));
    EXPECT_FALSE(isShown(unsupported.modelDownloadButton(), unsupported));
    // An unsupported model leaves nothing to do on this step, so Continue stays disabled.
    EXPECT_FALSE(unsupported.mainButton().isEnabled());
}

// Where the recogniser is the user's own server there is nothing to download: the step says how
// to start a server and where it is looked for, and Continue opens once it answers.
TEST_F(OnboardingViewTest, TheSpeechModelStepSetsUpTheUsersOwnServer)
{
    // The speech-server setup is in place before the model is made and the recogniser is
    // unavailable, so the step shows the server panel and waits for the server instead of offering
    // a download.
    speechServerSetup = std::make_shared<testing::FakeSpeechServerSetup>();
    speechServerSetup->status = platform::SpeechServerStatus::notReachable;
    recognizer->available = false;
    auto& onboarding = makeView();
    goTo(OnboardingStep::speechModel);
    onboarding.show();
    EXPECT_EQ(text(onboarding.subtitleLabel()), "onboarding.model.subtitle.server");
    ASSERT_NE(onboarding.speechServerPanel(), nullptr);
    const auto& panel = *onboarding.speechServerPanel();
    EXPECT_TRUE(panel.isVisible());
    EXPECT_EQ(text(panel.statusText()), "speechServer.status.notReachable.format[ws://127.0.0.1:2700|%2]");
    EXPECT_EQ(text(onboarding.modelStatusText()), "onboarding.model.waitingForServer");
    EXPECT_EQ(text(onboarding.modelDescriptionLabel()), "onboarding.model.system.description");
    std::vector<std::string> labels;
    for (const QLabel* label : panel.findChildren<QLabel*>()) labels.push_back(text(*label));
    EXPECT_THAT(labels, ::testing::IsSupersetOf({"speechServer.howto.vosk.command", "speechServer.howto.whisper.command"}));
    EXPECT_FALSE(onboarding.mainButton().isEnabled());

    // The user starts the server and checks again.
    recognizer->available = true;
    speechServerSetup->status = platform::SpeechServerStatus::connected;
    QTest::mouseClick(&panel.checkAgainButton(), Qt::LeftButton);
    // The check runs on the executor, so draining it updates both the panel's status and the
    // step's status.
    executor.runUntilIdle();
    EXPECT_EQ(text(panel.statusText()), "speechServer.status.connected.format[ws://127.0.0.1:2700|%2]");
    EXPECT_EQ(text(onboarding.modelStatusText()), "onboarding.model.ready");
    EXPECT_TRUE(onboarding.mainButton().isEnabled());
}

TEST_F(OnboardingViewTest, TheMicrophoneStepMarksTheChosenDeviceAndChoosesOnAClick)
{
    devices->list = {{7, "mic-1", std::string("Built-in Microphone"), 1}, {8, "mic-2", std::string("USB Mic"), 2}};
    auto& onboarding = makeView();
    goTo(OnboardingStep::microphone);
    // Each row becomes "name: mark colour", where the colour is accent, invisible (alpha 0) or
    // other. A selected first device reads "Built-in Microphone: checkmark accent".
    const auto marks = [&] {
        std::vector<std::string> shownMarks;
        for (const auto& row : onboarding.microphoneList().rows())
            shownMarks.push_back(row.name->text().toStdString() + ": " + row.mark->name() + " " +
                                 (row.mark->color() == accent(onboarding) ? "accent"
                                  : row.mark->color().alpha() == 0        ? "invisible"
                                                                          : "other"));
        return shownMarks;
    };
    EXPECT_THAT(marks(), ElementsAre("Built-in Microphone: checkmark accent", "USB Mic: circle invisible"));
    EXPECT_EQ(onboarding.microphoneList().rows()[0].mark->width(), 18);
    EXPECT_FALSE(isShown(onboarding.microphoneList().emptyLabel(), onboarding));
    EXPECT_TRUE(onboarding.mainButton().isEnabled());

    onboarding.show();
    // The click lands near the row's right end, away from its name, so the whole row takes the
    // choice. The window is shown first so the mouse click reaches it.
    QTest::mouseClick(onboarding.microphoneList().rows()[1].button, Qt::LeftButton, {},
                      QPoint(onboarding.microphoneList().rows()[1].button->width() - 3, 5));
    // The choice is written to defaults under the store's selection key as the device's uid.
    EXPECT_EQ(defaults->string(speech::InputAudioDeviceStore::selectionDefaultsKey), "mic-2");
    EXPECT_THAT(marks(), ElementsAre("Built-in Microphone: circle invisible", "USB Mic: checkmark accent"));

    // Selecting a uid that matches no listed device leaves every row unmarked.
    model->microphoneStore().selectDevice("unplugged");
    EXPECT_THAT(marks(), ElementsAre("Built-in Microphone: circle invisible", "USB Mic: circle invisible"));

    // With no devices left after a refresh, the list shows its empty label. Continue stays enabled
    // because this step does not require a microphone.
    devices->list.clear();
    onboarding.microphoneRefreshButton().click();
    executor.runUntilIdle();
    EXPECT_EQ(onboarding.microphoneRefreshButton().text(), "onboarding.microphone.refresh");
    EXPECT_TRUE(onboarding.microphoneList().rows().empty());
    EXPECT_TRUE(isShown(onboarding.microphoneList().emptyLabel(), onboarding));
    EXPECT_EQ(text(onboarding.microphoneList().emptyLabel()), "onboarding.microphone.empty");
    EXPECT_TRUE(onboarding.mainButton().isEnabled());
}

TEST_F(OnboardingViewTest, TheShortcutStepStartsAndCancelsACapture)
{
    auto& onboarding = makeView();
    goTo(OnboardingStep::shortcut);
    ShortcutField& field = onboarding.shortcutField();
    EXPECT_EQ(field.text().toStdString(), model->shortcut().displayText(texts));
    EXPECT_EQ(onboarding.shortcutButton().text(), "onboarding.shortcut.change");
    EXPECT_GE(field.minimumWidth(), 160);
    EXPECT_GE(field.minimumHeight(), 48);

    // Starting a capture shows the press prompt in the field, and the button becomes Cancel.
    // Clicking the capturing field ends the capture.
    onboarding.shortcutButton().click();
    EXPECT_TRUE(model->shortcutCapture().isCapturing());
    EXPECT_TRUE(field.isCapturing());
    EXPECT_EQ(field.text(), "onboarding.shortcut.press");
    EXPECT_EQ(onboarding.shortcutButton().text(), "onboarding.shortcut.cancel");
    field.click();
    EXPECT_FALSE(model->shortcutCapture().isCapturing());
    EXPECT_EQ(onboarding.shortcutButton().text(), "onboarding.shortcut.change");

    // Leaving the step while a capture runs ends it; the shortcut stays.
    onboarding.shortcutButton().click();
    // Continuing while a capture runs ends it and leaves the default shortcut unchanged.
    onboarding.mainButton().click();
    EXPECT_FALSE(model->shortcutCapture().isCapturing());
    EXPECT_EQ(model->shortcut(), hotkey::InputShortcut::defaultShortcut);
}

TEST_F(OnboardingViewTest, TheTryOutFieldShowsTheDictatedTextTakesTypingAndOpensTheStep)
{
    auto& onboarding = makeView();
    goTo(OnboardingStep::shortcut);
    onboarding.mainButton().click();
    ASSERT_EQ(flow().currentStep(), OnboardingStep::tryIt);
    // Entering the try step puts focus in its editor, and the instruction names the current
    // shortcut.
    EXPECT_EQ(onboarding.focusWidget(), &onboarding.tryEditor());
    EXPECT_EQ(text(onboarding.tryExample()), "onboarding.try.example");
    EXPECT_EQ(text(onboarding.tryInstruction()),
              "onboarding.try.instruction.format[" + model->shortcut().displayText(texts) + "|%2]");
    EXPECT_FALSE(onboarding.mainButton().isEnabled());

    // The flow's text is mirrored into the editor, and whitespace alone does not enable Continue.
    // Any non-blank text does.
    flow().setTryItText(" \n ");
    EXPECT_EQ(onboarding.tryEditor().toPlainText(), " \n ");
    EXPECT_FALSE(onboarding.mainButton().isEnabled());
    flow().setTryItText(flow().tryItText() + "こんにちは");
    EXPECT_EQ(onboarding.tryEditor().toPlainText(), " \n こんにちは");
    EXPECT_TRUE(onboarding.mainButton().isEnabled());

    // Edits in the editor go back into the flow, so clearing it disables Continue again.
    onboarding.tryEditor().setPlainText("");
    EXPECT_EQ(flow().tryItText(), "");
    EXPECT_FALSE(onboarding.mainButton().isEnabled());
    onboarding.show();
    // Typed keys reach the flow, which needs the view shown so the editor can take key events.
    QTest::keyClicks(&onboarding.tryEditor(), "ok");
    EXPECT_EQ(flow().tryItText(), "ok");
    EXPECT_TRUE(onboarding.mainButton().isEnabled());
}

TEST_F(OnboardingViewTest, AClickOnTheTryOutFieldOrTheShortcutFieldMakesTheWindowActive)
{
    auto& onboarding = makeView();
    QWidget other;
    onboarding.show();
    other.show();
    // The editor's text area takes its clicks.
    const std::pair<OnboardingStep, QWidget*> targets[] = {
        {OnboardingStep::tryIt, onboarding.tryEditor().viewport()},
        {OnboardingStep::shortcut, &onboarding.shortcutField()},
    };
    for (const auto& [step, target] : targets) {
        goTo(step);
        // The other window is activated before each click, so each click must itself make the
        // onboarding window active.
        other.activateWindow();
        QCoreApplication::processEvents();
        ASSERT_FALSE(onboarding.isActiveWindow());
        QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(5, 5));
        QCoreApplication::processEvents();
        EXPECT_TRUE(onboarding.isActiveWindow());
    }
    // Shortcut capture is stopped before the test ends, so none is left running when the view and
    // model are torn down.
    model->shortcutCapture().stopCapture();
}

TEST_F(OnboardingViewTest, DirectTypingIsOnWhileTheTryOutStepIsShown)
{
    auto& onboarding = makeView();
    // The onboarding window is key, and direct typing then follows only whether the try step is
    // shown: on when Continue enters it, off again when Back leaves it.
    ASSERT_TRUE(windows->window("onboarding")->isKeyWindow());
    goTo(OnboardingStep::shortcut);
    EXPECT_FALSE(model->directTypingInsertionState().isActive);
    onboarding.mainButton().click();
    EXPECT_TRUE(model->directTypingInsertionState().isActive);
    onboarding.backButton().click();
    EXPECT_FALSE(model->directTypingInsertionState().isActive);
}

} // namespace
} // namespace orvane::ui
