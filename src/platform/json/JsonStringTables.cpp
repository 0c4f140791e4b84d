/*
 * Looks up display text in two key-to-text tables read from JSON at construction: the chosen
 * language's first, then English's, then the key itself.
 */
#include "platform/json/JsonStringTables.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>

namespace orvane::platform {

namespace {

constexpr std::string_view english = "en";

// The language code becomes part of a file name: only plain codes are taken.
bool isLanguageCode(std::string_view code)
{
    // "ja" and "eng" pass; "EN", "pt-BR" or "../x" mean English.
    return (code.size() == 2 || code.size() == 3)
        && std::all_of(code.begin(), code.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

} // namespace

JsonStringTables::JsonStringTables(const std::filesystem::path& folder, std::string_view language)
    : language_(isLanguageCode(language) ? language : english)
    , english_(readTable(folder / "en.json"))
{
    // English is not read twice: localized_ stays empty, so lookups fall straight through to
    // english_.
    if (language_ != english) localized_ = readTable(folder / (language_ + ".json"));
}

std::string JsonStringTables::text(std::string_view key) const
{
    if (const auto found = localized_.find(key); found != localized_.end()) return found->second;
    if (const auto found = english_.find(key); found != english_.end()) return found->second;
    return std::string(key);
}

JsonStringTables::Table JsonStringTables::readTable(const std::filesystem::path& file)
{
    std::ifstream stream(file, std::ios::binary);
    if (!stream) return {};
    // With exceptions off, a parse error gives a discarded value, which is no object, so the table
    // comes out empty.
    const auto json = nlohmann::json::parse(stream, nullptr, /*allow_exceptions=*/false);
    if (!json.is_object()) return {};
    Table table;
    for (const auto& [key, value] : json.items()) {
        if (value.is_string()) table.emplace(key, value.get<std::string>());
    }
    return table;
}

} // namespace orvane::platform
