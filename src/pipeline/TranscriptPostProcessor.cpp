/*
 * Runs the stored text function through a coroutine that owns its own copy, and rejects an empty
 * function at construction.
 */
#include "pipeline/TranscriptPostProcessor.h"

#include <stdexcept>

namespace orvane::pipeline {

namespace {

// The function is taken by value, so the coroutine frame keeps it and its captures alive until the
// returned task ends.
async::Task<TranscriptPostProcessingResult> process(TranscriptPostProcessor::ProcessText function, std::string text)
{
    co_return co_await function(std::move(text));
}

} // namespace

TranscriptPostProcessor::TranscriptPostProcessor(ProcessText processText) : processText_(std::move(processText))
{
    if (!processText_) throw std::invalid_argument("TranscriptPostProcessor: no processText function");
}

async::Task<TranscriptPostProcessingResult> TranscriptPostProcessor::processText(std::string text) const
{
    return process(processText_, std::move(text));
}

} // namespace orvane::pipeline
