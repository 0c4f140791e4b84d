/*
 * Answers focus-location requests in two stages. A timer on the main executor tells a request that
 * is still unanswered after `patience` the last known location. A coroutine queries the locator on
 * `queries` and tells the request the real location. Requests and the shared state are reached
 * only through weak pointers, so a dropped subscription or a destroyed service turns late answers
 * into no-ops.
 */
#include "app/FocusLocationService.h"

#include "async/Background.h"
#include "async/Spawn.h"

#include <optional>
#include <utility>

namespace orvane::app {

struct FocusLocationService::State {
    std::shared_ptr<const platform::FocusLocator> locator;
    platform::FocusLocation lastKnown;
};

struct FocusLocationService::Request {
    Answer answer;
    // What the request has heard so far.
    std::optional<platform::FocusLocation> told;

    // Drops an answer equal to the one last told: if the timer told A and the query then returns
    // A, the caller hears A only once.
    void tell(const platform::FocusLocation& focus)
    {
        if (told == focus) return;
        told = focus;
        answer(focus);
    }
};

async::Task<> FocusLocationService::ask(std::shared_ptr<const platform::FocusLocator> locator, async::Executor& queries,
                                        std::weak_ptr<State> weakState, std::weak_ptr<Request> weakRequest)
{
    // Named rather than a temporary of the co_await expression, which g++ 12 destroys twice.
    auto locate = [locator = std::move(locator)] { return locator->locateFocus(); };
    const platform::FocusLocation focus = co_await async::runInBackground(queries, std::move(locate));
    // The shared last-known location is updated even when the request has been dropped.
    if (const auto state = weakState.lock()) state->lastKnown = focus;
    if (const auto waiting = weakRequest.lock()) waiting->tell(focus);
}

FocusLocationService::FocusLocationService(std::shared_ptr<const platform::FocusLocator> locator,
                                           async::Executor& mainExecutor, async::Executor& queries)
    : state_(std::make_shared<State>(State{std::move(locator), {}})), mainExecutor_(mainExecutor), queries_(queries)
{
}

async::Subscription FocusLocationService::locate(Answer answer)
{
    // The subscription's lambda holds the only strong reference, so ending the subscription makes
    // both later locks fail.
    auto request = std::make_shared<Request>(Request{std::move(answer), std::nullopt});
    const std::weak_ptr<Request> weakRequest = request;
    const std::weak_ptr<State> weakState = state_;

    mainExecutor_.postDelayed(patience, [weakRequest, weakState] {
        const auto waiting = weakRequest.lock();
        const auto state = weakState.lock();
        // Does nothing when the query has already answered first.
        if (waiting && state && !waiting->told) waiting->tell(state->lastKnown);
    });
    async::spawn(mainExecutor_, ask(state_->locator, queries_, weakState, weakRequest));
    return async::Subscription([request = std::move(request)]() mutable { request.reset(); });
}

} // namespace orvane::app
