#pragma once

#include "async/Published.h"
#include "history/InputHistoryMenu.h"

#include <QMenu>

namespace orvane::ui {

// The submenu of recent transcripts: the rows of an InputHistoryMenu as menu items, rebuilt
// whenever the history changes. Choosing a transcript copies it; the last item clears the
// history. The store, the string tables and the pasteboard must outlive the menu.
class HistoryMenu final : public QMenu {
public:
    HistoryMenu(history::InputHistoryStore& store, const platform::StringTables& strings,
                platform::Pasteboard& pasteboard, QWidget* parent = nullptr);

    [[nodiscard]] history::InputHistoryMenu& model() noexcept { return model_; }

    // How an entry's label reads in a menu item: '&' is a literal ampersand and not the mark of
    // a keyboard accelerator, and a tab is a space rather than the start of a shortcut column.
    [[nodiscard]] static QString itemText(const std::string& title);
    // A transcript as a tooltip shows it: literally (tooltips take rich text when a text looks
    // like markup, and a transcript may) and with its line breaks.
    [[nodiscard]] static QString toolTipText(const std::string& text);

private:
    void rebuild();

    history::InputHistoryMenu model_;
    async::Subscription changes_;
};

} // namespace orvane::ui
