/*
 * Checks withTimeout, which races an operation made by a factory against a timer and delivers the
 * early value, the given timeout error, an early failure, or a cancellation from the caller. Most
 * tests run on a ManualExecutor whose clock moves only on advance or runUntilIdle, so the test
 * chooses every moment of the race. The last test uses a two-thread pool so that the operation and
 * the timer really finish together. OperationLog is shared by pointer with the coroutine and
 * records whether the sleep inside answerAfter ran out or was interrupted.
 */
#include "async/ManualExecutor.h"
#include "async/Sleep.h"
#include "async/Spawn.h"
#include "async/ThreadPool.h"
#include "async/Timeout.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <system_error>

using namespace orvane::async;
using namespace std::chrono_literals;

namespace {

// The error the tests' time limit delivers: any error code will do, the runtime knows none.
const std::error_code timedOut = std::make_error_code(std::errc::timed_out);

// What an operation saw: whether it finished or was cancelled.
struct OperationLog {
    std::atomic<int> finished{0};
    std::atomic<int> cancelled{0};
};

// Sleeps for `delay`, then returns `value`. A system_error out of the sleep is counted as a
// cancellation and rethrown, so the caller still sees the original error. The log is a shared_ptr
// parameter, so it lives as long as the coroutine frame does.
Task<int> answerAfter(Duration delay, int value, std::shared_ptr<OperationLog> log)
{
    try {
        co_await sleepFor(delay);
    } catch (const std::system_error&) {
        ++log->cancelled;
        throw;
    }
    // Reached only when the sleep ran its full length.
    ++log->finished;
    co_return value;
}

// The co_return is never reached. It only makes this function a coroutine, so the throw is stored
// in the task instead of escaping to whoever calls failAtOnce.
Task<int> failAtOnce()
{
    throw std::system_error(std::make_error_code(std::errc::io_error));
    co_return 0;
}

// Spawns withTimeout around `makeOperation` on `executor`.
template <typename F>
TaskHandle<int> spawnWithTimeout(Executor& executor, Duration timeout, F makeOperation)
{
    // The lambda captures by value because spawn may run it after this function has returned.
    // withTimeout gets the factory rather than a task, and timedOut as the error for when the
    // limit passes.
    return spawn(executor, [timeout, makeOperation]() { return withTimeout(timeout, makeOperation, timedOut); });
}

// Returns the code of the system_error the handle rethrows, or an empty error_code when it
// delivered a value. Other exception types propagate.
std::error_code errorOf(const TaskHandle<int>& handle)
{
    try {
        handle.get();
    } catch (const std::system_error& e) {
        return e.code();
    }
    return {};
}

} // namespace

TEST(WithTimeout, DeliversAnEarlyValueAndLetsTheTimerRunOutHarmlessly)
{
    ManualExecutor executor;
    auto log = std::make_shared<OperationLog>();
    auto handle = spawnWithTimeout(executor, 1s, [log] { return answerAfter(300ms, 7, log); });

    // At 300ms the operation's sleep ends, well before the 1s limit.
    executor.advance(300ms);
    ASSERT_TRUE(handle.isDone());
    EXPECT_EQ(handle.get(), 7);

    executor.advance(1s); // the timer ends on its own and changes nothing
    // The operation finished once and saw no cancellation, and neither a timer nor a task is left
    // queued on the executor.
    EXPECT_EQ(log->finished, 1);
    EXPECT_EQ(log->cancelled, 0);
    EXPECT_EQ(executor.pendingCount(), 0u);
}

TEST(WithTimeout, DeliversTheTimeoutErrorAtTheLimitAndCancelsTheOperation)
{
    ManualExecutor executor;
    auto log = std::make_shared<OperationLog>();
    auto handle = spawnWithTimeout(executor, 1s, [log] { return answerAfter(3s, 7, log); });

    // At 999ms the caller still waits. The next millisecond reaches exactly 1s, so the error
    // arrives at the limit itself, not after it.
    executor.advance(999ms);
    EXPECT_FALSE(handle.isDone());
    executor.advance(1ms);
    ASSERT_TRUE(handle.isDone());
    EXPECT_EQ(errorOf(handle), timedOut);
    // The operation's sleep saw the cancellation as a system_error, counted it and rethrew.
    EXPECT_EQ(log->cancelled, 1);

    // Past the operation's own 3s its sleep still never completes, so the operation was stopped,
    // not just ignored.
    executor.advance(5s);
    EXPECT_EQ(log->finished, 0);
}

