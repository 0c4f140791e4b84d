/*
 * Creates each desktop window as a HostWindow that owns the matching Qt view and shares the
 * focus-locating function. Every view gets the shared string tables, and the onboarding and
 * settings views also get the main executor. setMenuStandIn only stores the settings menu actions
 * and visibility, so it affects settings windows made after it is called.
 */
#include "ui/DesktopWindowFactory.h"

#include "app/AppModel.h"
#include "ui/AboutView.h"
#include "ui/HostWindow.h"
#include "ui/MoveToApplicationsView.h"
#include "ui/NoticeView.h"
#include "ui/OnboardingView.h"
#include "ui/SettingsView.h"

namespace orvane::ui {

// The string tables are held by shared pointer, which keeps them alive for every view built. The
// executor is held by reference, so it must outlive the factory's use.
DesktopWindowFactory::DesktopWindowFactory(std::shared_ptr<const platform::StringTables> strings,
                                           async::Executor& mainExecutor, LocateFocus locateFocus)
    : strings_(std::move(strings)), mainExecutor_(mainExecutor), locateFocus_(std::move(locateFocus))
{
}

// Settings windows made earlier are not changed; the stored values apply from the next
// makeSettingsWindow call.
void DesktopWindowFactory::setMenuStandIn(SettingsMenuActions actions, bool shown)
{
    menuActions_ = std::move(actions);
    menuShown_ = shown;
}

std::unique_ptr<platform::Window> DesktopWindowFactory::makeOnboardingWindow(
    const platform::WindowDescription& description, app::AppModel& model, app::OnboardingFlowModel& flow,
    std::function<void()> finish)
{
    // Each HostWindow receives its view through a unique_ptr and so owns it.
    return std::make_unique<HostWindow>(
        description, std::make_unique<OnboardingView>(model, flow, std::move(finish), *strings_, mainExecutor_),
        locateFocus_);
}

std::unique_ptr<platform::Window> DesktopWindowFactory::makeSettingsWindow(
    const platform::WindowDescription& description, app::AppModel& model)
{
    auto view = std::make_unique<SettingsView>(model, *strings_, mainExecutor_, menuActions_);
    // The visibility stored by setMenuStandIn is applied before the view is handed to its window.
    view->setMenuRowShown(menuShown_);
    return std::make_unique<HostWindow>(description, std::move(view), locateFocus_);
}

std::unique_ptr<platform::Window> DesktopWindowFactory::makeAboutWindow(const platform::WindowDescription& description,
                                                                        app::AppModel& model)
{
    // The name and version are read from the model once, here; the about view does not track later
    // changes to them.
    return std::make_unique<HostWindow>(
        description, std::make_unique<AboutView>(model.displayName(), model.versionString(), *strings_), locateFocus_);
}

std::unique_ptr<platform::Window> DesktopWindowFactory::makeNoticeWindow(const platform::WindowDescription& description,
                                                                         const std::string& message,
                                                                         std::function<void()> dismiss)
{
    // The notice view reuses the window description's title instead of taking one of its own.
    return std::make_unique<HostWindow>(
        description, std::make_unique<NoticeView>(description.title, message, std::move(dismiss), *strings_),
        locateFocus_);
}

std::unique_ptr<platform::Window> DesktopWindowFactory::makeMoveToApplicationsWindow(
    const platform::WindowDescription& description, relocation::MoveToApplicationsController& controller)
{
    return std::make_unique<HostWindow>(description, std::make_unique<MoveToApplicationsView>(controller, *strings_),
                                        locateFocus_);
}

} // namespace orvane::ui
