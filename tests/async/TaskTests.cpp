/*
 * Checks Task and TaskHandle: a task does not start until it is awaited or spawned, and awaits
 * that complete at once do not grow the stack. Exceptions pass through co_await and spawn, and
 * sleeps end in virtual-time order. Cancellation reaches sleeps, child tasks and explicit checks,
 * while dropping a handle leaves the task running. Further tests cover join and result, and
 * runInBackground with and without a token.
 */
#include "async/Background.h"
#include "async/ManualExecutor.h"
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

// Completes without suspending, so each await in sumOfImmediates resumes the caller at once.
Task<int> immediate(int value)
{
    co_return value;
}

Task<long> sumOfImmediates(int count)
{
    long sum = 0;
    // 100000 awaits in a row; each one hands control straight back, so the stack stays flat only
    // if control passes by symmetric transfer.
    for (int i = 0; i < count; ++i) sum += co_await immediate(1);
    co_return sum;
}

Task<int> throwsLogicError()
{
    throw std::logic_error("inner");
    // The co_return makes this a coroutine, so the throw is stored in the task instead of escaping
    // the call.
    co_return 0;
}

Task<std::string> catchesInner()
{
    try {
        // The stored logic_error is rethrown at this co_await and caught below.
        co_await throwsLogicError();
    } catch (const std::logic_error& e) {
        co_return std::string("caught ") + e.what();
    }
    co_return "not thrown";
}

Task<void> sleepThenRecord(Duration duration, std::vector<std::string>& log, std::string name)
{
    co_await sleepFor(duration);
    log.push_back(name);
}

Task<void> sleepThenFail(Duration duration)
{
    co_await sleepFor(duration);
    // Fails when the timer resumes the task, not when the task starts.
    throw std::system_error(std::make_error_code(std::errc::io_error));
}

} // namespace

TEST(Task, IsLazyUntilAwaitedOrSpawned)
{
    ManualExecutor executor;
    bool started = false;
    auto task = [&]() -> Task<void> {
        started = true;
        co_return;
    };
    {
        // Destroyed without being awaited or spawned, so its body never runs.
        Task<void> unstarted = task();
        EXPECT_FALSE(started);
    }
    // spawn is given the callable itself rather than a task it returns.
    auto handle = spawn(executor, task);
    EXPECT_FALSE(started) << "spawn posts the start, it never runs the task synchronously";
    executor.runUntilIdle();
    EXPECT_TRUE(started);
    EXPECT_TRUE(handle.isDone());
}

