#pragma once

#include "app/AppModel.h"
#include "async/ManualExecutor.h"
#include "platform/still/InMemoryUserDefaults.h"
#include "platform/still/StillPlatform.h"
#include "platform/StringTables.h"

#include <memory>
#include <string>

namespace orvane::cli {

// What the still desktop's machine and application look like.
struct StillDesktopState {
    platform::StillMachine machine;
    std::string displayName = std::string(app::AppModel::fallbackDisplayName);
    std::string versionString = std::string(app::AppModel::fallbackVersionString);
};

// An application model on a desktop that stands still (platform/still), for drawing the views
// without a desktop session: settings live in memory, the overlay and the model's own windows
// stay off the screen, and time is virtual. The model's start-up tasks have run when the
// constructor returns.
class StillDesktop {
public:
    StillDesktop(const StillDesktopState& state, std::shared_ptr<const platform::StringTables> strings);
    ~StillDesktop();
    StillDesktop(const StillDesktop&) = delete;
    StillDesktop& operator=(const StillDesktop&) = delete;

    [[nodiscard]] app::AppModel& model() const noexcept { return *model_; }
    [[nodiscard]] async::ManualExecutor& executor() noexcept { return executor_; }
    [[nodiscard]] platform::InMemoryUserDefaults& defaults() const noexcept { return *defaults_; }

private:
    async::ManualExecutor executor_;
    std::shared_ptr<platform::InMemoryUserDefaults> defaults_;
    std::shared_ptr<app::AppModel> model_;
};

} // namespace orvane::cli
