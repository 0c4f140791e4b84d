/*
 * Checks Promise. A coroutine waiting on value() is resumed on its own executor even when the
 * promise is resolved from another thread. Only the first resolve counts, and a promise that is
 * already settled lets the awaiter go on without suspending. A rejection rethrows its exception in
 * the awaiter.
 */
#include "async/ManualExecutor.h"
#include "async/Promise.h"
#include "async/Spawn.h"

#include <gtest/gtest.h>

#include <thread>

using namespace orvane::async;

TEST(Promise, ResolvedFromAnotherThreadResumesTheWaiterOnItsExecutor)
{
    ManualExecutor executor;
    Promise<std::string> promise;
    std::thread::id resumedOn;
    auto handle = spawn(executor, [&]() -> Task<std::string> {
        auto value = co_await promise.value();
        resumedOn = std::this_thread::get_id();
        co_return value;
    });
    executor.runUntilIdle();
    // The promise is captured by copy, and resolving the copy must reach the waiter, so copies
    // share state.
    std::jthread completion([promise] {
        EXPECT_TRUE(promise.resolve("done"));
        // The second resolve returns false, and the waiter still gets "done".
        EXPECT_FALSE(promise.resolve("again"));
    });
    ASSERT_TRUE(executor.runUntil([&] { return handle.isDone(); }));
    EXPECT_EQ(handle.get(), "done");
    EXPECT_EQ(resumedOn, std::this_thread::get_id());
}

TEST(Promise, SettledBeforeAwaitGoesOnWithoutSuspendingAndRejectsRethrow)
{
    ManualExecutor executor;
    Promise<void> ready;
    Promise<int> failed;
    ready.resolve();
    failed.reject(std::make_exception_ptr(std::runtime_error("no")));
    auto handle = spawn(executor, [&]() -> Task<int> {
        co_await ready.value();
        // The stored runtime_error comes out of this co_await and ends the task with it.
        co_return co_await failed.value();
    });
    executor.runUntilIdle();
    ASSERT_TRUE(handle.isDone());
    EXPECT_THROW(handle.get(), std::runtime_error);
}
