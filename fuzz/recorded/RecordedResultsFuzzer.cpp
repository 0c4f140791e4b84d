// Feeds arbitrary bytes to the reader of a recorded results file. It gives results or throws
// std::invalid_argument, nothing else; results have a locale and finite times of at least 0 that
// never go back, and written back in the file's form they read back as themselves.
#include "FuzzInvariant.h"
#include "platform/recorded/RecordedSpeechResults.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string_view>

using orvane::platform::RecordedSpeechResults;

namespace {

using orvane::fuzz::check;

std::optional<RecordedSpeechResults> decode(std::string_view json)
{
    try {
        return RecordedSpeechResults::decode(json);
    } catch (const std::invalid_argument&) {
        return std::nullopt;
    }
}

std::string written(const RecordedSpeechResults& recorded)
{
    nlohmann::json results = nlohmann::json::array();
    for (const auto& result : recorded.results)
        results.push_back({{"at", result.at}, {"text", result.text}, {"isFinal", result.isFinal}});
    return nlohmann::json{{"locale", recorded.locale}, {"results", results}}.dump();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto recorded = decode(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!recorded) return 0;
    check(!recorded->locale.empty(), "results without a locale");
    for (std::size_t i = 0; i < recorded->results.size(); ++i) {
        const double at = recorded->results[i].at;
        check(std::isfinite(at) && at >= 0, "a result at a time that is not finite or before the start");
        check(i == 0 || recorded->results[i - 1].at <= at, "results whose times go back");
    }
    const auto again = decode(written(*recorded));
    check(again && again->locale == recorded->locale && again->results == recorded->results,
          "results written back read as others");
    return 0;
}
