#pragma once

#include "app/WindowFactory.h"
#include "support/FakeWindow.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::app {

// Makes fake windows in one fake window system and records each: which window it is, its
// description and what was done to it. Keeps the onboarding's finish action, so that a test can
// press the wizard's last button.
class FakeWindowFactory final : public WindowFactory {
public:
    struct Made {
        std::string kind; // "onboarding", "settings", "about", "notice", "moveToApplications"
        std::shared_ptr<const testing::FakeWindow::Record> record;
        testing::FakeWindow* window;
    };

    explicit FakeWindowFactory(std::shared_ptr<testing::FakeWindowSystem> system) : system_(std::move(system)) {}

    std::unique_ptr<platform::Window> makeOnboardingWindow(const platform::WindowDescription& description, AppModel&,
                                                           OnboardingFlowModel&, std::function<void()> finish) override
    {
        finishOnboarding = std::move(finish);
        return make("onboarding", description);
    }
    std::unique_ptr<platform::Window> makeSettingsWindow(const platform::WindowDescription& description,
                                                         AppModel&) override
    {
        return make("settings", description);
    }
    std::unique_ptr<platform::Window> makeAboutWindow(const platform::WindowDescription& description,
                                                      AppModel&) override
    {
        return make("about", description);
    }
    std::unique_ptr<platform::Window> makeNoticeWindow(const platform::WindowDescription& description,
                                                       const std::string& message,
                                                       std::function<void()> dismiss) override
    {
        notices.push_back({message, std::move(dismiss)});
        return make("notice", description);
    }
    std::unique_ptr<platform::Window> makeMoveToApplicationsWindow(const platform::WindowDescription& description,
                                                                   relocation::MoveToApplicationsController&) override
    {
        return make("moveToApplications", description);
    }

    // Every window made, in order.
    std::vector<Made> made;
    // The finish action of the last onboarding window made.
    std::function<void()> finishOnboarding;
    // Each notice window's message and dismiss action, in the order they were made.
    struct Notice {
        std::string message;
        std::function<void()> dismiss;
    };
    std::vector<Notice> notices;

    // The last window of `kind` made, while it exists.
    [[nodiscard]] testing::FakeWindow* window(std::string_view kind) const
    {
        const Made* found = last(kind);
        return found && !found->record->isDestroyed ? found->window : nullptr;
    }
    // What happened to the last window of `kind` made (null when none was).
    [[nodiscard]] std::shared_ptr<const testing::FakeWindow::Record> record(std::string_view kind) const
    {
        const Made* found = last(kind);
        return found ? found->record : nullptr;
    }
    [[nodiscard]] std::size_t count(std::string_view kind) const
    {
        std::size_t count = 0;
        for (const auto& window : made) count += window.kind == kind ? 1 : 0;
        return count;
    }

private:
    std::unique_ptr<platform::Window> make(std::string kind, const platform::WindowDescription& description)
    {
        auto window = std::make_unique<testing::FakeWindow>(description, system_);
        made.push_back({std::move(kind), window->record(), window.get()});
        return window;
    }

    [[nodiscard]] const Made* last(std::string_view kind) const
    {
        for (auto it = made.rbegin(); it != made.rend(); ++it)
            if (it->kind == kind) return &*it;
        return nullptr;
    }

    std::shared_ptr<testing::FakeWindowSystem> system_;
};

} // namespace orvane::app
