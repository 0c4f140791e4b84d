#pragma once

#include "async/Executor.h"
#include "async/Published.h"
#include "async/Task.h"
#include "platform/FocusLocator.h"

#include <chrono>
#include <functional>
#include <memory>

namespace orvane::app {

// Asks the platform where the user works whenever a window or the overlay comes onto the desktop,
// on an executor of its own so that the main thread never waits for the window server.
//
// The answer is wanted before the window shows, yet a slow window server must not hold the window
// back noticeably: a request that has no answer after `patience` hears the last location known
// (of any request; an empty one before the first) and then the real one, unless that is the same.
// An answer normally takes a few milliseconds, so the window opens where it belongs at once.
//
// Main thread only; answers come on the main executor, never from within `locate`.
class FocusLocationService {
public:
    using Answer = std::function<void(const platform::FocusLocation& focus)>;

    // Short enough that the user sees no delay when the overlay or a window appears.
    static constexpr std::chrono::milliseconds patience{50};

    // The executors must outlive the service; `queries` runs the locator's blocking calls.
    FocusLocationService(std::shared_ptr<const platform::FocusLocator> locator, async::Executor& mainExecutor,
                         async::Executor& queries);

    // Asks where the focus is now; `answer` hears it once or twice as described above. Ending the
    // subscription drops what has not been answered yet.
    [[nodiscard]] async::Subscription locate(Answer answer);

private:
    struct Request;
    struct State;

    // Asks `locator` on `queries`; the answer is the last known one from now on, and the request's.
    static async::Task<> ask(std::shared_ptr<const platform::FocusLocator> locator, async::Executor& queries,
                             std::weak_ptr<State> weakState, std::weak_ptr<Request> weakRequest);

    std::shared_ptr<State> state_;
    async::Executor& mainExecutor_;
    async::Executor& queries_;
};

} // namespace orvane::app
