#pragma once

#include <functional>

class QWidget;

namespace orvane::ui {

// What the settings offer in place of the tray menu on a desktop without a system tray; the
// application shell supplies the actions. An action left empty has no button.
struct SettingsMenuActions {
    // Pops the input history menu up below `anchor`, the button that asked for it.
    std::function<void(QWidget& anchor)> showHistory;
    std::function<void()> showAbout;
    std::function<void()> checkForUpdates;
    std::function<void()> quit;
};

} // namespace orvane::ui
