/*
 * Converts the input history between its entries and the JSON text of the history file, rejecting
 * the whole file when any element is bad.
 */
#include "history/InputHistoryCodec.h"

#include <nlohmann/json.hpp>

#include <cmath>

namespace orvane::history {

namespace {

constexpr const char* createdAtKey = "createdAt";
constexpr const char* idKey = "id";
constexpr const char* textKey = "text";

std::optional<InputHistoryEntry> decodeEntry(const nlohmann::json& value)
{
    if (!value.is_object()) return std::nullopt;
    const auto createdAt = value.find(createdAtKey);
    const auto id = value.find(idKey);
    const auto text = value.find(textKey);
    if (createdAt == value.end() || !createdAt->is_number()) return std::nullopt;
    if (id == value.end() || !id->is_string()) return std::nullopt;
    if (text == value.end() || !text->is_string()) return std::nullopt;

    // Integer and floating-point JSON numbers are both read as seconds.
    const auto seconds = createdAt->get<double>();
    if (!std::isfinite(seconds)) return std::nullopt;
    auto uuid = base::Uuid::parse(id->get_ref<const std::string&>());
    if (!uuid) return std::nullopt;
    return InputHistoryEntry{*uuid, text->get<std::string>(), SecondsSinceReferenceDate(seconds)};
}

} // namespace

std::optional<std::vector<InputHistoryEntry>> decodeInputHistory(std::string_view json)
{
    // With exceptions turned off, malformed input yields a discarded value, which then fails the
    // array test below.
    const auto document = nlohmann::json::parse(json, nullptr, /*allow_exceptions=*/false);
    if (!document.is_array()) return std::nullopt;
    std::vector<InputHistoryEntry> entries;
    entries.reserve(document.size());
    for (const auto& element : document) {
        auto entry = decodeEntry(element);
        // One bad element rejects the entire file rather than dropping only that entry.
        if (!entry) return std::nullopt;
        entries.push_back(std::move(*entry));
    }
    return entries;
}

std::string encodeInputHistory(const std::vector<InputHistoryEntry>& entries)
{
    // nlohmann::json keeps object members in a std::map, so they come out sorted.
    auto document = nlohmann::json::array();
    for (const auto& entry : entries) {
        document.push_back({
            {createdAtKey, entry.createdAt.count()},
            {idKey, entry.id.uuidString()},
            {textKey, entry.text},
        });
    }
    return document.dump(2, ' ', /*ensure_ascii=*/false, nlohmann::json::error_handler_t::replace);
}

} // namespace orvane::history
