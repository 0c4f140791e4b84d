/*
 * Shows an InputHistoryMenu as a Qt menu. The constructor fills it once and subscribes to the
 * model's changes. Each change removes the actions and adds them again from the model's items,
 * with each action's trigger wired back to the model's choose.
 */
#include "ui/HistoryMenu.h"

#include "ui/Localized.h"

#include <QAction>

namespace orvane::ui {

HistoryMenu::HistoryMenu(history::InputHistoryStore& store, const platform::StringTables& strings,
                         platform::Pasteboard& pasteboard, QWidget* parent)
    : QMenu(parent), model_(store, strings, pasteboard)
{
    setTitle(itemText(model_.title()));
    setToolTipsVisible(true);
    setObjectName("historyMenu");
    rebuild();
    // Kept in changes_ for the menu's lifetime; every change rebuilds all the items.
    changes_ = model_.observeChanges([this] { rebuild(); });
}

QString HistoryMenu::itemText(const std::string& title)
{
    QString text = toQString(title);
    text.replace(QLatin1Char('&'), QLatin1String("&&"));
    text.replace(QLatin1Char('\t'), QLatin1Char(' '));
    return text;
}

QString HistoryMenu::toolTipText(const std::string& text)
{
    // Escaped so that markup shows literally, inside a paragraph whose pre-wrap keeps line breaks
    // and runs of spaces.
    return QStringLiteral("<p style='white-space:pre-wrap'>") + toQString(text).toHtmlEscaped() +
           QStringLiteral("</p>");
}

void HistoryMenu::rebuild()
{
    // The rebuild may run inside the signal of one of these actions (clearing the history), so
    // they go once control is back in the event loop.
    for (QAction* action : actions()) {
        removeAction(action);
        // Only actions this menu owns are deleted; actions with another parent are just removed.
        if (action->parent() == this) action->deleteLater();
    }
    for (const auto& item : model_.items()) {
        if (item.kind == history::InputHistoryMenuItem::Kind::separator) {
            addSeparator();
            continue;
        }
        QAction* action = addAction(itemText(item.title));
        action->setEnabled(item.isEnabled);
        if (!item.toolTip.empty()) action->setToolTip(toolTipText(item.toolTip));
        // The item is captured by value, so the action still chooses it after the model's list has
        // changed.
        connect(action, &QAction::triggered, this, [this, item] { model_.choose(item); });
    }
}

} // namespace orvane::ui
