#pragma once

#include "async/Executor.h"
#include "filler/FillerRemover.h"
#include "pipeline/TranscriptPostProcessor.h"

#include <memory>

namespace orvane::app {

// The dictation's post-processing: the filler remover's result, unchanged, computed on
// `background` while the caller waits. `background` must outlive every processing it starts.
pipeline::TranscriptPostProcessor fillerPostProcessor(std::shared_ptr<filler::FillerRemover> remover,
                                                      async::Executor& background);

} // namespace orvane::app
