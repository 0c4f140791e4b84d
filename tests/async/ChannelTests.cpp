/*
 * Checks AsyncChannel using drain, a coroutine that keeps receiving until receive yields an empty
 * optional and then returns what it collected. The tests cover delivery order, buffering before a
 * receiver exists, ending after close, cancelling a pending receive, and items sent from several
 * threads.
 */
#include "async/AsyncChannel.h"
#include "async/ManualExecutor.h"
#include "async/Spawn.h"

#include <gtest/gtest.h>

#include <map>
#include <thread>

using namespace orvane::async;

namespace {

// The channel is passed by value while the tests keep sending on their own object, so the copies
// must share one queue.
Task<std::vector<int>> drain(AsyncChannel<int> channel)
{
    std::vector<int> items;
    while (auto item = co_await channel.receive()) items.push_back(*item);
    co_return items;
}

} // namespace

TEST(AsyncChannel, DeliversInOrderThenEndsAfterCloseAndDrain)
{
    ManualExecutor executor;
    AsyncChannel<int> channel;
    // Sent before drain exists, so the item must be buffered until drain receives it.
    channel.send(1);
    auto handle = spawn(executor, drain(channel));
    executor.runUntilIdle();
    channel.send(2);
    channel.send(3);
    // After close, the receiver still gets 2 and 3, then the empty optional that ends the loop.
    channel.close();
    channel.send(4); // after close: nothing
    executor.runUntilIdle();
    ASSERT_TRUE(handle.isDone());
    EXPECT_EQ(handle.get(), (std::vector<int>{1, 2, 3}));
}

TEST(AsyncChannel, AReceiveInACancelledTaskEndsWithTheCancellationError)
{
    ManualExecutor executor;
    AsyncChannel<int> channel;
    auto handle = spawn(executor, drain(channel));
    executor.runUntilIdle();
    // Cancels while drain is suspended in receive with nothing queued.
    handle.cancel();
    executor.runUntilIdle();
    ASSERT_TRUE(handle.isDone());
    EXPECT_THROW(handle.get(), std::system_error);
}

TEST(AsyncChannel, ItemsFromFourThreadsArriveExactlyOnceInPerThreadOrder)
{
    ManualExecutor executor;
    AsyncChannel<int> channel;
    constexpr int threads = 4;
    constexpr int perThread = 20'000;
    auto handle = spawn(executor, drain(channel));
    {
        std::vector<std::jthread> senders;
        for (int t = 0; t < threads; ++t)
            senders.emplace_back([&channel, t] {
                for (int i = 0; i < perThread; ++i) channel.send(t * perThread + i);
            });
        // Receive while the threads are still sending.
        executor.runUntilIdle();
    }
    channel.close();
    // runUntil waits for work posted from the sender threads instead of stopping once the executor
    // is idle.
    ASSERT_TRUE(executor.runUntil([&] { return handle.isDone(); }));

    const auto items = handle.get();
    ASSERT_EQ(items.size(), static_cast<std::size_t>(threads * perThread));
    std::map<int, int> nextPerThread;
    for (int item : items) {
        // Each item encodes its sender as t * perThread + i; for example 20005 is thread 1,
        // position 5.
        const int thread = item / perThread;
        EXPECT_EQ(item % perThread, nextPerThread[thread]++) << "thread " << thread;
    }
}