TEST(WithTimeout, DeliversAnImmediateFailureRatherThanTheTimeout)
{
    ManualExecutor executor;
    auto handle = spawnWithTimeout(executor, 1s, [] { return failAtOnce(); });

    // No time passes: running the queued work alone delivers the failure.
    executor.runUntilIdle();
    ASSERT_TRUE(handle.isDone());
    EXPECT_EQ(errorOf(handle), std::errc::io_error);
    // Moving past the 1s limit leaves the stored io_error in place, so the timer does not
    // overwrite it.
    executor.advance(2s);
    EXPECT_EQ(errorOf(handle), std::errc::io_error);
}

TEST(WithTimeout, CancellingTheCallerCancelsTheOperationAtOnce)
{
    ManualExecutor executor;
    auto log = std::make_shared<OperationLog>();
    auto handle = spawnWithTimeout(executor, 1s, [log] { return answerAfter(3s, 7, log); });
    // Lets the operation start and suspend in its sleep before the caller is cancelled.
    executor.runUntilIdle();

    // The cancellation comes from outside with no time passing, so the result is
    // operation_canceled rather than the timeout error.
    handle.cancel();
    executor.runUntilIdle();
    ASSERT_TRUE(handle.isDone());
    EXPECT_EQ(errorOf(handle), std::errc::operation_canceled);
    EXPECT_EQ(log->cancelled, 1);
}

TEST(WithTimeout, WorksForOperationsWithoutAValue)
{
    ManualExecutor executor;
    bool ran = false;
    // withTimeout also takes a factory returning Task<void>. The spawned task then carries no
    // value, and get only rethrows a failure.
    auto handle = spawn(executor, [&ran]() {
        return withTimeout(
            1s, [&ran]() -> Task<void> {
                ran = true;
                co_return;
            },
            timedOut);
    });
    executor.runUntilIdle();
    ASSERT_TRUE(handle.isDone());
    EXPECT_NO_THROW(handle.get());
    EXPECT_TRUE(ran);
}

// The operation and the timer finish at the same moment on different threads: exactly one of
// them resumes the caller, every time.
TEST(WithTimeout, ResumesTheCallerExactlyOnceWhenOperationAndTimerRace)
{
    // Two threads, so that the operation and the zero-length timer can complete in parallel. 300
    // rounds repeat the race to give a double resumption many chances to show.
    ThreadPool pool(2);
    for (int round = 0; round < 300; ++round) {
        auto outcome = std::make_shared<std::promise<std::error_code>>();
        auto future = outcome->get_future();
        auto resumed = std::make_shared<std::atomic<int>>(0);
        spawn(pool, [outcome, resumed]() -> Task<void> {
            std::error_code error;
            try {
                // With a 0ms limit and an operation that finishes at once, either side may win, so
                // both 7 and timedOut are accepted below.
                const int value = co_await withTimeout(
                    0ms, []() -> Task<int> { co_return 7; }, timedOut);
                EXPECT_EQ(value, 7);
            } catch (const std::system_error& e) {
                error = e.code();
            }
            // A second resumption would raise this count to 2, and a second set_value would throw
            // std::future_error.
            ++*resumed;
            outcome->set_value(error);
        });
        // The wait is bounded, so a lost resumption fails the round instead of hanging the test.
        ASSERT_EQ(future.wait_for(10s), std::future_status::ready);
        const std::error_code error = future.get();
        EXPECT_TRUE(!error || error == timedOut) << error.message();
        EXPECT_EQ(*resumed, 1);
    }
}
