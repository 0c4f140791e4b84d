// The filler words: the switch, the judge and its server, the warning when contextual judging
// cannot run, the word list and its editing, all going straight to the settings store.
#include "ViewTest.h"

#include "filler/FillerRemovalDefaults.h"
#include "ui/Divider.h"
#include "ui/FillerSettingsView.h"
#include "ui/PlainButton.h"

#include <gmock/gmock.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>

namespace orvane::ui {
namespace {

using filler::FillerRemovalMode;
using ::testing::ElementsAre;

// The fixture builds the view over the model's filler-removal store with the fixture's key texts.
// Tests then act on the widgets and check the store and the raw defaults, or act on the store and
// check the widgets.
class FillerSettingsViewTest : public ViewTest {
protected:
    // A model is made only when none exists yet. A test can therefore call makeModel and seed the
    // store first, and the view then starts from those entries. Each call replaces any earlier
    // view, and the fixed 474×400 size is in place before widths and visibility are read.
    FillerSettingsView& makeView()
    {
        if (!model) makeModel();
        view = std::make_unique<FillerSettingsView>(store(), texts);
        view->resize(474, 400);
        return *view;
    }

    // This is the store the view edits, owned by the model. It needs a model to exist, which
    // makeView or an explicit makeModel provides.
    filler::FillerRemovalSettingsStore& store() { return model->fillerRemovalSettings(); }

    // The rows as shown: the word, its mode's item, and whether a divider follows.
    std::vector<std::string> rows() const
    {
        // Each row becomes its word, a space, its mode combo's current text, and " —" when a
        // divider follows. A middle row in always mode reads "word filler.mode.always —", and the
        // last row has no dash. ElementsAre then checks order, modes and dividers in one
        // comparison.
        std::vector<std::string> shownRows;
        for (const auto& row : view->entryRows())
            shownRows.push_back(row.text->text().toStdString() + " " + row.mode->currentText().toStdString() +
                                (row.divider ? " —" : ""));
        return shownRows;
    }

