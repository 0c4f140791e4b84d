#pragma once

#include "async/RunLoop.h"
#include "async/Spawn.h"

namespace orvane::async {

// Runs `task` on `loop` (which must not be running) until it ends; gives its value or rethrows.
// For the command line's entry points.
template <typename T>
T blockOn(RunLoop& loop, Task<T> task)
{
    auto handle = spawn(loop, std::move(task));
    spawn(loop, [&loop, handle]() -> Task<void> {
        co_await handle.join();
        loop.stop();
    });
    loop.run();
    return handle.get();
}

} // namespace orvane::async
