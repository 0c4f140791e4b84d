/*
 * Runs one coroutine on the main executor that refreshes the model's speech status and
 * permissions, then sleeps for `interval`, until it is cancelled or the model is gone. `start`
 * spawns the coroutine only when none is live, and `stop` cancels it.
 */
#include "app/OnboardingStatusRefresh.h"

#include "app/AppModel.h"
#include "async/Sleep.h"

#include <system_error>
#include <utility>

namespace orvane::app {

OnboardingStatusRefresh::OnboardingStatusRefresh(std::weak_ptr<AppModel> model, async::Executor& mainExecutor)
    : model_(std::move(model)), mainExecutor_(mainExecutor)
{
}

OnboardingStatusRefresh::~OnboardingStatusRefresh()
{
    stop();
}

void OnboardingStatusRefresh::start()
{
    if (!isRunning()) task_ = async::spawn(mainExecutor_, refreshPeriodically(model_));
}

void OnboardingStatusRefresh::stop()
{
    task_.cancel();
}

bool OnboardingStatusRefresh::isRunning() const
{
    // False for an empty handle, a finished task or a cancelled one, each of which lets `start`
    // spawn a fresh task.
    return task_ && !task_.isDone() && !task_.isCancelled();
}

async::Task<void> OnboardingStatusRefresh::refreshPeriodically(std::weak_ptr<AppModel> weakModel)
{
    while (!co_await async::isCancelled()) {
        {
            // The model is locked only inside this block, so it is not kept alive across the
            // sleep.
            const auto model = weakModel.lock();
            if (!model) co_return;
            // Starts a query of its own; its answer arrives later.
            model->refreshSpeechModelStatus();
            model->permissions().refresh();
        }
        try {
            co_await async::sleepFor(interval);
        } catch (const std::system_error&) {
            // Woken early by the cancellation, which the loop's check sees.
        }
    }
}

} // namespace orvane::app
