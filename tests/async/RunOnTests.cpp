/*
 * Checks runOn, which runs a task on a given executor and resumes the caller on the caller's own
 * executor. The tests check that an error from the task reaches the caller. They also check that
 * cancelling the caller, before or after the task starts, cancels the task and waits for it to
 * end.
 */
#include "async/ManualExecutor.h"
#include "async/RunOn.h"
#include "async/Sleep.h"
#include "async/Spawn.h"
#include "async/ThreadPool.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <system_error>
#include <thread>

using namespace orvane::async;
using namespace std::chrono_literals;

namespace {

Task<std::thread::id> threadOfTask()
{
    co_return std::this_thread::get_id();
}

struct Threads {
    std::thread::id work;
    std::thread::id resumed;
};

Task<Threads> workOnPool(ThreadPool& pool)
{
    Threads threads;
    // The inner task reports the id of the pool thread it ran on.
    threads.work = co_await runOn(pool, threadOfTask());
    threads.resumed = std::this_thread::get_id();
    co_return threads;
}

Task<void> failAfter(Duration delay)
{
    co_await sleepFor(delay);
    // Fails only after the sleep, so the error is raised while the task is running on the worker
    // executor.
    throw std::logic_error("work failed");
}

// Sleeps on the executor the work runs on; records whether the sleep was cut short.
Task<int> sleepOnWorker(Duration delay, bool& interrupted)
{
    try {
        co_await sleepFor(delay);
    } catch (const std::system_error&) {
        interrupted = true;
        throw;
    }
    co_return 1;
}

} // namespace

TEST(RunOn, RunsTheTaskOnTheGivenExecutorAndResumesOnTheCallers)
{
    // The pool's thread posts its result to `main` until it is joined.
    ManualExecutor main;
    // Declared after main, so the pool is destroyed, and its thread joined, before main is.
    ThreadPool pool(1);
    const auto handle = spawn(main, workOnPool(pool));
    // runUntil waits until the pool thread has posted the result back to main.
    ASSERT_TRUE(main.runUntil([&] { return handle.isDone(); }));
    const Threads threads = handle.get();
    EXPECT_NE(threads.work, std::this_thread::get_id());
    EXPECT_EQ(threads.resumed, std::this_thread::get_id()) << "the caller goes on on its own executor";
}

TEST(RunOn, PassesTheErrorOfTheTaskOn)
{
    ManualExecutor main;
    ManualExecutor worker;
    const auto handle = spawn(main, runOn(worker, failAfter(10ms)));
    // main starts runOn, worker.advance then runs the sleep and the failure, and main delivers the
    // result to the handle.
    main.runUntilIdle();
    worker.advance(10ms);
    main.runUntilIdle();
    ASSERT_TRUE(handle.isDone());
    EXPECT_THROW(handle.get(), std::logic_error);
}

TEST(RunOn, CancellingTheCallerCancelsTheTaskAndWaitsForItsEnd)
{
    ManualExecutor executor;
    bool interrupted = false;
    // The same executor runs both the caller and the task, so each runUntilIdle drives both.
    const auto handle = spawn(executor, runOn(executor, sleepOnWorker(1h, interrupted)));
    executor.runUntilIdle();
    EXPECT_FALSE(handle.isDone());

    handle.cancel();
    executor.runUntilIdle();
    EXPECT_TRUE(interrupted);
    ASSERT_TRUE(handle.isDone());
    try {
        handle.get();
        ADD_FAILURE() << "a cancelled task ends with the cancellation error";
    } catch (const std::system_error& e) {
        EXPECT_EQ(e.code(), cancellationErrorCode());
    }
}

TEST(RunOn, ATaskOfACallerCancelledBeforehandStartsCancelled)
{
    ManualExecutor executor;
    bool interrupted = false;
    const auto handle = spawn(executor, runOn(executor, sleepOnWorker(1h, interrupted)));
    // Cancelled before any job has run, so the inner task starts already cancelled and its sleep
    // throws right away.
    handle.cancel();
    executor.runUntilIdle();
    EXPECT_TRUE(interrupted);
    EXPECT_TRUE(handle.isDone());
}
