#pragma once

#include "platform/StringTables.h"

#include <filesystem>
#include <map>
#include <string>

namespace orvane::platform {

// String tables read from a folder of JSON files, one per language, named after its ISO 639
// code ("en.json", "ja.json"): each a flat object of key -> text. Both tables are read once, at
// construction. A table that is missing, is not valid JSON or not an object is empty, and a
// member whose value is not text is left out, so a broken translation falls back to English
// (and a broken English table to the keys) instead of stopping the program.
class JsonStringTables final : public StringTables {
public:
    // `language` is a lower-case code such as "ja"; anything else (empty, or not two or three
    // letters a-z) means English.
    JsonStringTables(const std::filesystem::path& folder, std::string_view language);

    [[nodiscard]] std::string text(std::string_view key) const override;

    // The language whose table is looked up first.
    [[nodiscard]] const std::string& language() const noexcept { return language_; }

private:
    using Table = std::map<std::string, std::string, std::less<>>;

    static Table readTable(const std::filesystem::path& file);

    std::string language_;
    Table localized_;
    Table english_;
};

} // namespace orvane::platform
