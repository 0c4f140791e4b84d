// The settings: which controls show in each state, their texts, and what a click changes.
#include "ViewTest.h"

#include "ui/ClickableRow.h"
#include "ui/FillerSettingsView.h"
#include "ui/MicrophoneList.h"
#include "ui/PermissionRow.h"
#include "ui/SettingsRow.h"
#include "ui/SettingsView.h"
#include "ui/ShortcutField.h"
#include "ui/SpeechServerPanel.h"

#include <gmock/gmock.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace orvane::ui {
namespace {

using pipeline::InputTiming;
using ::testing::ElementsAre;

// Builds SettingsView on the ViewTest fixture's model, texts and executor. A test that needs other
// fakes sets them and calls makeModel before makeView.
class SettingsViewTest : public ViewTest {
protected:
    // Creates the model only when none exists, so a model built earlier with other fakes is kept,
    // and each call replaces the previous view. The fixed 560 × 760 size gives rows a real width,
    // so clicks at their far edge land.
    SettingsView& makeView(SettingsMenuActions actions = {})
    {
        if (!model) makeModel();
        view = std::make_unique<SettingsView>(*model, texts, executor, std::move(actions));
        view->resize(560, 760);
        return *view;
    }

    // Clicks the far right of a row: empty space, which answers like the rest of the line.
    static void clickEmptySpace(QWidget& row)
    {
        // Clicks three pixels in from the right edge, half way down, on the row itself rather than
        // on a child control.
        QTest::mouseClick(&row, Qt::LeftButton, {}, QPoint(row.width() - 3, row.height() / 2));
    }

