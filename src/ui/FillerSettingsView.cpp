/*
 * Builds the filler-word settings panel once in the constructor and keeps it in step with the
 * FillerRemovalSettingsStore. Each user action calls a store setter. The store's observers call
 * the show methods, which write the stored values back into the widgets under signal blockers so
 * that no write echoes into the store. The word list is rebuilt from scratch when the set or order
 * of entry ids changes, and updated in place otherwise. The status poll runs only between
 * showEvent and hideEvent, and changeEvent recolours the orange and accent texts when the palette
 * changes.
 */
#include "ui/FillerSettingsView.h"

#include "base/Unicode.h"
#include "filler/ContextualFillerJudgeSettings.h"
#include "filler/FillerRemovalMode.h"
#include "ui/Divider.h"
#include "ui/Labels.h"
#include "ui/Localized.h"
#include "ui/PlainButton.h"
#include "ui/SymbolView.h"
#include "ui/Theme.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace orvane::ui {

namespace {

// Layout sizes: the word list grows to at most 168 before it scrolls, word labels are 92 wide,
// mode pickers and the new-word field are 150, each row gets 7 above and below, and the address
// and model fields are 260.
constexpr int listMaximumHeight = 168;
constexpr int wordWidth = 92;
constexpr int pickerWidth = 150;
constexpr int rowVerticalPadding = 7;
constexpr int serverFieldWidth = 260;

using filler::ContextualFillerJudgeKind;

// The judge picker's items, in order.
constexpr ContextualFillerJudgeKind judgeKinds[] = {ContextualFillerJudgeKind::builtin,
                                                    ContextualFillerJudgeKind::languageModel};

// The string-table key of a mode's picker label; any mode other than `always` gets the contextual
// label.
std::string_view modeKey(filler::FillerRemovalMode mode)
{
    return mode == filler::FillerRemovalMode::always ? "filler.mode.always" : "filler.mode.contextual";
}

// The mode at a picker position; a negative index, such as the -1 a QComboBox reports when it has
// no current item, reads as position 0.
filler::FillerRemovalMode modeAt(int index)
{
    return filler::allFillerRemovalModes.at(static_cast<std::size_t>(std::max(index, 0)));
}

// The picker position of a mode: `always` sits at 0 and any other mode at 1.
int indexOf(filler::FillerRemovalMode mode)
{
    return mode == filler::FillerRemovalMode::always ? 0 : 1;
}

// The mode the store holds for `id`: that of the first entry with it, `always` when none has.
filler::FillerRemovalMode storedMode(const std::vector<filler::FillerEntry>& entries, const base::Uuid& id)
{
    const auto found = std::find_if(entries.begin(), entries.end(), [&](const auto& entry) { return entry.id == id; });
    return found == entries.end() ? filler::FillerRemovalMode::always : found->mode;
}

} // namespace

