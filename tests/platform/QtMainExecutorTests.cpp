/*
 * Checks the executor that runs jobs on the Qt GUI thread: jobs posted from any thread run there
 * in post order, delayed jobs run in due order and never early, jobs posted by jobs wait a turn, a
 * destroyed executor drops its jobs, and runUntilIdle runs what is ready outside the event loop.
 * The fixture creates a real QCoreApplication, and runUntil spins its event loop in 1 ms slices
 * until a condition holds.
 */
#include "platform/qt/QtMainExecutor.h"

#include "async/Sleep.h"
#include "async/Spawn.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace orvane::platform {
namespace {

using namespace std::chrono_literals;

// Sets started, then sleeps an hour, so within a test it can only end through cancellation.
async::Task<void> sleepLong(bool& started)
{
    started = true;
    co_await async::sleepFor(1h);
}

// The Qt event loop is real: these tests wait in real time for its timers.
class QtMainExecutorTest : public ::testing::Test {
protected:
    // Each pass runs a nested event loop that a 1 ms timer quits, so posted jobs and timers are
    // served between checks; false once the limit, 5 s by default, passes without done.
    bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 5s)
    {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            QEventLoop loop;
            QTimer::singleShot(1ms, &loop, &QEventLoop::quit);
            loop.exec();
        }
        return true;
    }

    // QCoreApplication keeps references to argc and argv, so they are members declared before it
    // and live as long as it does.
    int argc = 1;
    char name[16] = "platform_tests";
    char* argv[2] = {name, nullptr};
    QCoreApplication application{argc, argv};
    QtMainExecutor executor;
};

TEST_F(QtMainExecutorTest, JobsFromAnyThreadRunOnTheGuiThreadInPostOrder)
{
    std::vector<int> order;
    std::atomic<int> onGuiThread{0};
    const auto guiThread = QThread::currentThread();
    // order needs no lock because every job runs on the GUI thread; the count seen there must
    // cover all 100 jobs posted from the other thread.
    std::thread poster([&] {
        for (int i = 0; i < 100; ++i) {
            executor.post([&, i] {
                order.push_back(i);
                if (QThread::currentThread() == guiThread) ++onGuiThread;
            });
        }
    });
    poster.join();
    // These ten are posted after the thread's hundred, so they must run after them.
    for (int i = 100; i < 110; ++i) executor.post([&, i] { order.push_back(i); });
    ASSERT_TRUE(runUntil([&] { return order.size() == 110; }));
    for (int i = 0; i < 110; ++i) EXPECT_EQ(order[static_cast<std::size_t>(i)], i);
    EXPECT_EQ(onGuiThread.load(), 100);
}

TEST_F(QtMainExecutorTest, DelayedJobsRunNoEarlierThanDueInDueOrder)
{
    std::vector<int> order;
    std::vector<std::chrono::steady_clock::duration> lateness;
    // Taken before any post, so each job's due time is at least posted plus its delay, and a
    // negative lateness below would mean it ran early.
    const auto posted = executor.now();
    const auto record = [&](int id, std::chrono::milliseconds delay) {
        return [&, id, delay] {
            order.push_back(id);
            lateness.push_back(executor.now() - (posted + delay));
        };
    };
    executor.postDelayed(30ms, record(3, 30ms));
    executor.postDelayed(10ms, record(1, 10ms));
    std::thread([&] { executor.postDelayed(20ms, record(2, 20ms)); }).join();
    executor.postDelayed(10ms, record(12, 10ms));
    ASSERT_TRUE(runUntil([&] { return order.size() == 4; }));
    // 12 shares 1's 10 ms delay and was posted later, so equal due times keep post order; the job
    // posted from another thread takes its place by due time.
    EXPECT_EQ(order, (std::vector<int>{1, 12, 2, 3}));
    for (const auto late : lateness) EXPECT_GE(late, 0ms);
}

TEST_F(QtMainExecutorTest, JobsPostedByJobsWaitForTheNextTurnAndNeverStarveTheLoop)
{
    int runs = 0;
    bool timerFired = false;
    // again re-posts itself until the timer fires. If jobs posted during a run ran in the same
    // turn, Qt would never get back to the 0 ms timer and runUntil would time out.
    std::function<void()> again = [&] {
        ++runs;
        if (!timerFired) executor.post(again);
    };
    QTimer::singleShot(0ms, [&] { timerFired = true; });
    executor.post(again);
    ASSERT_TRUE(runUntil([&] { return timerFired; }));
    EXPECT_GE(runs, 1);
}

TEST_F(QtMainExecutorTest, JobsLeftWhenItIsDestroyedAreDroppedUnrun)
{
    bool ran = false;
    {
        QtMainExecutor other;
        other.post([&] { ran = true; });
        other.postDelayed(1ms, [&] { ran = true; });
    }
    // 20 ms gives both jobs time to run had they survived the executor.
    QEventLoop loop;
    QTimer::singleShot(20ms, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_FALSE(ran);
}

// After the event loop: a task cancelled then still takes its last step, and what is due later
// waits.
TEST_F(QtMainExecutorTest, RunUntilIdleOutsideTheEventLoopLetsACancelledTaskEndAndLeavesLaterJobs)
{
    bool started = false;
    // The task runs until it sets started, then waits on its one-hour sleep.
    const auto sleeper = async::spawn(executor, sleepLong(started));
    ASSERT_TRUE(runUntil([&] { return started; }));
    bool laterRan = false;
    executor.postDelayed(1h, [&] { laterRan = true; });

    sleeper.cancel();
    EXPECT_FALSE(sleeper.isDone());
    // runUntilIdle returns the number of jobs run; the cancelled task needs at least one to
    // finish, while the one-hour job is not due and stays queued, so the second call runs nothing.
    EXPECT_GE(executor.runUntilIdle(), 1U);
    EXPECT_TRUE(sleeper.isDone());
    EXPECT_FALSE(laterRan);
    EXPECT_EQ(executor.runUntilIdle(), 0U);
}

} // namespace
} // namespace orvane::platform
