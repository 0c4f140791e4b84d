#pragma once

#include "async/Executor.h"
#include "filler/ContextualFillerJudging.h"
#include "filler/FillerRemovalConfigurationProviding.h"
#include "filler/FillerRemover.h"
#include "platform/WordTokenizer.h"

#include <chrono>
#include <memory>

namespace orvane::filler {

// Removes the `always` fillers by the text rules alone, then asks the contextual judge about
// the `contextual` ones and removes those it confirms within `judgmentTimeout`. Whatever goes
// wrong on the judging side (no model, an error, a doubtful answer, no answer in time) keeps
// every contextual word, so dictation stays quick on machines without a model. A word tokenizer
// that fails keeps every word it was asked about: the whole text when it fails at once, the
// contextual words when it fails on the text without the `always` fillers.
//
// The configuration is read afresh for every text. A contextual word repeated back to back
// («まあまあ») is never removed and never asked about; one inside an `always` filler («あの» in
// «あのー») is gone before the judge is asked.
//
// removeFillers runs on the awaiting task's executor (the pipeline's background executor); the
// judge's own task and its time limit run there too. The collaborators may be used from that
// executor's threads and are shared with the judge's task, which may outlive the call.
class HybridFillerRemover final : public FillerRemover {
public:
    static constexpr std::chrono::seconds defaultJudgmentTimeout{1};

    HybridFillerRemover(std::shared_ptr<const FillerRemovalConfigurationProviding> configurationProvider,
                        std::shared_ptr<ContextualFillerJudging> contextualJudge,
                        std::shared_ptr<const platform::WordTokenizer> tokenizer,
                        async::Duration judgmentTimeout = defaultJudgmentTimeout);

    // A text that is not valid UTF-8 comes back unchanged.
    async::Task<FillerRemovalResult> removeFillers(std::string text) override;

private:
    static async::Task<FillerRemovalResult> remove(std::shared_ptr<const FillerRemovalConfigurationProviding> provider,
                                                   std::shared_ptr<ContextualFillerJudging> judge,
                                                   std::shared_ptr<const platform::WordTokenizer> tokenizer,
                                                   async::Duration judgmentTimeout, std::string text);

    std::shared_ptr<const FillerRemovalConfigurationProviding> configurationProvider_;
    std::shared_ptr<ContextualFillerJudging> contextualJudge_;
    std::shared_ptr<const platform::WordTokenizer> tokenizer_;
    async::Duration judgmentTimeout_;
};

} // namespace orvane::filler
