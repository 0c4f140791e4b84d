#pragma once

#include <string>

namespace orvane::pipeline {

// What the dictation pipeline needs of the input history: every finished transcript is recorded.
// Called on the main thread; an empty text is ignored; never fails.
class InputHistoryRecording {
public:
    virtual ~InputHistoryRecording() = default;
    virtual void record(const std::string& text) = 0;

protected:
    InputHistoryRecording() = default;
    InputHistoryRecording(const InputHistoryRecording&) = default;
    InputHistoryRecording& operator=(const InputHistoryRecording&) = default;
};

} // namespace orvane::pipeline
