#include "ui/ApplicationMenu.h"

#include "app/AppModel.h"
#include "ui/HistoryMenu.h"

#include <QAction>

#include <memory>

namespace orvane::ui {

ApplicationMenu::ApplicationMenu(app::AppModel& model, const platform::StringTables& strings,
                                 platform::Pasteboard& pasteboard, std::function<void()> quit, QWidget* parent)
    : QMenu(parent)
{
    setObjectName("applicationMenu");
    const std::string name = model.displayName();
    const auto text = [](const std::string& value) { return HistoryMenu::itemText(value); };

    history_ = new HistoryMenu(model.inputHistory(), strings, pasteboard, this);
    addMenu(history_);

    // The model lives longer than the menu, but its operations are reached through a weak
    // reference anyway, as every other handler of the program holds it.
    const std::weak_ptr<app::AppModel> weakModel = model.shared_from_this();
    const auto onModel = [weakModel](void (*operation)(app::AppModel&)) {
        return [weakModel, operation] {
            if (const auto locked = weakModel.lock()) operation(*locked);
        };
    };
    connect(addAction(text(strings.text("onboarding.menu.title"))), &QAction::triggered, this,
            onModel([](app::AppModel& m) { m.showOnboardingWindow(true); }));
    connect(addAction(text(strings.text("settings.menu.title"))), &QAction::triggered, this,
            onModel([](app::AppModel& m) { m.showSettingsWindow(); }));
    connect(addAction(text(strings.format("about.menu.title", {name}))), &QAction::triggered, this,
            onModel([](app::AppModel& m) { m.showAboutWindow(); }));
    // Where no updater exists the item would do nothing.
    if (model.canCheckForUpdates()) {
        connect(addAction(text(strings.text("updates.menu.title"))), &QAction::triggered, this,
                onModel([](app::AppModel& m) { m.checkForUpdates(); }));
    }
    addSeparator();
    connect(addAction(text(strings.format("quit.menu.title", {name}))), &QAction::triggered, this,
            [quit = std::move(quit)] { quit(); });
}

} // namespace orvane::ui
