#pragma once

#include "async/Executor.h"
#include "async/Spawn.h"

#include <chrono>
#include <memory>

namespace orvane::app {

class AppModel;

// The onboarding's background refresh: asks for the permissions and the speech model's status at
// once and then every two seconds, so that a permission granted in the system settings or a
// finished download opens its step without a click. Its owner starts it when the onboarding's
// content is shown and stops it when the content is taken down, so it never outlives what it
// serves. Main thread only.
class OnboardingStatusRefresh {
public:
    static constexpr std::chrono::seconds interval{2};

    // Refreshes through `model`, held weakly (the refresh ends with the model), in a task on
    // `mainExecutor`.
    OnboardingStatusRefresh(std::weak_ptr<AppModel> model, async::Executor& mainExecutor);
    // Stops.
    ~OnboardingStatusRefresh();
    OnboardingStatusRefresh(const OnboardingStatusRefresh&) = delete;
    OnboardingStatusRefresh& operator=(const OnboardingStatusRefresh&) = delete;

    // Starts refreshing, unless a refresh runs already. One that was stopped but whose task has
    // not ended yet (a quick hide and show) is replaced, not relied on.
    void start();
    // Ends the refresh; a status query already started still publishes its answer.
    void stop();
    // Started, not stopped since, and its model still exists.
    [[nodiscard]] bool isRunning() const;

private:
    static async::Task<void> refreshPeriodically(std::weak_ptr<AppModel> weakModel);

    std::weak_ptr<AppModel> model_;
    async::Executor& mainExecutor_;
    async::TaskHandle<void> task_;
};

} // namespace orvane::app
