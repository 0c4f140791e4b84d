#pragma once

#include "platform/Pasteboard.h"
#include "platform/StringTables.h"

#include <QMenu>

#include <functional>

namespace orvane::app {
class AppModel;
}

namespace orvane::ui {

class HistoryMenu;

// The application's menu, opened from its icon in the system tray: the recent transcripts, the
// onboarding, the settings, the about window, the update check (where an updater exists), and
// quitting. The model, the
// string tables and the pasteboard must outlive the menu; `quit` ends the application.
class ApplicationMenu final : public QMenu {
public:
    ApplicationMenu(app::AppModel& model, const platform::StringTables& strings, platform::Pasteboard& pasteboard,
                    std::function<void()> quit, QWidget* parent = nullptr);

    [[nodiscard]] HistoryMenu& historyMenu() const noexcept { return *history_; }

private:
    HistoryMenu* history_;
};

} // namespace orvane::ui
