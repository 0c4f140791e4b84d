/*
 * Decodes the JSON results format with nlohmann::json and checks it field by field. Each fault
 * throws std::invalid_argument through invalid, with a message naming the first fault found. load
 * reads the whole file into a string and passes it to decode.
 */
#include "platform/recorded/RecordedSpeechResults.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <fstream>
#include <iterator>

namespace orvane::platform {

namespace {

[[noreturn]] void invalid(const std::string& what)
{
    throw std::invalid_argument("not recorded speech results: " + what);
}

RecordedSpeechResult decodeResult(const nlohmann::json& item, std::size_t index)
{
    // index is the result's position counting from 0, so messages read like "result 2 is not an
    // object".
    const std::string where = "result " + std::to_string(index) + " ";
    if (!item.is_object()) invalid(where + "is not an object");
    const auto at = item.find("at");
    const auto text = item.find("text");
    const auto isFinal = item.find("isFinal");
    // Integers pass is_number too and are read as doubles; negative and non-finite times are
    // rejected.
    if (at == item.end() || !at->is_number() || !std::isfinite(at->get<double>()) || at->get<double>() < 0)
        invalid(where + "needs \"at\", seconds of at least 0");
    if (text == item.end() || !text->is_string()) invalid(where + "needs a \"text\"");
    if (isFinal == item.end() || !isFinal->is_boolean()) invalid(where + "needs \"isFinal\", true or false");
    return {at->get<double>(), text->get<std::string>(), isFinal->get<bool>()};
}

} // namespace

RecordedSpeechResults RecordedSpeechResults::decode(std::string_view json)
{
    // The parser also rejects text that is not UTF-8.
    const auto root = nlohmann::json::parse(json, nullptr, false);
    if (root.is_discarded() || !root.is_object()) invalid("not a JSON object");
    const auto locale = root.find("locale");
    if (locale == root.end() || !locale->is_string() || locale->get<std::string>().empty())
        invalid("needs a \"locale\" such as \"ja-JP\"");
    const auto results = root.find("results");
    if (results == root.end() || !results->is_array()) invalid("needs a \"results\" array");

    RecordedSpeechResults decoded{locale->get<std::string>(), {}};
    for (const auto& item : *results) {
        // decoded.results.size() is this item's position, because each earlier item was either
        // pushed or threw.
        auto result = decodeResult(item, decoded.results.size());
        // Equal times are allowed: 0.8 followed by 0.8 passes, while 0.8 followed by 0.5 fails as
        // "result 1 comes before the one above it".
        if (!decoded.results.empty() && result.at < decoded.results.back().at)
            invalid("result " + std::to_string(decoded.results.size()) + " comes before the one above it");
        decoded.results.push_back(std::move(result));
    }
    return decoded;
}

RecordedSpeechResults RecordedSpeechResults::load(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in.is_open()) throw std::runtime_error("cannot open " + file.string());
    std::string contents;
    try {
        contents.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } catch (const std::ios_base::failure& e) {
        // libstdc++ reports a read error (a folder, an I/O error) by throwing from the buffer.
        throw std::runtime_error("cannot read " + file.string() + ": " + e.what());
    }
    // A read error that sets badbit instead of throwing is caught here; eof and fail are expected
    // once the end of the file is reached.
    if (in.bad()) throw std::runtime_error("cannot read " + file.string());
    return decode(contents);
}

} // namespace orvane::platform
