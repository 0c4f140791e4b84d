#pragma once

#include "pipeline/TranscriptPostProcessor.h"
#include "support/EventLog.h"
#include "support/Gate.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orvane::testing {

// A post-processor that records every text it is given and answers with `transform` (by
// default the text unchanged, no whitespace removed). With a gate it holds every answer until
// the gate opens, ignoring cancellation as the real one, which never fails, does.
class RecordingPostProcessor : public std::enable_shared_from_this<RecordingPostProcessor> {
public:
    std::function<pipeline::TranscriptPostProcessingResult(const std::string&)> transform;
    std::optional<Gate> gate;
    std::shared_ptr<EventLog> log;

    // Keeps the recorder alive as long as the post-processor (and its tasks) are.
    [[nodiscard]] pipeline::TranscriptPostProcessor processor()
    {
        return pipeline::TranscriptPostProcessor(
            [self = shared_from_this()](std::string text) -> async::Task<pipeline::TranscriptPostProcessingResult> {
                self->inputs_.push_back(text);
                if (self->log) self->log->add("postProcess: " + text);
                if (self->gate) co_await self->gate->waitIgnoringCancellation();
                if (self->transform) co_return self->transform(text);
                co_return pipeline::TranscriptPostProcessingResult{text, false, false};
            });
    }

    [[nodiscard]] const std::vector<std::string>& inputs() const noexcept { return inputs_; }

private:
    std::vector<std::string> inputs_;
};

} // namespace orvane::testing
