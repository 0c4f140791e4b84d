#pragma once

#include "async/Cancellation.h"
#include "async/Spawn.h"
#include "async/Task.h"

namespace orvane::async {

// Runs `task` on `executor` and resumes the awaiting task on its own executor with the result
// (or the exception): `co_await runOn(background, work())` moves a whole coroutine, with its
// waits, off the caller's thread. Cancelling the awaiting task cancels `task`; the awaiting task
// resumes only once `task` has ended, so `task` may refer to what the caller keeps alive.
template <typename T>
Task<T> runOn(Executor& executor, Task<T> task)
{
    const TaskContext& context = co_await currentContext();
    const TaskHandle<T> handle = spawn(executor, std::move(task));
    const CancellationRegistration forwardCancellation(context.token, [handle] { handle.cancel(); });
    co_return co_await handle.result();
}

} // namespace orvane::async
