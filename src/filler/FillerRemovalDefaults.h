#pragma once

#include "filler/FillerEntry.h"

#include <vector>

namespace orvane::filler {

// The built-in filler list, used until the user stores a list of their own and restored by
// "reset": ten words removed always (えー, えーと, えーっと, えっと, あー, あのー, そのー,
// うーん, うー, んー) and five judged in context (まあ, その, あの, なんか, ちょっと), each with
// a fixed identifier.
class FillerRemovalDefaults {
public:
    FillerRemovalDefaults() = delete;

    // Built on first use and shared; safe to call from any thread.
    [[nodiscard]] static const std::vector<FillerEntry>& entries();
};

} // namespace orvane::filler