FillerSettingsView::FillerSettingsView(filler::FillerRemovalSettingsStore& settings,
                                       const platform::StringTables& strings, QWidget* parent)
    : QWidget(parent), settings_(settings), strings_(strings)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);

    // The switch writes through on every toggle; showEnabled sets it back from the store with its
    // signals blocked, so that write does not return to the store.
    enabled_ = new QCheckBox(localized(strings_, "filler.enabled"), this);
    enabled_->setFont(theme::systemFont(13));
    connect(enabled_, &QCheckBox::toggled, this, [this](bool on) { settings_.setIsEnabled(on); });
    layout->addWidget(enabled_);

    auto* judgeLine = new QHBoxLayout;
    judgeLine->setSpacing(10);
    judgeLine->addWidget(makeLabel(localized(strings_, "filler.judge"), theme::systemFont(13), this));
    judge_ = new QComboBox(this);
    judge_->addItem(localized(strings_, "filler.judge.builtin"));
    judge_->addItem(localized(strings_, "filler.judge.languageModel"));
    judgeLine->addWidget(judge_);
    judgeLine->addStretch(1);
    layout->addLayout(judgeLine);
    // `activated` fires only on the user's choice, not on showJudge's setCurrentIndex. The index
    // is clamped into judgeKinds, so -1 becomes builtin and anything past 1 becomes languageModel.
    connect(judge_, &QComboBox::activated, this, [this](int index) {
        settings_.setJudge(judgeKinds[std::clamp(index, 0, static_cast<int>(std::size(judgeKinds)) - 1)]);
    });

    // The address and model fields sit in a grid: the address is in row 0, its error sits under
    // the field in row 1, and the model is in row 2. showJudge hides the whole block unless the
    // language-model judge is chosen.
    serverFields_ = new QWidget(this);
    auto* server = new QGridLayout(serverFields_);
    server->setContentsMargins(0, 0, 0, 0);
    server->setHorizontalSpacing(10);
    server->setVerticalSpacing(6);
    endpoint_ = new QLineEdit(serverFields_);
    endpoint_->setPlaceholderText(QStringLiteral("http://127.0.0.1:8080"));
    endpoint_->setFixedWidth(serverFieldWidth);
    endpointError_ = makeWrappingLabel(localized(strings_, "filler.server.address.invalid"),
                                       theme::font(theme::TextStyle::caption), serverFields_);
    // Starts hidden, and shows only after the store refuses an address in storeEndpoint.
    endpointError_->hide();
    model_ = new QLineEdit(serverFields_);
    model_->setPlaceholderText(localized(strings_, "filler.server.model.placeholder"));
    model_->setFixedWidth(serverFieldWidth);
    server->addWidget(makeLabel(localized(strings_, "filler.server.address"), theme::systemFont(13), serverFields_), 0,
                      0);
    server->addWidget(endpoint_, 0, 1, Qt::AlignLeft);
    server->addWidget(endpointError_, 1, 1);
    server->addWidget(makeLabel(localized(strings_, "filler.server.model"), theme::systemFont(13), serverFields_), 2, 0);
    server->addWidget(model_, 2, 1, Qt::AlignLeft);
    server->setColumnStretch(1, 1);
    layout->addWidget(serverFields_);
    connect(endpoint_, &QLineEdit::editingFinished, this, [this] { storeEndpoint(); });
    // `textEdited` fires only for the user's typing, so the error goes as soon as the address is
    // changed but not when showJudge refills the field.
    connect(endpoint_, &QLineEdit::textEdited, this, [this] { endpointError_->hide(); });
    // editingFinished also fires when the field merely loses focus, so the name is stored only
    // when it differs from the stored one.
    connect(model_, &QLineEdit::editingFinished, this, [this] {
        if (model_->text().toStdString() != settings_.judgeSettings().model)
            settings_.setLanguageModelName(model_->text().toStdString());
    });

    // Created stopped: showEvent starts it and hideEvent stops it, so the store is polled only
    // while the view is visible.
    statusPoll_ = new QTimer(this);
    statusPoll_->setInterval(statusPollMilliseconds);
    // Cheap on the main thread: the judge answers from what it last learned and asks the server
    // again in the background.
    connect(statusPoll_, &QTimer::timeout, this, [this] { settings_.refreshAssistantStatus(); });

    // Hidden by showAssistantStatus whenever the store reports no reason for the assistant being
    // unavailable.
    statusLine_ = new QWidget(this);
    auto* statusLayout = new QHBoxLayout(statusLine_);
    statusLayout->setContentsMargins(0, 0, 0, 0);
    statusLayout->setSpacing(5);
    const int statusSide = theme::symbolSide(theme::pointSize(theme::TextStyle::caption));
    statusSymbol_ = new SymbolView(QSize(statusSide, statusSide), statusSide, statusLine_);
    statusText_ = makeWrappingLabel(QString(), theme::font(theme::TextStyle::caption), statusLine_);
    statusLayout->addWidget(statusSymbol_, 0, Qt::AlignTop);
    statusLayout->addWidget(statusText_, 1);
    layout->addWidget(statusLine_);

    // The words scroll inside a box of at most listMaximumHeight. The vertical bar always shows,
    // so the rows keep one width whether or not they overflow, and the backgrounds stay unfilled
    // so the window's shows through.
    list_ = new QScrollArea(this);
    list_->setWidgetResizable(true);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setMaximumHeight(listMaximumHeight);
    auto* rows = new QWidget(list_);
    rowsLayout_ = new QVBoxLayout(rows);
    rowsLayout_->setContentsMargins(0, 0, 0, 0);
    rowsLayout_->setSpacing(0);
    // The trailing stretch keeps the rows at the top; rebuildRows inserts rows before it by
    // position.
    rowsLayout_->addStretch(1);
    list_->setWidget(rows);
    list_->viewport()->setAutoFillBackground(false);
    rows->setAutoFillBackground(false);
    layout->addWidget(list_);

    auto* addLine = new QHBoxLayout;
    addLine->setSpacing(10);
    newText_ = new QLineEdit(this);
    newText_->setPlaceholderText(localized(strings_, "filler.new.placeholder"));
    newText_->setFixedWidth(pickerWidth);
    newMode_ = makeModePicker(this);
    add_ = new QPushButton(localized(strings_, "filler.add"), this);
    addLine->addWidget(newText_);
    addLine->addWidget(newMode_);
    addLine->addWidget(add_);
    addLine->addStretch(1);
    layout->addLayout(addLine);
    // Pressing return adds only while the button is enabled, so blank or whitespace-only text is
    // never added that way.
    connect(newText_, &QLineEdit::textChanged, this, [this] { updateAddButton(); });
    connect(newText_, &QLineEdit::returnPressed, this, [this] {
        if (add_->isEnabled()) addEntry();
    });
    connect(add_, &QPushButton::clicked, this, [this] { addEntry(); });

    auto* resetLine = new QHBoxLayout;
    reset_ = new QPushButton(localized(strings_, "filler.reset"), this);
    resetLine->addWidget(reset_);
    resetLine->addStretch(1);
    layout->addLayout(resetLine);
    connect(reset_, &QPushButton::clicked, this, [this] { settings_.resetEntries(); });

    // Each store change re-renders just its own part of the view. The calls below fill the widgets
    // once, and the list is built directly because rows_ is still empty.
    subscriptions_.push_back(settings_.observeIsEnabled([this](const bool&) { showEnabled(); }));
    subscriptions_.push_back(settings_.observeEntries([this](const auto&) { showEntries(); }));
    subscriptions_.push_back(settings_.observeAssistantStatus([this](const auto&) { showAssistantStatus(); }));
    subscriptions_.push_back(settings_.observeJudgeSettings([this](const auto&) { showJudge(); }));
    showEnabled();
    showJudge();
    showAssistantStatus();
    rebuildRows();
    updateAddButton();
}

