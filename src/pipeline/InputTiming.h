#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace orvane::platform {
class UserDefaults;
}

namespace orvane::pipeline {

// When dictated text reaches the target application.
enum class InputTiming {
    batch,     // "batch": transcribed, post-processed and pasted after the shortcut is released
    streaming, // "streaming": finalized pieces are typed while the user speaks
};

// Every case, in the order the settings show them.
inline constexpr std::array<InputTiming, 2> allInputTimings{InputTiming::batch, InputTiming::streaming};

// The user-defaults key of the stored timing; its value is the raw value as a string.
inline constexpr std::string_view inputTimingDefaultsKey = "settings.inputTiming";

[[nodiscard]] std::string_view rawValue(InputTiming timing) noexcept;
// The timing whose raw value is exactly `raw`, else nothing.
[[nodiscard]] std::optional<InputTiming> inputTimingFromRawValue(std::string_view raw) noexcept;

// The stored timing: `streaming` only for the exact string "streaming"; a missing key, a value
// that is not a string, "batch" and every other string give `batch`.
[[nodiscard]] InputTiming loadInputTiming(const platform::UserDefaults& defaults);
void storeInputTiming(platform::UserDefaults& defaults, InputTiming timing);

} // namespace orvane::pipeline