    // The view is held here so it outlives the reference makeView returns. Resetting or
    // reassigning it destroys the previous view.
    std::unique_ptr<FillerSettingsView> view;
};

// This test checks the first view over the built-in words. Rows follow the defaults' order and
// ids, every row has fixed widths for its word and mode, and each new-word control carries its key
// text.
TEST_F(FillerSettingsViewTest, ShowsTheBuiltInWordsWithTheirModesAndDividersBetweenThem)
{
    auto& filler = makeView();
    EXPECT_EQ(filler.enabledSwitch().text(), "filler.enabled");
    EXPECT_TRUE(filler.enabledSwitch().isChecked());
    EXPECT_FALSE(isShown(filler.assistantStatusLine(), filler));
    // The word list is capped at 168 pixels high with a permanent scroll bar, so a long list
    // scrolls instead of growing the view.
    EXPECT_EQ(filler.wordList().maximumHeight(), 168);
    EXPECT_EQ(filler.wordList().verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);

    const auto& builtIn = filler::FillerRemovalDefaults::entries();
    ASSERT_EQ(filler.entryRows().size(), builtIn.size());
    for (std::size_t index = 0; index < builtIn.size(); ++index) {
        const auto& row = filler.entryRows()[index];
        EXPECT_EQ(row.id, builtIn[index].id);
        EXPECT_EQ(row.text->text().toStdString(), builtIn[index].text);
        EXPECT_EQ(row.text->width(), 92);
        EXPECT_EQ(row.mode->width(), 150);
        EXPECT_EQ(row.mode->currentText(),
                  builtIn[index].mode == FillerRemovalMode::always ? "filler.mode.always" : "filler.mode.contextual");
        EXPECT_EQ(row.deleteButton->text(), "filler.delete");
        // A divider follows every row but the last. With the 15 built-in words, rows 0 to 13 have
        // one and row 14 has none.
        EXPECT_EQ(row.divider != nullptr, index + 1 < builtIn.size()) << index;
    }
    // Index 0 is always and index 1 is contextual. Later tests choose the contextual mode by index
    // 1 on this combo and on each row's combo.
    ASSERT_EQ(filler.newEntryMode().count(), 2);
    EXPECT_EQ(filler.newEntryMode().itemText(0), "filler.mode.always");
    EXPECT_EQ(filler.newEntryMode().itemText(1), "filler.mode.contextual");
    EXPECT_EQ(filler.newEntryField().placeholderText(), "filler.new.placeholder");
    EXPECT_EQ(filler.resetButton().text(), "filler.reset");
}

// The switch starts checked. One click unchecks it and writes false both to the store and to the
// defaults key. A later store change moves the switch back without any click.
TEST_F(FillerSettingsViewTest, TheSwitchWritesTheStoreAndFollowsIt)
{
    auto& filler = makeView();
    filler.enabledSwitch().click();
    EXPECT_FALSE(store().isEnabled());
    EXPECT_FALSE(defaults->boolean("fillerRemoval.isEnabled"));
    // boolean() alone cannot tell a stored false from a missing key, so object() confirms that the
    // false was actually written.
    EXPECT_TRUE(defaults->object("fillerRemoval.isEnabled").has_value());
    store().setIsEnabled(true);
    EXPECT_TRUE(filler.enabledSwitch().isChecked());
}

// The judge is set to languageModel before each view is made, because the warning belongs to
// contextual judging by the language model. Each availability gets a fresh view, and
// deviceNotEligible and modelNotReady share one message.
TEST_F(FillerSettingsViewTest, TheWarningNamesWhyContextualJudgingCannotRunAndGoesWhenItCan)
{
    defaults->set("fillerRemoval.judge", "languageModel");
    struct Case {
        platform::LanguageModelAvailability availability;
        const char* text; // nullptr: no warning
    };
    using Availability = platform::LanguageModelAvailability;
    for (const Case& c :
         {Case{Availability::notEnabled, "filler.assistant.disabled"},
          Case{Availability::deviceNotEligible, "filler.assistant.unavailable"},
          Case{Availability::modelNotReady, "filler.assistant.unavailable"},
          Case{Availability::modelNotFound, "filler.assistant.modelNotFound"},
          Case{Availability::noModelLoaded, "filler.assistant.noModelLoaded"}, Case{Availability::available, nullptr}}) {
        // Availability is set before the view is made and shown, so each iteration sees only its
        // own value.
        languageModel->modelAvailability = c.availability;
        auto& filler = makeView();
        filler.show();
        EXPECT_EQ(isShown(filler.assistantStatusLine(), filler), c.text != nullptr);
        if (c.text) {
            EXPECT_EQ(text(filler.assistantStatusText()), c.text);
            // The warning text takes the theme's orange, computed from the view's own palette.
            EXPECT_EQ(filler.assistantStatusText().palette().color(QPalette::WindowText),
                      theme::orange(filler.palette()));
        }
        filler.hide();
    }

    // Turned on in the system meanwhile: the next showing has no warning.
    languageModel->modelAvailability = Availability::notEnabled;
    // The view left by the loop is shown again with availability changed in between. The line
    // appears and then goes with no new view, so availability is asked for again on every showing.
    view->show();
    ASSERT_TRUE(isShown(view->assistantStatusLine(), *view));
    view->hide();
    languageModel->modelAvailability = Availability::available;
    view->show();
    EXPECT_FALSE(isShown(view->assistantStatusLine(), *view));
}

TEST_F(FillerSettingsViewTest, ChoosesTheJudgeAndStoresTheServersAddressAndModel)
{
    auto& filler = makeView();
    filler.show();
    ASSERT_EQ(filler.judgePicker().count(), 2);
    EXPECT_EQ(filler.judgePicker().itemText(0), "filler.judge.builtin");
    EXPECT_EQ(filler.judgePicker().itemText(1), "filler.judge.languageModel");
    EXPECT_EQ(filler.judgePicker().currentIndex(), 0);
    EXPECT_FALSE(isShown(filler.serverFields(), filler));
    EXPECT_FALSE(isShown(filler.assistantStatusLine(), filler)) << "the built-in judge runs everywhere";

    languageModel->modelAvailability = platform::LanguageModelAvailability::notEnabled;
    // setCurrentIndex does not emit activated, which Qt sends only for a user's choice. The test
    // therefore emits it itself, and the store is written only on activated.
    filler.judgePicker().setCurrentIndex(1);
    emit filler.judgePicker().activated(1);
    EXPECT_EQ(defaults->string("fillerRemoval.judge"), "languageModel");
    EXPECT_TRUE(isShown(filler.serverFields(), filler));
    // Choosing the language-model judge while shown brings up the warning at once, using the
    // availability set just before.
    EXPECT_EQ(text(filler.assistantStatusText()), "filler.assistant.disabled");

    // An address that cannot be a server's is refused with a message and not stored.
    filler.endpointField().setText("127.0.0.1:8080");
    // setText emits no editingFinished, so this emit is what triggers validation. The same host
    // and port without a scheme are refused here, while the later form with a scheme and
    // surrounding spaces is accepted.
    emit filler.endpointField().editingFinished();
    EXPECT_TRUE(isShown(filler.endpointError(), filler));
    EXPECT_EQ(text(filler.endpointError()), "filler.server.address.invalid");
    // No value is written for the endpoint key at all, not even an empty one.
    EXPECT_FALSE(defaults->object("fillerRemoval.languageModel.endpoint"));

    languageModel->modelAvailability = platform::LanguageModelAvailability::available;
    filler.endpointField().setText(" http://127.0.0.1:8080 ");
    // textEdited alone hides the error, so the message goes as soon as the user edits, before the
    // text is checked again on editingFinished.
    emit filler.endpointField().textEdited(filler.endpointField().text());
    EXPECT_FALSE(isShown(filler.endpointError(), filler));
    // The accepted address is stored trimmed and written back trimmed into the field, as the
    // checks at the end of this block show.
    emit filler.endpointField().editingFinished();
    filler.modelField().setText("qwen2.5:3b");
    emit filler.modelField().editingFinished();
    EXPECT_EQ(defaults->string("fillerRemoval.languageModel.endpoint"), "http://127.0.0.1:8080");
    EXPECT_EQ(defaults->string("fillerRemoval.languageModel.model"), "qwen2.5:3b");
    EXPECT_EQ(filler.endpointField().text(), "http://127.0.0.1:8080");
    // No poll timeout fires in this test. The warning goes only after the availability change and
    // the new server settings, without a new showing.
    EXPECT_FALSE(isShown(filler.assistantStatusLine(), filler));

    filler.judgePicker().setCurrentIndex(0);
    emit filler.judgePicker().activated(0);
    // Going back to the built-in judge stores "builtin" and hides the server fields. The earlier
    // endpoint and model are still checked as stored before this switch.
    EXPECT_EQ(defaults->string("fillerRemoval.judge"), "builtin");
    EXPECT_FALSE(isShown(filler.serverFields(), filler));
}

// The poll runs only while the view is shown: it is idle after construction, starts on show with
// the view's own interval, and stops on hide.
TEST_F(FillerSettingsViewTest, TheWarningFollowsTheServerWhileShown)
{
    defaults->set("fillerRemoval.judge", "languageModel");
    languageModel->modelAvailability = platform::LanguageModelAvailability::noModelLoaded;
    auto& filler = makeView();
    EXPECT_FALSE(filler.statusPoll().isActive());
    filler.show();
    EXPECT_TRUE(filler.statusPoll().isActive());
    EXPECT_EQ(filler.statusPoll().interval(), FillerSettingsView::statusPollMilliseconds);
    EXPECT_EQ(text(filler.assistantStatusText()), "filler.assistant.noModelLoaded");

    // The server loaded a model: the next poll takes the warning away, without a new showing.
    languageModel->modelAvailability = platform::LanguageModelAvailability::available;
    // invokeMethod emits the timer's timeout signal by name. The poll's handler therefore runs now
    // instead of after statusPollMilliseconds.
    QMetaObject::invokeMethod(&filler.statusPoll(), "timeout");
    EXPECT_FALSE(isShown(filler.assistantStatusLine(), filler));

    filler.hide();
    EXPECT_FALSE(filler.statusPoll().isActive());
}

// The add button is enabled only when the new-word field holds non-blank text. The word is stored
// trimmed with the mode chosen beside the field, and the field then empties.
TEST_F(FillerSettingsViewTest, TheAddButtonWaitsForAWordAndAddsItTrimmed)
{
    makeModel();
    // The list is emptied first so the added word is the only row, and the rows check reads
    // exactly one entry.
    store().setEntries({});
    auto& filler = makeView();
    EXPECT_TRUE(filler.entryRows().empty());
    EXPECT_FALSE(filler.addButton().isEnabled());

    // Spaces and a tab count as blank, so the button stays disabled.
    filler.newEntryField().setText(" \t ");
    EXPECT_FALSE(filler.addButton().isEnabled());
    filler.newEntryField().setText("  あのね ");
    EXPECT_TRUE(filler.addButton().isEnabled());
    filler.newEntryMode().setCurrentIndex(1);
    // The word is stored without its leading and trailing spaces, and index 1 stores the
    // contextual mode.
    filler.addButton().click();

    ASSERT_EQ(store().entries().size(), 1U);
    EXPECT_EQ(store().entries()[0].text, "あのね");
    EXPECT_EQ(store().entries()[0].mode, FillerRemovalMode::contextual);
    EXPECT_THAT(rows(), ElementsAre("あのね filler.mode.contextual"));
    // After adding, the field is cleared and the button is disabled again, because the now-empty
    // field is blank.
    EXPECT_EQ(filler.newEntryField().text(), "");
    EXPECT_FALSE(filler.addButton().isEnabled());
    // The mode stays for the next word.
    EXPECT_EQ(filler.newEntryMode().currentIndex(), 1);
}

// The new word differs from the first listed one only in how it is written. The store treats it as
// the same word: the old entry is removed and the new one is appended last. It uses the field's
// mode, which is still index 0, so always.
TEST_F(FillerSettingsViewTest, AWordWrittenOtherwiseReplacesTheListedOneAtTheEnd)
{
    makeModel();
    store().setEntries({});
    store().addEntry("えー", FillerRemovalMode::always);
    store().addEntry("なんか", FillerRemovalMode::contextual);
    auto& filler = makeView();
    filler.newEntryField().setText("エー");
    filler.addButton().click();
    // The remaining old row gains a divider because it is no longer last, and the appended row has
    // none.
    EXPECT_THAT(rows(), ElementsAre("なんか filler.mode.contextual —", "エー filler.mode.always"));
}

// Changing row 1's mode alters only entry 1 in the store. Deleting row 0 removes only the first
// entry, and the rows are rebuilt to match.
TEST_F(FillerSettingsViewTest, ARowChangesTheModeOfItsOwnWordOnlyAndDeletesIt)
{
    auto& filler = makeView();
    const auto before = store().entries();
    QComboBox& mode = *filler.entryRows()[1].mode;
    mode.setCurrentIndex(1);
    // As with the judge picker, activated is emitted explicitly, since setCurrentIndex alone
    // writes nothing to the store.
    emit mode.activated(1);
    auto expected = before;
    expected[1].mode = FillerRemovalMode::contextual;
    EXPECT_EQ(store().entries(), expected);
    EXPECT_EQ(filler.entryRows()[1].mode->currentText(), "filler.mode.contextual");

    filler.entryRows()[0].deleteButton->click();
    expected.erase(expected.begin());
    EXPECT_EQ(store().entries(), expected);
    ASSERT_EQ(filler.entryRows().size(), expected.size());
    // After the deletion, row 0 carries the id of the entry that was second. Rows follow the
    // store's ids, not their old positions.
    EXPECT_EQ(filler.entryRows()[0].id, expected[0].id);
}

TEST_F(FillerSettingsViewTest, ResetRestoresTheBuiltInWordsAndLeavesTheSwitch)
{
    auto& filler = makeView();
    // These store changes are made after the view exists. The empty row list confirms that the
    // view follows the store, and reset must then leave the disabled switch as it is.
    store().setIsEnabled(false);
    store().setEntries({});
    ASSERT_TRUE(filler.entryRows().empty());
    filler.resetButton().click();
    EXPECT_EQ(store().entries(), filler::FillerRemovalDefaults::entries());
    // The built-in list holds 15 words, all shown as rows again after reset.
    EXPECT_EQ(filler.entryRows().size(), 15U);
    EXPECT_FALSE(filler.enabledSwitch().isChecked());
}

} // namespace
} // namespace orvane::ui
