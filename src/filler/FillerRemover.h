#pragma once

#include "async/Task.h"
#include "filler/FillerRemovalResult.h"

#include <string>

namespace orvane::filler {

// The filler-removal step of the dictation pipeline.
class FillerRemover {
public:
    virtual ~FillerRemover() = default;

    // `text` without its fillers, and whether that took white space away at either end. Never
    // fails: whatever goes wrong leaves the words it concerns in the text.
    virtual async::Task<FillerRemovalResult> removeFillers(std::string text) = 0;

protected:
    FillerRemover() = default;
    FillerRemover(const FillerRemover&) = default;
    FillerRemover& operator=(const FillerRemover&) = default;
};

} // namespace orvane::filler