FillerSettingsView::~FillerSettingsView() = default;

// A picker with one item per mode, in allFillerRemovalModes order, used for each row and for the
// new-word line.
QComboBox* FillerSettingsView::makeModePicker(QWidget* parent) const
{
    auto* picker = new QComboBox(parent);
    for (const filler::FillerRemovalMode mode : filler::allFillerRemovalModes)
        picker->addItem(localized(strings_, modeKey(mode)));
    picker->setFixedWidth(pickerWidth);
    return picker;
}

void FillerSettingsView::showEvent(QShowEvent* event)
{
    // The user may have started or stopped the language-model server since the last time.
    settings_.refreshAssistantStatus();
    statusPoll_->start();
    QWidget::showEvent(event);
}

void FillerSettingsView::hideEvent(QHideEvent* event)
{
    statusPoll_->stop();
    QWidget::hideEvent(event);
}

void FillerSettingsView::changeEvent(QEvent* event)
{
    // The desktop switched between light and dark: the warning's and the buttons' colours follow.
    if (event->type() == QEvent::PaletteChange) {
        showAssistantStatus();
        setTextColor(*endpointError_, theme::orange(palette()));
        // Rows built before the change were coloured with the old palette's accent in rebuildRows.
        for (const EntryRow& row : rows_) row.deleteButton->setTextColor(theme::accent(palette()));
    }
    QWidget::changeEvent(event);
}

void FillerSettingsView::showEnabled()
{
    // Blocks `toggled`, so showing the stored value does not call setIsEnabled again.
    const QSignalBlocker blocker(enabled_);
    enabled_->setChecked(settings_.isEnabled());
}

void FillerSettingsView::showJudge()
{
    // Refills every judge widget from the store; the picker index assumes builtin at 0 and
    // languageModel at 1, as judgeKinds lists them.
    const auto& judge = settings_.judgeSettings();
    {
        const QSignalBlocker blocker(judge_);
        judge_->setCurrentIndex(judge.judge == ContextualFillerJudgeKind::builtin ? 0 : 1);
    }
    serverFields_->setHidden(judge.judge != ContextualFillerJudgeKind::languageModel);
    // setText replaces any unsaved typing in both fields, and because it does not emit textEdited,
    // the error is hidden explicitly below.
    endpoint_->setText(toQString(judge.endpoint));
    model_->setText(toQString(judge.model));
    endpointError_->hide();
}

void FillerSettingsView::storeEndpoint()
{
    const std::string text = endpoint_->text().toStdString();
    // Unchanged text, including an editingFinished from a mere loss of focus, stores nothing and
    // leaves the error as it is.
    if (text == settings_.judgeSettings().endpoint) return;
    // The store returns false when it refuses the address. The error then shows in the palette's
    // orange, and the field keeps the refused text until the user edits it or the store's judge
    // settings change.
    if (!settings_.setLanguageModelEndpoint(text)) {
        setTextColor(*endpointError_, theme::orange(palette()));
        endpointError_->show();
    }
}

