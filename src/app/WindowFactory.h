#pragma once

#include "platform/Window.h"

#include <functional>
#include <memory>
#include <string>

namespace orvane::relocation {
class MoveToApplicationsController;
}

namespace orvane::app {

class AppModel;
class OnboardingFlowModel;

// Makes the application's windows, each hosting its view: the desktop implements it with real
// windows and views, tests with fakes. The application model decides when a window is made, how
// it is described and what it observes; the views read the objects they are given and call their
// operations.
//
// Main thread only. What a window is given lives at least as long as the window: the model owns
// both and destroys its windows first.
class WindowFactory {
public:
    virtual ~WindowFactory() = default;

    // The onboarding wizard over `model` and its step state `flow`; `finish` is the action of the
    // wizard's last button (it holds the model weakly).
    [[nodiscard]] virtual std::unique_ptr<platform::Window> makeOnboardingWindow(
        const platform::WindowDescription& description, AppModel& model, OnboardingFlowModel& flow,
        std::function<void()> finish) = 0;

    // The settings over `model` and its services.
    [[nodiscard]] virtual std::unique_ptr<platform::Window> makeSettingsWindow(
        const platform::WindowDescription& description, AppModel& model) = 0;

    // The about window, showing the model's display name and version.
    [[nodiscard]] virtual std::unique_ptr<platform::Window> makeAboutWindow(
        const platform::WindowDescription& description, AppModel& model) = 0;

    // A notice: `message` under the description's title, and a button that calls `dismiss` (it
    // holds the model weakly).
    [[nodiscard]] virtual std::unique_ptr<platform::Window> makeNoticeWindow(
        const platform::WindowDescription& description, const std::string& message, std::function<void()> dismiss) = 0;

    // The prompt that offers to move the application into an Applications folder.
    [[nodiscard]] virtual std::unique_ptr<platform::Window> makeMoveToApplicationsWindow(
        const platform::WindowDescription& description, relocation::MoveToApplicationsController& controller) = 0;

protected:
    WindowFactory() = default;
    WindowFactory(const WindowFactory&) = default;
    WindowFactory& operator=(const WindowFactory&) = default;
};

} // namespace orvane::app
