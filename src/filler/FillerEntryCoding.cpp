/*
 * Converts filler lists to and from their stored JSON text. Encoding writes one object per entry
 * in list order; decoding accepts only an array in which every object yields a complete entry, so
 * the result is the whole list or nothing.
 */
#include "filler/FillerEntryCoding.h"

#include <nlohmann/json.hpp>

namespace orvane::filler {

namespace {

std::optional<FillerEntry> decodeEntry(const nlohmann::json& object)
{
    if (!object.is_object()) return std::nullopt;
    const auto id = object.find("id");
    const auto text = object.find("text");
    const auto mode = object.find("mode");
    // find is used so that a missing key gives nullopt without an exception; keys other than these
    // three are never looked at.
    if (id == object.end() || text == object.end() || mode == object.end()) return std::nullopt;
    if (!id->is_string() || !text->is_string() || !mode->is_string()) return std::nullopt;

    const auto uuid = base::Uuid::parse(id->get_ref<const std::string&>());
    const auto removalMode = fillerRemovalModeFromRawValue(mode->get_ref<const std::string&>());
    if (!uuid || !removalMode) return std::nullopt;
    return FillerEntry{*uuid, text->get<std::string>(), *removalMode};
}

} // namespace

std::optional<std::string> encodeFillerEntries(std::span<const FillerEntry> entries)
{
    // ordered_json keeps the keys in the order they are inserted.
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const FillerEntry& entry : entries) {
        // nlohmann turns a braced list of key-value pairs into a JSON object.
        list.push_back({{"id", entry.id.uuidString()}, {"text", entry.text}, {"mode", rawValue(entry.mode)}});
    }
    try {
        return list.dump();
    } catch (const nlohmann::json::type_error&) {
        // dump() refuses strings that are not valid UTF-8.
        return std::nullopt;
    }
}

std::optional<std::vector<FillerEntry>> decodeFillerEntries(std::string_view json)
{
    const nlohmann::json list = nlohmann::json::parse(json, nullptr, /*allow_exceptions=*/false);
    // A failed parse gives a discarded value, which fails this check; "[]" passes and gives an
    // empty list rather than nullopt.
    if (!list.is_array()) return std::nullopt;
    std::vector<FillerEntry> entries;
    entries.reserve(list.size());
    for (const nlohmann::json& object : list) {
        auto entry = decodeEntry(object);
        if (!entry) return std::nullopt;
        entries.push_back(std::move(*entry));
    }
    return entries;
}

} // namespace orvane::filler
