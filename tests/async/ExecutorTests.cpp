/*
 * Checks the executors. ManualExecutor runs jobs on a virtual clock by due time, and
 * SerialExecutor runs jobs one at a time over a thread pool or over a manual executor. RunLoop
 * with blockOn runs a task to its end, including work handed to a pool through runInBackground,
 * and rethrows its errors.
 */
#include "async/Background.h"
#include "async/BlockOn.h"
#include "async/ManualExecutor.h"
#include "async/RunLoop.h"
#include "async/SerialExecutor.h"
#include "async/ThreadPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <vector>

using namespace orvane::async;
using namespace std::chrono_literals;

TEST(ManualExecutor, RunsJobsByDueTimeThenPostOrderAtTheirOwnTime)
{
    ManualExecutor executor;
    const TimePoint start = executor.now();
    std::vector<std::pair<std::string, Duration>> ran;
    // record returns a job that logs its name with the virtual time elapsed since start.
    auto record = [&](std::string name) {
        return [&, name] { ran.emplace_back(name, executor.now() - start); };
    };
    executor.postDelayed(30ms, record("c"));
    executor.postDelayed(10ms, record("a"));
    // a and b are due at the same time, so they run in the order they were posted.
    executor.postDelayed(10ms, record("b"));
    executor.post(record("now1"));
    // A job that posts another job; now3 runs in the same runUntilIdle, after now2.
    executor.post([&] { executor.post(record("now3")); });
    executor.post(record("now2"));

    // Four jobs run here, now1, the poster, now2 and now3, while the delayed jobs are not yet due
    // and the clock does not move.
    EXPECT_EQ(executor.runUntilIdle(), 4u);
    EXPECT_EQ(executor.now(), start);
    // a and b see 10ms, their own due time, not the 20ms the clock is advanced to.
    executor.advance(20ms);
    EXPECT_EQ(executor.now() - start, 20ms);
    executor.advance(10ms);

    const std::vector<std::pair<std::string, Duration>> expected{
        {"now1", 0ms}, {"now2", 0ms}, {"now3", 0ms}, {"a", 10ms}, {"b", 10ms}, {"c", 30ms}};
    EXPECT_EQ(ran, expected);
    EXPECT_EQ(executor.pendingCount(), 0u);
}

TEST(ManualExecutor, PeriodicJobDoesNotMakeRunUntilIdleSpin)
{
    ManualExecutor executor;
    int ticks = 0;
    std::function<void()> tick = [&] {
        ++ticks;
        // Posts itself again 2s later; runUntilIdle stops at it because it is not yet due, and 10s
        // of advancing gives ticks at 2, 4, 6, 8 and 10s, so 6 in all.
        executor.postDelayed(2s, tick);
    };
    executor.post(tick);
    executor.runUntilIdle();
    EXPECT_EQ(ticks, 1);
    executor.advance(10s);
    EXPECT_EQ(ticks, 6);
}

TEST(ManualExecutor, RunUntilWaitsForWorkFromOtherThreads)
{
    ManualExecutor executor;
    std::atomic<int> done{0};
    // A job posted from another thread; runUntil must keep waiting for it rather than return as
    // soon as the executor is idle.
    std::jthread thread([&] { executor.post([&] { done = 1; }); });
    EXPECT_TRUE(executor.runUntil([&] { return done == 1; }));
}

TEST(SerialExecutor, RunsOneJobAtATimeInPostOrder)
{
    ThreadPool pool(4);
    SerialExecutor serial(pool);
    std::atomic<int> running{0};
    std::atomic<bool> overlapped{false};
    std::vector<int> order;
    std::atomic<int> finished{0};
    constexpr int count = 2000;
    for (int i = 0; i < count; ++i) {
        serial.post([&, i] {
            // fetch_add returns the previous count, so any nonzero value means two jobs were
            // running at once.
            if (running.fetch_add(1) != 0) overlapped = true;
            // order has no lock of its own and relies on the jobs running one at a time.
            order.push_back(i);
            running.fetch_sub(1);
            // The release pairs with the acquire load in the waiting loop, so the writes to order
            // are visible when it ends.
            finished.fetch_add(1, std::memory_order_release);
        });
    }
    while (finished.load(std::memory_order_acquire) < count) std::this_thread::yield();
    EXPECT_FALSE(overlapped);
    ASSERT_EQ(order.size(), static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) EXPECT_EQ(order[static_cast<std::size_t>(i)], i);
}

TEST(SerialExecutor, DelayedJobsRunInVirtualTime)
{
    ManualExecutor executor;
    SerialExecutor serial(executor);
    std::vector<int> ran;
    // Posted first but delayed, so it runs after the immediate job, and only once the clock
    // reaches 1s.
    serial.postDelayed(1s, [&] { ran.push_back(2); });
    serial.post([&] { ran.push_back(1); });
    executor.runUntilIdle();
    EXPECT_EQ(ran, std::vector<int>{1});
    executor.advance(1s);
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));
}

Task<int> answerAfterBackgroundWork(Executor& background)
{
    // The lambda runs on the pool and yields 41, so the task returns 42.
    int value = co_await runInBackground(background, [] { return 41; });
    co_return value + 1;
}

TEST(RunLoop, BlockOnRunsATaskToItsEnd)
{
    RunLoop loop;
    ThreadPool pool(2);
    EXPECT_EQ(blockOn(loop, answerAfterBackgroundWork(pool)), 42);
    // The loop can be used again.
    EXPECT_EQ(blockOn(loop, answerAfterBackgroundWork(pool)), 42);
}

Task<void> failing()
{
    // The exception is thrown inside the coroutine body, so it is stored in the task, and blockOn
    // rethrows it.
    throw std::runtime_error("boom");
    // The co_return is what makes this function a coroutine.
    co_return;
}

TEST(RunLoop, BlockOnRethrows)
{
    RunLoop loop;
    EXPECT_THROW(blockOn(loop, failing()), std::runtime_error);
}