TEST(Task, ManyAwaitsThatCompleteAtOnceDoNotGrowTheStack)
{
    // Run in the debug and sanitizer presets too: there symmetric transfer is not a tail call.
    ManualExecutor executor;
    auto handle = spawn(executor, sumOfImmediates(100'000));
    executor.runUntilIdle();
    ASSERT_TRUE(handle.isDone());
    EXPECT_EQ(handle.get(), 100'000);
}

TEST(Task, ExceptionsCrossAwaitAndSpawn)
{
    ManualExecutor executor;
    auto caught = spawn(executor, catchesInner());
    auto failed = spawn(executor, sleepThenFail(5ms));
    // Advancing also runs catchesInner, which finishes at time zero.
    executor.advance(5ms);
    EXPECT_EQ(caught.get(), "caught inner");
    try {
        failed.get();
        FAIL() << "expected an error";
    } catch (const std::system_error& e) {
        EXPECT_EQ(e.code(), std::errc::io_error);
    }
}

TEST(Task, SleepsEndInVirtualTimeOrder)
{
    ManualExecutor executor;
    std::vector<std::string> log;
    // The handles are discarded at once; as a later test shows, that does not cancel the tasks.
    spawn(executor, sleepThenRecord(3s, log, "three"));
    spawn(executor, sleepThenRecord(1s, log, "one"));
    executor.runUntilIdle();
    // "one" is due at 1s and "three" at 3s, so nothing has been logged at 999ms.
    executor.advance(999ms);
    EXPECT_TRUE(log.empty());
    executor.advance(1ms);
    EXPECT_EQ(log, std::vector<std::string>{"one"});
    executor.advance(2s);
    EXPECT_EQ(log, (std::vector<std::string>{"one", "three"}));
}

TEST(Task, CancellingASleepingTaskWakesItAtOnceWithTheCancellationError)
{
    ManualExecutor executor;
    std::vector<std::string> log;
    auto handle = spawn(executor, sleepThenRecord(3s, log, "slept"));
    executor.runUntilIdle();
    const TimePoint before = executor.now();

    // Cancelling wakes the sleep straight away, without moving the clock.
    handle.cancel();
    executor.runUntilIdle();

    EXPECT_EQ(executor.now(), before);
    ASSERT_TRUE(handle.isDone());
    EXPECT_TRUE(log.empty());
    try {
        handle.get();
        FAIL() << "expected the cancellation error";
    } catch (const std::system_error& e) {
        EXPECT_EQ(e.code(), std::errc::operation_canceled);
    }
    // The abandoned timer finds nothing to resume.
    executor.advance(5s);
    EXPECT_TRUE(log.empty());
}

TEST(Task, CancellationReachesAChildTaskAndASleepThatStartsLater)
{
    ManualExecutor executor;
    std::vector<std::string> log;
    auto handle = spawn(executor, [&]() -> Task<void> {
        co_await sleepThenRecord(1s, log, "child");
    });
    // Cancelled before the task starts; the child's sleep begins afterwards and must still see the
    // cancellation.
    handle.cancel();
    executor.runUntilIdle();
    ASSERT_TRUE(handle.isDone());
    EXPECT_THROW(handle.get(), std::system_error);
    EXPECT_TRUE(log.empty());
}

TEST(Task, ATaskThatIsNotSleepingSeesCancellationAtItsNextCheck)
{
    ManualExecutor executor;
    int steps = 0;
    bool sawCancellation = false;
    TaskHandle<void> handle;
    handle = spawn(executor, [&]() -> Task<void> {
        ++steps;
        // Cancelling does not interrupt the code already running, so the second step still
        // happens.
        handle.cancel(); // e.g. the user cancels while this step runs
        ++steps;
        // isCancelled reports the request without throwing; checkCancellation then throws, so the
        // third step is skipped and steps stays 2.
        sawCancellation = co_await isCancelled();
        co_await checkCancellation();
        ++steps;
    });
    executor.runUntilIdle();
    EXPECT_EQ(steps, 2);
    EXPECT_TRUE(sawCancellation);
    // isCancellation recognises a system_error carrying cancellationErrorCode.
    EXPECT_TRUE(isCancellation(std::make_exception_ptr(std::system_error(cancellationErrorCode()))));
}

TEST(Task, DroppingTheHandleNeitherCancelsNorDestroysTheTask)
{
    ManualExecutor executor;
    std::vector<std::string> log;
    {
        // The handle is destroyed while the task is still asleep.
        auto handle = spawn(executor, sleepThenRecord(1s, log, "finished"));
    }
    executor.advance(1s);
    EXPECT_EQ(log, std::vector<std::string>{"finished"});
}

TEST(Task, ATaskMayClearTheFieldHoldingItsOwnHandle)
{
    ManualExecutor executor;
    std::optional<TaskHandle<void>> field;
    bool ranAfterClearing = false;
    field = spawn(executor, [&]() -> Task<void> {
        co_await sleepFor(10ms);
        // Destroys the handle from inside the task it belongs to; the task must go on to its
        // second sleep.
        field.reset();
        co_await sleepFor(10ms);
        ranAfterClearing = true;
    });
    executor.advance(20ms);
    EXPECT_FALSE(field.has_value());
    EXPECT_TRUE(ranAfterClearing);
}

TEST(Task, JoinWaitsForTheEndAndResultGivesTheValue)
{
    ManualExecutor executor;
    auto worker = spawn(executor, [&]() -> Task<int> {
        co_await sleepFor(2s);
        co_return 7;
    });
    std::vector<std::string> log;
    auto waiter = spawn(executor, [&]() -> Task<void> {
        // join waits for the worker to end without taking its value; result then gives 7, which is
        // ready at 2s.
        co_await worker.join();
        log.push_back("joined");
        log.push_back(std::to_string(co_await worker.result()));
    });
    executor.advance(1s);
    EXPECT_TRUE(log.empty());
    executor.advance(1s);
    EXPECT_EQ(log, (std::vector<std::string>{"joined", "7"}));
    EXPECT_TRUE(waiter.isDone());
}

TEST(Task, RunInBackgroundResumesOnTheCallersExecutor)
{
    ManualExecutor main;
    ThreadPool pool(2);
    const auto mainThread = std::this_thread::get_id();
    std::thread::id workThread;
    std::thread::id resumedThread;
    auto handle = spawn(main, [&]() -> Task<int> {
        // The lambda runs on a pool thread, and the task resumes on the main thread through main.
        int value = co_await runInBackground(pool, [&] {
            workThread = std::this_thread::get_id();
            return 5;
        });
        resumedThread = std::this_thread::get_id();
        co_return value;
    });
    ASSERT_TRUE(main.runUntil([&] { return handle.isDone(); }));
    EXPECT_EQ(handle.get(), 5);
    EXPECT_NE(workThread, mainThread);
    EXPECT_EQ(resumedThread, mainThread);
}

TEST(Task, RunInBackgroundPassesTheTokenAndRethrows)
{
    ManualExecutor main;
    ThreadPool pool(1);
    std::atomic<bool> release{false};
    auto handle = spawn(main, [&]() -> Task<void> {
        // A lambda taking a token receives the task's cancellation token.
        co_await runInBackground(pool, [&](const CancellationToken& token) {
            while (!release) std::this_thread::yield();
            token.throwIfCancellationRequested();
        });
    });
    main.runUntilIdle();
    // release is set only after cancel, so the token is already cancelled when the lambda checks
    // it, and its throw becomes the task's error.
    handle.cancel();
    release = true;
    ASSERT_TRUE(main.runUntil([&] { return handle.isDone(); }));
    // The lambda turns the exception from get into an exception_ptr, so isCancellation can inspect
    // it.
    EXPECT_TRUE(isCancellation([&] {
        try {
            handle.get();
        } catch (...) {
            return std::current_exception();
        }
        return std::exception_ptr{};
    }()));
}
