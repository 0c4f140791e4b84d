/*
 * Turns a filler remover into a transcript post-processor. Each call of the returned processor
 * starts a coroutine that runs the removal on the background executor and awaits it. It then
 * repackages the text and the two whitespace flags as the pipeline's result type.
 */
#include "app/FillerPostProcessor.h"

#include "async/RunOn.h"

namespace orvane::app {

namespace {

async::Task<pipeline::TranscriptPostProcessingResult> removeFillers(std::shared_ptr<filler::FillerRemover> remover,
                                                                    async::Executor* background, std::string text)
{
    auto removal = async::runOn(*background, remover->removeFillers(std::move(text)));
    const filler::FillerRemovalResult result = co_await std::move(removal);
    co_return pipeline::TranscriptPostProcessingResult{result.text, result.leadingWhitespaceWasRemoved,
                                                       result.trailingWhitespaceWasRemoved};
}

} // namespace

pipeline::TranscriptPostProcessor fillerPostProcessor(std::shared_ptr<filler::FillerRemover> remover,
                                                      async::Executor& background)
{
    // The executor is captured as a pointer so that the lambda stays copyable; every call shares
    // the same remover.
    return pipeline::TranscriptPostProcessor([remover = std::move(remover), background = &background](std::string text) {
        return removeFillers(remover, background, std::move(text));
    });
}

} // namespace orvane::app