void FillerSettingsView::showAssistantStatus()
{
    using enum filler::FillerAssistantUnavailableReason;
    // With no reason, the line hides and nothing else changes. Otherwise the key starts as the
    // general message and is replaced when the reason is one of the three with their own text; any
    // other reason keeps the general one.
    const auto reason = settings_.assistantStatus().unavailableReason();
    statusLine_->setHidden(!reason.has_value());
    if (!reason) return;
    const QColor orange = theme::orange(palette());
    statusSymbol_->setSymbol("exclamationmark.circle", orange);
    std::string_view key = "filler.assistant.unavailable";
    if (*reason == appleIntelligenceNotEnabled) key = "filler.assistant.disabled";
    if (*reason == modelNotFound) key = "filler.assistant.modelNotFound";
    if (*reason == noModelLoaded) key = "filler.assistant.noModelLoaded";
    statusText_->setText(localized(strings_, key));
    setTextColor(*statusText_, orange);
}

void FillerSettingsView::showEntries()
{
    const auto& entries = settings_.entries();
    // The four-iterator std::equal also requires equal lengths, so an added word, a removed word
    // or a reorder takes the rebuild path.
    const bool sameRows = std::equal(entries.begin(), entries.end(), rows_.begin(), rows_.end(),
                                     [](const auto& entry, const auto& row) { return entry.id == row.id; });
    if (!sameRows) {
        rebuildRows();
        return;
    }
    // The same words in the same order: only texts and modes may differ, and the pickers the
    // user is working with stay where they are.
    for (std::size_t index = 0; index < rows_.size(); ++index) {
        rows_[index].text->setText(toQString(entries[index].text));
        // Keeps the picker's signals silent while its index is set from the store.
        const QSignalBlocker blocker(rows_[index].mode);
        rows_[index].mode->setCurrentIndex(indexOf(storedMode(entries, rows_[index].id)));
    }
}

void FillerSettingsView::rebuildRows()
{
    // The old rows go once control returns to the event loop: one of their buttons may be the
    // one whose click changed the list.
    for (const EntryRow& row : rows_) {
        rowsLayout_->removeWidget(row.row);
        // Hidden at once, so the rows vanish from the list before deleteLater destroys them.
        row.row->hide();
        row.row->deleteLater();
        if (row.divider) {
            rowsLayout_->removeWidget(row.divider);
            row.divider->hide();
            row.divider->deleteLater();
        }
    }
    rows_.clear();

    const auto& entries = settings_.entries();
    QWidget* container = list_->widget();
    int position = 0;
    // Rows and dividers alternate from the top, ahead of the stretch: with three words, the rows
    // go to positions 0, 2 and 4, the dividers to 1 and 3, and the stretch ends up at 5.
    for (std::size_t index = 0; index < entries.size(); ++index) {
        const filler::FillerEntry& entry = entries[index];
        auto* row = new QWidget(container);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, rowVerticalPadding, 0, rowVerticalPadding);
        line->setSpacing(10);
        QLabel* text = makeLabel(toQString(entry.text), theme::systemFont(13), row);
        text->setFixedWidth(wordWidth);
        QComboBox* mode = makeModePicker(row);
        mode->setCurrentIndex(indexOf(storedMode(entries, entry.id)));
        auto* remove = new PlainButton(localized(strings_, "filler.delete"), theme::systemFont(12), row);
        remove->setTextColor(theme::accent(palette()));
        line->addWidget(text);
        line->addWidget(mode);
        line->addStretch(1);
        line->addWidget(remove);
        rowsLayout_->insertWidget(position++, row);

        // Each closure captures the entry's id, not its index, so a later change of the list still
        // updates or removes the right word.
        connect(mode, &QComboBox::activated, this,
                [this, id = entry.id](int chosen) { settings_.updateMode(id, modeAt(chosen)); });
        connect(remove, &QAbstractButton::clicked, this, [this, id = entry.id] { settings_.removeEntry(id); });

        Divider* divider = nullptr;
        // A divider goes only between rows, so the last row's divider stays null.
        if (index + 1 < entries.size()) {
            divider = new Divider(container);
            rowsLayout_->insertWidget(position++, divider);
        }
        rows_.push_back({entry.id, row, text, mode, remove, divider});
    }
}

void FillerSettingsView::updateAddButton()
{
    const std::string text = newText_->text().toStdString();
    // Enabled only when the text has something besides whitespace and line breaks: "  " disables
    // it, while " um " enables it.
    add_->setEnabled(!base::trimmingWhitespaceAndNewlines(text).empty());
}

void FillerSettingsView::addEntry()
{
    // The text goes to the store as typed, untrimmed, with the mode under the new-word picker.
    // Clearing the field then fires textChanged, which disables the button again.
    settings_.addEntry(newText_->text().toStdString(), modeAt(newMode_->currentIndex()));
    newText_->clear();
}

} // namespace orvane::ui
