/*
 * Checks that a task returned by processText still completes with the expected text after both the
 * post-processor and the test's own pointer to the captured suffix are released. It also checks
 * that building a post-processor with a null function throws std::invalid_argument.
 */
#include "async/ManualExecutor.h"
#include "async/Spawn.h"
#include "pipeline/TranscriptPostProcessor.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>

namespace orvane::pipeline {
namespace {

TEST(TranscriptPostProcessor, ItsTaskOutlivesThePostProcessor)
{
    async::ManualExecutor executor;
    auto suffix = std::make_shared<std::string>("。");
    std::optional<TranscriptPostProcessor> postProcessor(
        std::in_place, [suffix](std::string text) -> async::Task<TranscriptPostProcessingResult> {
            co_return TranscriptPostProcessingResult{text + *suffix, false, true};
        });
    auto task = postProcessor->processText("文");
    // Both resets happen before the task is spawned, so the expected result shows the task kept
    // the function and its suffix alive on its own.
    postProcessor.reset();
    suffix.reset();

    const auto handle = async::spawn(executor, std::move(task));
    executor.runUntilIdle();
    EXPECT_EQ(handle.get(), (TranscriptPostProcessingResult{"文。", false, true}));
}

TEST(TranscriptPostProcessor, NeedsAFunction)
{
    EXPECT_THROW(TranscriptPostProcessor(nullptr), std::invalid_argument);
}

} // namespace
} // namespace orvane::pipeline
