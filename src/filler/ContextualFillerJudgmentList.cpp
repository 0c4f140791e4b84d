/*
 * Builds the JSON Schema the language model generates its filler verdicts against, and parses the
 * model's answer back, accepting only text that fits that schema exactly. ordered_json keeps the
 * schema keys in insertion order, so the dumped schema text is identical on every call.
 */
#include "filler/ContextualFillerJudgmentList.h"

#include <nlohmann/json.hpp>

#include <limits>

namespace orvane::filler {

namespace {

using Json = nlohmann::ordered_json;

Json property(const char* type, const char* description)
{
    return Json{{"type", type}, {"description", description}};
}

// An object of exactly `keys`, in any order.
bool hasExactlyKeys(const nlohmann::json& object, std::initializer_list<const char*> keys)
{
    // A key count equal to the list's length, with every listed key present, rules out extra keys;
    // a non-object, including the discarded value of a failed parse, fails at once.
    if (!object.is_object() || object.size() != keys.size()) return false;
    for (const char* key : keys) {
        if (!object.contains(key)) return false;
    }
    return true;
}

std::optional<std::int64_t> integerValue(const nlohmann::json& value)
{
    // nlohmann counts unsigned numbers as integers too, so they are excluded here and
    // range-checked below; fractions, strings and booleans give nullopt.
    if (value.is_number_integer() && !value.is_number_unsigned()) return value.get<std::int64_t>();
    if (value.is_number_unsigned()) {
        const auto unsignedValue = value.get<std::uint64_t>();
        // An unsigned value above the largest int64, such as 9223372036854775808, has no signed
        // 64-bit form and is rejected.
        if (unsignedValue <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return static_cast<std::int64_t>(unsignedValue);
    }
    return std::nullopt;
}

} // namespace

platform::LanguageModelGenerationSchema ContextualFillerJudgmentList::generationSchema()
{
    const Json judgment{
        {"type", "object"},
        {"title", "ContextualFillerJudgment"},
        {"description", "Whether one exact occurrence is a meaningless spoken filler."},
        {"properties",
         {{"id", property("integer", "The candidate id copied unchanged from the prompt.")},
          {"isFiller",
           property("boolean",
                    "True only when this exact occurrence is a hesitation filler with no meaning in the sentence.")}}},
        {"required", {"id", "isFiller"}},
        {"additionalProperties", false},
    };
    const Json list{
        {"type", "object"},
        {"title", "ContextualFillerJudgmentList"},
        {"description", "Judgments for marked Japanese filler-word candidates."},
        {"properties",
         {{"judgments",
           {{"type", "array"},
            {"description", "One judgment for every candidate id in the prompt."},
            {"items", judgment}}}}},
        {"required", {"judgments"}},
        {"additionalProperties", false},
    };
    return {"ContextualFillerJudgmentList", list.dump()};
}

std::optional<ContextualFillerJudgmentList> ContextualFillerJudgmentList::decode(std::string_view json)
{
    // Parsing without exceptions: malformed or truncated text yields a discarded value, which the
    // key check below rejects.
    const auto root = nlohmann::json::parse(json, nullptr, false);
    if (!hasExactlyKeys(root, {"judgments"}) || !root["judgments"].is_array()) return std::nullopt;
    ContextualFillerJudgmentList list;
    for (const auto& item : root["judgments"]) {
        if (!hasExactlyKeys(item, {"id", "isFiller"}) || !item["isFiller"].is_boolean()) return std::nullopt;
        const auto id = integerValue(item["id"]);
        if (!id) return std::nullopt;
        // Verdicts are kept in the model's order, with repeated or unknown ids as received; an
        // empty "judgments" array gives an empty list, not nullopt.
        list.judgments.push_back({*id, item["isFiller"].get<bool>()});
    }
    return list;
}

} // namespace orvane::filler