    // Holding the view here lets makeView replace it and lets a test destroy it with reset.
    std::unique_ptr<SettingsView> view;
};

TEST_F(SettingsViewTest, ShowsTheHeaderTheSevenNumberedRowsAndTheFooter)
{
    const auto& settings = makeView();
    EXPECT_EQ(text(settings.titleLabel()), "settings.title");
    // Reads each row as "badge title / description", so all seven rows compare in one ElementsAre.
    std::vector<std::string> rows;
    for (const SettingsRow* row : settings.rows())
        rows.push_back(row->badgeText().toStdString() + " " + row->title().toStdString() + " / " +
                       row->description().toStdString());
    EXPECT_THAT(rows, ElementsAre("1 settings.shortcut.title / settings.shortcut.description",
                                  "2 settings.inputTiming.title / settings.inputTiming.description",
                                  "3 settings.microphone.title / settings.microphone.description",
                                  "4 settings.permissions.title / settings.permissions.description",
                                  "5 settings.model.title / settings.model.description",
                                  "6 settings.filler.title / settings.filler.description",
                                  "7 settings.login.title / settings.login.description"));
    // The sixth row holds the filler settings, and the last row holds the start-at-login switch.
    EXPECT_TRUE(settings.rows()[5]->isAncestorOf(&settings.fillerSettings()));
    EXPECT_TRUE(settings.rows().back()->isAncestorOf(&settings.startAtLoginSwitch()));
    // The menu row starts hidden.
    EXPECT_FALSE(isShown(settings.menuRow(), settings));
}

TEST_F(SettingsViewTest, SubtitleHintAndFooterFollowTheInputTimingAtOnce)
{
    const auto& settings = makeView();
    struct Expected {
        InputTiming timing;
        const char* subtitle;
        const char* hint;
        const char* footer;
    };
    // Streaming comes first because the model starts on batch, so the loop checks the change in
    // both directions.
    for (const Expected& expected : {
             Expected{InputTiming::streaming, "settings.subtitle.streaming", "settings.shortcut.hint.streaming",
                      "settings.footer.streaming"},
             Expected{InputTiming::batch, "settings.subtitle", "settings.shortcut.hint", "settings.footer"},
         }) {
        // Setting the timing on the model changes all three texts without any event-loop turn.
        model->setInputTiming(expected.timing);
        EXPECT_EQ(text(settings.subtitleLabel()), expected.subtitle);
        EXPECT_EQ(text(settings.shortcutHint()), expected.hint);
        EXPECT_EQ(text(settings.footerLabel()), expected.footer);
    }
}

TEST_F(SettingsViewTest, ATimingOptionIsChosenByAClickAnywhereOnItsLineAndStored)
{
    auto& settings = makeView();
    ASSERT_EQ(model->inputTiming(), InputTiming::batch);
    // The chosen option is marked with a filled circle in the accent colour, the other with a
    // plain circle in the secondary colour.
    EXPECT_EQ(shown(settings.timingMark(InputTiming::batch)), (Shown{"largecircle.fill.circle", accent(settings)}));
    EXPECT_EQ(shown(settings.timingMark(InputTiming::streaming)), (Shown{"circle", secondary(settings)}));

    settings.show();
    clickEmptySpace(settings.timingOption(InputTiming::streaming));
    EXPECT_EQ(model->inputTiming(), InputTiming::streaming);
    // The choice is written to the defaults under the timing key as "streaming".
    EXPECT_EQ(defaults->string(pipeline::inputTimingDefaultsKey), "streaming");
    EXPECT_EQ(shown(settings.timingMark(InputTiming::streaming)), (Shown{"largecircle.fill.circle", accent(settings)}));
    EXPECT_EQ(shown(settings.timingMark(InputTiming::batch)), (Shown{"circle", secondary(settings)}));
    EXPECT_EQ(text(settings.footerLabel()), "settings.footer.streaming");
}

TEST_F(SettingsViewTest, TheChosenMicrophoneIsMarkedAndAClickChoosesAnother)
{
    // Two devices with UIDs mic-1 and mic-2; before any choice, the first one is marked.
    devices->list = {{7, "mic-1", std::string("Built-in Microphone"), 1}, {8, "mic-2", std::string("USB Mic"), 2}};
    auto& settings = makeView();
    // Lists each row as "name: symbol" and adds "(accent)" when the mark uses the accent colour.
    const auto marks = [&] {
        std::vector<std::string> shownMarks;
        for (const auto& row : settings.microphoneList().rows())
            shownMarks.push_back(row.name->text().toStdString() + ": " + row.mark->name() +
                                 (row.mark->color() == accent(settings) ? " (accent)" : ""));
        return shownMarks;
    };
    EXPECT_THAT(marks(), ElementsAre("Built-in Microphone: largecircle.fill.circle (accent)", "USB Mic: circle"));
    EXPECT_FALSE(isShown(settings.microphoneList().emptyLabel(), settings));

    settings.show();
    // A click in the second row's empty space selects its UID and stores it.
    clickEmptySpace(*settings.microphoneList().rows()[1].button);
    EXPECT_EQ(model->microphoneStore().selectedDeviceUID().get(), "mic-2");
    EXPECT_EQ(defaults->string(speech::InputAudioDeviceStore::selectionDefaultsKey), "mic-2");
    EXPECT_THAT(marks(), ElementsAre("Built-in Microphone: circle", "USB Mic: largecircle.fill.circle (accent)"));

    // A stored device that is not connected: nothing is marked, and a refresh keeps the choice.
    model->microphoneStore().selectDevice("gone");
    EXPECT_THAT(marks(), ElementsAre("Built-in Microphone: circle", "USB Mic: circle"));
    devices->list.pop_back();
    // The refresh lists devices on the executor, so the rows change only after it runs. The stored
    // "gone" choice is left untouched.
    settings.microphoneRefreshButton().click();
    executor.runUntilIdle();
    EXPECT_THAT(marks(), ElementsAre("Built-in Microphone: circle"));
    EXPECT_EQ(defaults->string(speech::InputAudioDeviceStore::selectionDefaultsKey), "gone");
}

TEST_F(SettingsViewTest, WithoutMicrophonesTheEmptyTextAndTheRefreshButtonShow)
{
    // No devices at all.
    devices->list.clear();
    auto& settings = makeView();
    EXPECT_TRUE(settings.microphoneList().rows().empty());
    EXPECT_TRUE(isShown(settings.microphoneList().emptyLabel(), settings));
    EXPECT_EQ(text(settings.microphoneList().emptyLabel()), "settings.microphone.empty");
    EXPECT_TRUE(isShown(settings.microphoneRefreshButton(), settings));
    EXPECT_EQ(settings.microphoneRefreshButton().text(), "settings.microphone.refresh");

    // A microphone plugged in shows after a refresh.
    devices->list = {{9, "mic-9", std::string("Headset"), 1}};
    settings.microphoneRefreshButton().click();
    // The click alone changes nothing; the listing completes only when the executor runs.
    EXPECT_TRUE(settings.microphoneList().rows().empty()) << "listed in the background";
    executor.runUntilIdle();
    ASSERT_EQ(settings.microphoneList().rows().size(), 1U);
    EXPECT_EQ(settings.microphoneList().rows()[0].name->text(), "Headset");
    EXPECT_FALSE(isShown(settings.microphoneList().emptyLabel(), settings));
}

TEST_F(SettingsViewTest, TheShortcutFieldStartsAndCancelsACaptureAndShowsTheCapturedShortcut)
{
    auto& settings = makeView();
    ShortcutField& field = settings.shortcutField();
    // The field starts with the model shortcut's display text and has a fixed 180 × 34 size.
    EXPECT_EQ(field.text().toStdString(), model->shortcut().displayText(texts));
    EXPECT_FALSE(field.isCapturing());
    EXPECT_EQ(field.size(), QSize(180, 34));
    // Counts writes so the test can tell a cancelled capture from a stored one.
    const int storedBefore = defaults->writes("input.shortcut");

    // The first click starts a capture in both the model and the field.
    field.click();
    EXPECT_TRUE(model->shortcutCapture().isCapturing());
    EXPECT_TRUE(field.isCapturing());
    EXPECT_EQ(field.text(), "settings.shortcut.press");
    // A second click cancels the capture: the field shows the default shortcut again and nothing
    // is written.
    field.click();
    EXPECT_FALSE(model->shortcutCapture().isCapturing());
    EXPECT_EQ(field.text().toStdString(), hotkey::InputShortcut::defaultShortcut.displayText(texts));
    EXPECT_EQ(defaults->writes("input.shortcut"), storedBefore);

    // A capture that ends with a key stores the shortcut, which the field shows.
    field.click();
    // With the application marked active, option and space are pressed and released in order.
    application->active = true;
    keyboard.press(platform::KeyCode::option);
    keyboard.press(app::spaceKey);
    keyboard.release(app::spaceKey);
    keyboard.release(platform::KeyCode::option);
    // Running the executor lets the captured shortcut reach the model and the field, with exactly
    // one write.
    executor.runUntilIdle();
    EXPECT_FALSE(field.isCapturing());
    EXPECT_EQ(model->shortcut().keyCode, app::spaceKey);
    EXPECT_EQ(field.text().toStdString(), model->shortcut().displayText(texts));
    EXPECT_EQ(defaults->writes("input.shortcut"), storedBefore + 1);
}

TEST_F(SettingsViewTest, APermissionShowsItsStateAndOffersToAskOnlyWhileNotGranted)
{
    // Microphone denied; accessibility already trusted.
    permissions->microphoneStatus = platform::MicrophoneAuthorizationStatus::denied;
    permissions->accessibilityTrusted = true;
    auto& settings = makeView();
    const PermissionRow& microphone = settings.microphonePermission();
    const PermissionRow& accessibilityRow = settings.accessibilityPermission();
    EXPECT_EQ(text(microphone.titleLabel()), "permission.microphone.title");
    EXPECT_EQ(text(accessibilityRow.titleLabel()), "permission.accessibility.title");
    // Not granted shows a secondary circle and an allow button. Granted shows a green check and no
    // allow button, while the settings button stays.
    EXPECT_EQ(shown(microphone.statusSymbol()), (Shown{"circle", secondary(settings)}));
    EXPECT_TRUE(isShown(microphone.requestButton(), settings));
    EXPECT_EQ(microphone.requestButton().text(), "permission.allow");
    EXPECT_EQ(shown(accessibilityRow.statusSymbol()),
              (Shown{"checkmark.circle.fill", theme::green(settings.palette())}));
    EXPECT_FALSE(isShown(accessibilityRow.requestButton(), settings));
    EXPECT_TRUE(isShown(accessibilityRow.settingsButton(), settings));
    EXPECT_EQ(accessibilityRow.settingsButton().text(), "permission.open.settings");

    // Asking for the microphone: the answer shows once the system has given it.
    permissions->microphoneStatus = platform::MicrophoneAuthorizationStatus::notDetermined;
    // The click asks on the executor. answerMicrophoneRequests gives the system's answer, and a
    // second run of the executor shows it.
    microphone.requestButton().click();
    executor.runUntilIdle();
    permissions->answerMicrophoneRequests(platform::MicrophoneAuthorizationStatus::authorized);
    executor.runUntilIdle();
    EXPECT_EQ(shown(microphone.statusSymbol()), (Shown{"checkmark.circle.fill", theme::green(settings.palette())}));
    EXPECT_FALSE(isShown(microphone.requestButton(), settings));

    microphone.settingsButton().click();
    accessibilityRow.settingsButton().click();
    // Each settings button opens the system page named by its anchor, in click order.
    ASSERT_EQ(permissions->openedSettings().size(), 2U);
    EXPECT_EQ(permissions->openedSettings()[0].anchor, "Privacy_Microphone");
    EXPECT_EQ(permissions->openedSettings()[1].anchor, "Privacy_Accessibility");
}

TEST_F(SettingsViewTest, APermissionOffersOnlyTheButtonsThatAct)
{
    // As on X11: the trust is settled for the server's life and nothing opens for it; the
    // microphone opens a sound tool by its name.
    permissions->accessibilityTrusted = false;
    permissions->accessibilityTrustCanChange = false;
    // The microphone has a tool to open by name; accessibility has none.
    permissions->openers = {{"Privacy_Microphone", "pavucontrol"}, {"Privacy_Accessibility", std::nullopt}};
    permissions->microphoneStatus = platform::MicrophoneAuthorizationStatus::denied;
    auto& settings = makeView();
    const PermissionRow& microphone = settings.microphonePermission();
    const PermissionRow& accessibilityRow = settings.accessibilityPermission();
    EXPECT_TRUE(isShown(microphone.requestButton(), settings));
    EXPECT_TRUE(isShown(microphone.settingsButton(), settings));
    // With a tool available, the button names it through a format text.
    EXPECT_EQ(microphone.settingsButton().text(), "permission.open.tool.format[pavucontrol|%2]");
    EXPECT_FALSE(isShown(microphone.detailLabel(), settings));
    EXPECT_FALSE(isShown(accessibilityRow.requestButton(), settings));
    EXPECT_FALSE(isShown(accessibilityRow.settingsButton(), settings));
    // Accessibility cannot change and has nothing to open, so it gets an explanation instead of
    // buttons.
    EXPECT_TRUE(isShown(accessibilityRow.detailLabel(), settings));
    EXPECT_EQ(text(accessibilityRow.detailLabel()), "permission.accessibility.detail");

    // A tool installed meanwhile shows when the window comes up again; one removed goes.
    permissions->openers["Privacy_Microphone"] = std::nullopt;
    // Hiding and showing the view reads the openers again, so the button whose tool is gone
    // disappears.
    settings.hide();
    settings.show();
    EXPECT_FALSE(isShown(microphone.settingsButton(), settings));
}

TEST_F(SettingsViewTest, TheStartAtLoginSwitchShowsAndChangesTheLoginRecord)
{
    auto& settings = makeView();
    QCheckBox& toggle = settings.startAtLoginSwitch();
    // The switch starts off, following the login record, and no note shows for this build.
    EXPECT_EQ(toggle.text(), "login.toggle");
    EXPECT_FALSE(toggle.isChecked());
    EXPECT_FALSE(isShown(settings.startAtLoginNote(), settings));

    // A click writes the login record, and the switch follows it.
    toggle.click();
    EXPECT_TRUE(loginItem->enabled);
    EXPECT_TRUE(toggle.isChecked());

    // A change that fails: the switch goes back to what the record says.
    loginItem->failure = std::make_error_code(std::errc::read_only_file_system);
    toggle.click();
    EXPECT_TRUE(loginItem->enabled);
    EXPECT_TRUE(toggle.isChecked());
    loginItem->failure = {};

    // Removed elsewhere: off once the settings come up again.
    loginItem->enabled = false;
    // Showing the settings window reads the record again, so the switch turns off.
    model->showSettingsWindow();
    EXPECT_FALSE(toggle.isChecked());
}

TEST_F(SettingsViewTest, ABuildInItsBuildFolderSaysThatLoginStartsIt)
{
    // This build path makes the note appear, and the note's format text carries the path.
    loginItem->build = "/home/me/orvane/build/bin/orvane";
    auto& settings = makeView();
    EXPECT_TRUE(isShown(settings.startAtLoginNote(), settings));
    EXPECT_EQ(text(settings.startAtLoginNote()), "login.developmentBuild.format[/home/me/orvane/build/bin/orvane|%2]");
}

TEST_F(SettingsViewTest, TheSpeechModelRowFollowsTheStatus)
{
    // Each case names a status and gives its text and symbol, whether it uses the primary colour,
    // and the download button's text and enabled state.
    struct Case {
        speech::SpeechModelStatus status;
        bool busy;
        const char* text;
        const char* symbol;
        bool primaryColour;
        const char* button; // nullptr: no button
        bool buttonEnabled;
    };
    using speech::SpeechModelStatus;
    const Case cases[] = {
        {SpeechModelStatus::installed, false, "settings.model.installed", "checkmark.circle", true, nullptr, false},
        {SpeechModelStatus::unsupported, false, "settings.model.unsupported", "exclamationmark.circle", false, nullptr,
         false},
        {SpeechModelStatus::supported, false, "settings.model.not.installed", "arrow.down.circle", false,
         "settings.model.download", true},
        {SpeechModelStatus::downloading, true, "settings.model.downloading", "arrow.down.circle", false,
         "settings.model.downloading", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Each case starts from a new model, and the executor first drains the old model's pending
        // work.
        model.reset();
        executor.runUntilIdle();
        using Asset = platform::SpeechAssetStatus;
        // Maps the wanted status to the recogniser's asset status. The downloading case starts
        // from supported and turns busy by installing below.
        recognizer->statuses = {c.status == SpeechModelStatus::installed     ? Asset::installed
                                : c.status == SpeechModelStatus::unsupported ? Asset::unsupported
                                                                             : Asset::supported};
        recognizer->offersInstallation = true;
        // The gate holds any download open, so the downloading state lasts while it is checked.
        recognizer->downloadGate.emplace();
        auto& settings = makeView();
        if (c.busy) {
            model->installSpeechModel();
            executor.runUntilIdle();
            ASSERT_EQ(model->speechModelStatus(), SpeechModelStatus::downloading);
        }
        // Installed uses the primary colour and every other status uses orange, on both the symbol
        // and the text.
        const QColor colour = c.primaryColour ? primary(settings) : theme::orange(settings.palette());
        EXPECT_EQ(text(settings.modelStatusText()), c.text);
        EXPECT_EQ(shown(settings.modelStatusSymbol()), (Shown{c.symbol, colour}));
        EXPECT_EQ(settings.modelStatusText().palette().color(QPalette::WindowText), colour);
        EXPECT_EQ(isShown(settings.modelDownloadButton(), settings), c.button != nullptr);
        if (c.button) {
            EXPECT_EQ(settings.modelDownloadButton().text(), c.button);
            EXPECT_EQ(settings.modelDownloadButton().isEnabled(), c.buttonEnabled);
        }
        // The view is destroyed first; then the gate opens, and the executor lets the held
        // download finish before the next case.
        view.reset();
        recognizer->downloadGate->open();
        executor.runUntilIdle();
    }
}

TEST_F(SettingsViewTest, TheDownloadButtonInstallsTheModel)
{
    recognizer->statuses = {platform::SpeechAssetStatus::supported};
    recognizer->offersInstallation = true;
    // The gate holds the download, so the busy state can be observed.
    recognizer->downloadGate.emplace();
    auto& settings = makeView();
    ASSERT_TRUE(isShown(settings.modelDownloadButton(), settings));
    // The click starts the install on the executor; the button then shows the downloading text and
    // is disabled.
    settings.modelDownloadButton().click();
    executor.runUntilIdle();
    EXPECT_TRUE(model->isSpeechModelBusy());
    EXPECT_EQ(settings.modelDownloadButton().text(), "settings.model.downloading");
    EXPECT_FALSE(settings.modelDownloadButton().isEnabled());

    // Opening the gate completes the install: the installed text shows and the button goes away.
    recognizer->downloadGate->open();
    executor.runUntilIdle();
    EXPECT_EQ(text(settings.modelStatusText()), "settings.model.installed");
    EXPECT_FALSE(isShown(settings.modelDownloadButton(), settings));
}

TEST_F(SettingsViewTest, TheMenuRowOffersWhatTheTrayMenuWouldWhenShown)
{
    std::vector<std::string> calls;
    QWidget* historyAnchor = nullptr;
    // All four actions are given. Each records its name, and history also keeps the widget it is
    // anchored to.
    auto& settings = makeView({
        .showHistory =
            [&](QWidget& anchor) {
                historyAnchor = &anchor;
                calls.push_back("history");
            },
        .showAbout = [&] { calls.push_back("about"); },
        .checkForUpdates = [&] { calls.push_back("updates"); },
        .quit = [&] { calls.push_back("quit"); },
    });
    EXPECT_FALSE(isShown(settings.menuRow(), settings));
    // setMenuRowShown reveals the row, which starts hidden.
    settings.setMenuRowShown(true);
    EXPECT_TRUE(isShown(settings.menuRow(), settings));

    std::vector<std::string> titles;
    // Clicks each button in order and collects its title; the about and quit titles carry the
    // application name through a format text.
    for (QPushButton* button : settings.menuButtons()) {
        titles.push_back(button->text().toStdString());
        button->click();
    }
    EXPECT_THAT(titles, ElementsAre("history.menu.title", "about.menu.title[Orvane|%2]", "updates.menu.title",
                                    "quit.menu.title[Orvane|%2]"));
    EXPECT_THAT(calls, ElementsAre("history", "about", "updates", "quit"));
    // History opens anchored to its own button, the first one in the row.
    EXPECT_EQ(historyAnchor, settings.menuButtons().front());
}

TEST_F(SettingsViewTest, TheMenuRowLeavesOutActionsTheShellDoesNotOffer)
{
    // Only quit is given, so the row offers a single button.
    bool quit = false;
    SettingsMenuActions actions;
    actions.quit = [&] { quit = true; };
    auto& settings = makeView(std::move(actions));
    ASSERT_EQ(settings.menuButtons().size(), 1U);
    settings.menuButtons().front()->click();
    EXPECT_TRUE(quit);
}

TEST_F(SettingsViewTest, ColoursFollowASwitchToADarkPalette)
{
    auto& settings = makeView();
    // A dark palette with a blue highlight.
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(0x1E, 0x1E, 0x1E));
    dark.setColor(QPalette::WindowText, Qt::white);
    dark.setColor(QPalette::Highlight, QColor(0x0A, 0x84, 0xFF));
    settings.setPalette(dark);
    ASSERT_TRUE(theme::isDark(settings.palette()));
    // Secondary text follows the palette's window text. The check compares rgb() values, so alpha
    // is ignored.
    EXPECT_EQ(settings.footerLabel().palette().color(QPalette::WindowText), secondary(settings));
    EXPECT_EQ(secondary(settings).rgb(), QColor(Qt::white).rgb());
    // The chosen timing mark takes the highlight colour as its accent.
    EXPECT_EQ(shown(settings.timingMark(InputTiming::batch)),
              (Shown{"largecircle.fill.circle", QColor(0x0A, 0x84, 0xFF)}));
    // Finds the shortcut row's description label by its text and checks that it uses the secondary
    // colour.
    for (const QLabel* label : settings.rows()[0]->findChildren<QLabel*>()) {
        if (label->text() == "settings.shortcut.description") {
            EXPECT_EQ(label->palette().color(QPalette::WindowText), secondary(settings));
        }
    }
}

// Where the recogniser is the user's own server, the speech-model row sets it up: an address is
// stored when it is committed, or refused with its reason and nothing stored; the status shows
// the last check; the privacy text follows the address.
TEST_F(SettingsViewTest, TheSpeechModelRowSetsUpTheUsersOwnServer)
{
    // Without a server setup, the row has no server fields.
    EXPECT_EQ(makeView().speechServerPanel(), nullptr) << "no server, no server fields";

    // The server is set up as not reachable, and it refuses the secure WebSocket address with that
    // reason.
    speechServerSetup = std::make_shared<testing::FakeSpeechServerSetup>();
    speechServerSetup->status = platform::SpeechServerStatus::notReachable;
    speechServerSetup->refused = {{"wss://127.0.0.1:2700", platform::SpeechServerAddressProblem::secureWebSocket}};
    // With the recogniser unavailable, the model row shows that it is waiting for the server and
    // offers nothing to download.
    recognizer->available = false;
    // A new model is needed so that it sees the server setup; makeView alone would keep the
    // existing model.
    makeModel();
    auto& settings = makeView();
    ASSERT_NE(settings.speechServerPanel(), nullptr);
    auto& panel = *settings.speechServerPanel();
    EXPECT_TRUE(settings.rows().at(4)->isAncestorOf(&panel));
    EXPECT_EQ(panel.addressField().text(), "ws://127.0.0.1:2700");
    EXPECT_EQ(panel.modelField().placeholderText(), "whisper-1");
    // The status text carries the address through a format text.
    EXPECT_EQ(text(panel.statusText()), "speechServer.status.notReachable.format[ws://127.0.0.1:2700|%2]");
    EXPECT_EQ(text(settings.modelStatusText()), "settings.model.waitingForServer") << "nothing to download";
    EXPECT_FALSE(isShown(settings.modelDownloadButton(), settings));

    panel.addressField().setText("wss://127.0.0.1:2700");
    // Emitting editingFinished commits the field. The refused address leaves the stored address as
    // it was and shows the problem.
    emit panel.addressField().editingFinished();
    EXPECT_EQ(speechServerSetup->storedAddress, "ws://127.0.0.1:2700");
    EXPECT_TRUE(isShown(panel.addressProblem(), settings));
    EXPECT_EQ(text(panel.addressProblem()), "speechServer.address.problem.secureWebSocket");

    speechServerSetup->status = platform::SpeechServerStatus::connected;
    speechServerSetup->onThisMachine = false;
    const int checks = speechServerSetup->checks;
    // Surrounding spaces are trimmed before the address is stored.
    panel.addressField().setText("  http://whisper.lan:8080/inference ");
    emit panel.addressField().editingFinished();
    executor.runUntilIdle();
    EXPECT_EQ(speechServerSetup->storedAddress, "http://whisper.lan:8080/inference");
    EXPECT_FALSE(isShown(panel.addressProblem(), settings));
    // A newly stored address is checked straight away, which the checks counter records.
    EXPECT_EQ(speechServerSetup->checks, checks + 1) << "a new address is checked at once";
    EXPECT_EQ(text(panel.statusText()), "speechServer.status.connected.format[http://whisper.lan:8080/inference|%2]");
    // A server that is not on this machine switches the row's description to the remote one.
    EXPECT_EQ(settings.rows().at(4)->description().toStdString(), "settings.model.description.remote");

    panel.modelField().setText("large-v3");
    emit panel.modelField().editingFinished();
    EXPECT_EQ(speechServerSetup->storedModel, "large-v3");

    // Clicking the check-again button adds one more check.
    QTest::mouseClick(&panel.checkAgainButton(), Qt::LeftButton);
    executor.runUntilIdle();
    EXPECT_EQ(speechServerSetup->checks, checks + 2);
}

} // namespace
} // namespace orvane::ui
