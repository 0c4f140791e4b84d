/*
 * Builds one clickable row per device in the store, rebuilding all rows when the store's device
 * list changes, while a change of the selected uid only redraws the marks. A row's click asks the
 * store to select its device, and the selection observer then redraws the marks, so the widget
 * holds no selection of its own. Colours come from the palette and are set again when it changes.
 */
#include "ui/MicrophoneList.h"

#include "ui/ClickableRow.h"
#include "ui/Divider.h"
#include "ui/Labels.h"
#include "ui/Localized.h"
#include "ui/SymbolView.h"
#include "ui/Theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <utility>

namespace orvane::ui {

MicrophoneList::MicrophoneList(speech::InputAudioDeviceStore& store, const QString& emptyText, Style style,
                               QWidget* parent)
    : QWidget(parent), store_(store), style_(std::move(style))
{
    // Either the lines or the text show, never both, so their order and the room between them
    // do not matter.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Rows and dividers sit in this container so that one call hides them all when the list is
    // empty.
    list_ = new QWidget(this);
    listLayout_ = new QVBoxLayout(list_);
    listLayout_->setContentsMargins(0, 0, 0, 0);
    listLayout_->setSpacing(style_.rowSpacing);
    empty_ = makeWrappingLabel(emptyText, style_.emptyFont, this);
    empty_->setContentsMargins(style_.emptyMargins);
    layout->addWidget(list_);
    layout->addWidget(empty_);

    // The subscriptions are held in subscriptions_ for the widget's lifetime.
    subscriptions_.push_back(store_.devices().observe([this](const auto&) { rebuild(); }));
    subscriptions_.push_back(store_.selectedDeviceUID().observe([this](const auto&) { showChoice(); }));
    applyColors();
    // The first build shows the current list without waiting for a change to be reported.
    rebuild();
}

void MicrophoneList::rebuild()
{
    // A line's own click never changes the list, so the old lines can go at once.
    for (const Row& row : rows_) delete row.button;
    // Deleting a widget also removes it from listLayout_, so the layout is empty before the new
    // rows go in.
    for (QWidget* divider : dividers_) delete divider;
    rows_.clear();
    dividers_.clear();

    const auto& devices = store_.devices().get();
    for (std::size_t index = 0; index < devices.size(); ++index) {
        const speech::InputAudioDevice& device = devices[index];
        auto* button = new ClickableRow(list_);
        auto* line = new QHBoxLayout(button);
        line->setContentsMargins(style_.rowMargins);
        line->setSpacing(style_.markSpacing);
        auto* mark = new SymbolView(style_.markFrame, style_.markSide, button);
        QLabel* name = makeLabel(toQString(device.name), style_.nameFont, button);
        line->addWidget(mark);
        line->addWidget(name);
        line->addStretch(1);
        ClickableRow::passClicksThrough(*mark);
        ClickableRow::passClicksThrough(*name);
        button->setAccessibleName(name->text());
        // The uid is copied into the handler; the row's mark changes only when the store reports
        // the new selection to showChoice.
        connect(button, &QAbstractButton::clicked, this, [this, uid = device.uid] { store_.selectDevice(uid); });
        listLayout_->addWidget(button);
        rows_.push_back({device.uid, button, mark, name});
        // Dividers go only between rows: three devices get two.
        if (style_.dividers && index + 1 < devices.size()) {
            auto* divider = new Divider(list_);
            listLayout_->addWidget(divider);
            dividers_.push_back(divider);
        }
    }
    list_->setHidden(devices.empty());
    empty_->setHidden(!devices.empty());
    // New rows are built without a chosen mark, so the current selection is applied to them here.
    showChoice();
}

void MicrophoneList::showChoice()
{
    const auto& selected = store_.selectedDeviceUID().get();
    // An unchosen device without its mark keeps the mark's room, drawn invisible.
    const QColor unchosen = style_.showsUnchosenMark ? theme::secondary(palette()) : QColor(Qt::transparent);
    for (const Row& row : rows_) {
        // No selection, or a selected uid missing from the rows, leaves every row unchosen.
        const bool chosen = selected.has_value() && *selected == row.uid;
        row.mark->setSymbol(chosen ? style_.chosenMark : "circle", chosen ? theme::accent(palette()) : unchosen);
    }
}

void MicrophoneList::applyColors()
{
    setTextColor(*empty_, theme::secondary(palette()));
}

void MicrophoneList::changeEvent(QEvent* event)
{
    // The desktop switched between light and dark: the colours chosen from the palette follow.
    if (event->type() == QEvent::PaletteChange) {
        // Both the empty text's colour and the marks' accent and secondary colours are read from
        // the palette, so both are redone.
        applyColors();
        showChoice();
    }
    QWidget::changeEvent(event);
}

} // namespace orvane::ui
