// Cost of the runtime's basic operations on the command line's main executor.
#include "async/BlockOn.h"
#include "async/RunLoop.h"
#include "async/Spawn.h"

#include <benchmark/benchmark.h>

using namespace orvane::async;

namespace {

// Each round posts 100,000 jobs that bump a local counter, then one job that calls stop, which is
// what lets run() return for that round.
void PostAndRun100kJobs(benchmark::State& state)
{
    RunLoop loop;
    for (auto _ : state) {
        int ran = 0;
        for (int i = 0; i < 100'000; ++i) loop.post([&ran] { ++ran; });
        loop.post([&loop] { loop.stop(); });
        loop.run();
        benchmark::DoNotOptimize(ran);
    }
    // Counts 100,000 items per round, so 5 rounds report 500,000 items and the rate is jobs per
    // second.
    state.SetItemsProcessed(state.iterations() * 100'000);
}
BENCHMARK(PostAndRun100kJobs)->Unit(benchmark::kMillisecond);

Task<int> value(int v)
{
    co_return v;
}

// Each round spawns value(i) on the loop and awaits its result before spawning the next, so the
// rounds never overlap.
Task<void> spawnAndAwait(RunLoop& loop, int rounds)
{
    for (int i = 0; i < rounds; ++i) {
        auto handle = spawn(loop, value(i));
        benchmark::DoNotOptimize(co_await handle.result());
    }
}

void SpawnAwaitRoundTrip(benchmark::State& state)
{
    RunLoop loop;
    for (auto _ : state) blockOn(loop, spawnAndAwait(loop, 1000));
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(SpawnAwaitRoundTrip)->Unit(benchmark::kMicrosecond);

// Awaits value(1) directly, without spawning, count times; with 100,000 the sum returned is
// 100,000.
Task<long> awaitImmediates(int count)
{
    long sum = 0;
    for (int i = 0; i < count; ++i) sum += co_await value(1);
    co_return sum;
}

void AwaitCompletedTask(benchmark::State& state)
{
    RunLoop loop;
    for (auto _ : state) benchmark::DoNotOptimize(blockOn(loop, awaitImmediates(100'000)));
    state.SetItemsProcessed(state.iterations() * 100'000);
}
BENCHMARK(AwaitCompletedTask)->Unit(benchmark::kMillisecond);

} // namespace
