#include "pipeline/InputTiming.h"

#include "platform/UserDefaults.h"

#include <string>

namespace orvane::pipeline {

std::string_view rawValue(InputTiming timing) noexcept
{
    switch (timing) {
    case InputTiming::batch:
        return "batch";
    case InputTiming::streaming:
        return "streaming";
    }
    return {};
}

std::optional<InputTiming> inputTimingFromRawValue(std::string_view raw) noexcept
{
    for (const InputTiming timing : allInputTimings)
        if (rawValue(timing) == raw) return timing;
    return std::nullopt;
}

InputTiming loadInputTiming(const platform::UserDefaults& defaults)
{
    // Read the value as it is stored: the typed string reading would turn numbers and booleans
    // into text, and only a stored string counts.
    const auto stored = defaults.object(inputTimingDefaultsKey);
    const std::string* text = stored ? stored->get<std::string>() : nullptr;
    if (text && *text == rawValue(InputTiming::streaming)) return InputTiming::streaming;
    return InputTiming::batch;
}

void storeInputTiming(platform::UserDefaults& defaults, InputTiming timing)
{
    defaults.set(inputTimingDefaultsKey, rawValue(timing));
}

} // namespace orvane::pipeline
