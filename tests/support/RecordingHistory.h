#pragma once

#include "pipeline/InputHistoryRecording.h"
#include "support/EventLog.h"

#include <memory>
#include <string>
#include <vector>

namespace orvane::testing {

// An input history that records every call, empty texts included, so tests see what the caller
// handed over.
class RecordingHistory final : public pipeline::InputHistoryRecording {
public:
    std::shared_ptr<EventLog> log;

    void record(const std::string& text) override
    {
        records_.push_back(text);
        if (log) log->add("history: " + text);
    }

    [[nodiscard]] const std::vector<std::string>& records() const noexcept { return records_; }

private:
    std::vector<std::string> records_;
};

} // namespace orvane::testing
