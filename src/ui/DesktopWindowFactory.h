#pragma once

#include "app/WindowFactory.h"
#include "async/Executor.h"
#include "platform/StringTables.h"
#include "ui/FocusScreen.h"
#include "ui/SettingsMenuActions.h"

#include <memory>

namespace orvane::ui {

// The application's windows on the desktop: each a HostWindow around its view, opening where
// `locateFocus` says the user works. The settings window carries a row with what the tray menu
// offers, shown when the desktop had no system tray at the time the window was made. The string
// tables and the executor must outlive the windows.
class DesktopWindowFactory final : public app::WindowFactory {
public:
    DesktopWindowFactory(std::shared_ptr<const platform::StringTables> strings, async::Executor& mainExecutor,
                         LocateFocus locateFocus);

    // The settings' stand-in for the tray menu: its actions, and whether to show it.
    void setMenuStandIn(SettingsMenuActions actions, bool shown);

    [[nodiscard]] std::unique_ptr<platform::Window> makeOnboardingWindow(
        const platform::WindowDescription& description, app::AppModel& model, app::OnboardingFlowModel& flow,
        std::function<void()> finish) override;
    [[nodiscard]] std::unique_ptr<platform::Window> makeSettingsWindow(const platform::WindowDescription& description,
                                                                       app::AppModel& model) override;
    [[nodiscard]] std::unique_ptr<platform::Window> makeAboutWindow(const platform::WindowDescription& description,
                                                                    app::AppModel& model) override;
    [[nodiscard]] std::unique_ptr<platform::Window> makeNoticeWindow(const platform::WindowDescription& description,
                                                                     const std::string& message,
                                                                     std::function<void()> dismiss) override;
    [[nodiscard]] std::unique_ptr<platform::Window> makeMoveToApplicationsWindow(
        const platform::WindowDescription& description, relocation::MoveToApplicationsController& controller) override;

private:
    std::shared_ptr<const platform::StringTables> strings_;
    async::Executor& mainExecutor_;
    LocateFocus locateFocus_;
    SettingsMenuActions menuActions_;
    bool menuShown_ = false;
};

} // namespace orvane::ui
