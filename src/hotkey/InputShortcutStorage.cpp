#include "hotkey/InputShortcutStorage.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>

namespace orvane::hotkey {

namespace {

// An unsigned integer member no greater than `maximum`. Whole numbers written with a fraction or
// an exponent ("49.0", "1e3") are numbers like any other to a JSON writer, so they count too.
std::optional<std::uint64_t> unsignedMember(const nlohmann::json& object, const char* name, std::uint64_t maximum)
{
    const auto found = object.find(name);
    if (found == object.end()) return std::nullopt;
    if (found->is_number_unsigned()) {
        const auto value = found->get<std::uint64_t>();
        if (value <= maximum) return value;
    } else if (found->is_number_integer()) {
        // A signed integer is only ever negative, or "-0".
        if (found->get<std::int64_t>() == 0) return 0;
    } else if (found->is_number_float()) {
        const double value = found->get<double>();
        // 2^64 is exact as a double; below it every whole double converts exactly.
        if (value >= 0 && value < 18446744073709551616.0 && std::trunc(value) == value) {
            const auto whole = static_cast<std::uint64_t>(value);
            if (whole <= maximum) return whole;
        }
    }
    return std::nullopt;
}

} // namespace

std::string shortcutJson(const InputShortcut& shortcut)
{
    nlohmann::ordered_json json;
    json["keyCode"] = shortcut.keyCode;
    json["modifiersRawValue"] = shortcut.modifiersRawValue;
    json["isModifierOnly"] = shortcut.isModifierOnly;
    return json.dump();
}

std::optional<InputShortcut> shortcutFromJson(std::string_view text)
{
    const auto json = nlohmann::json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
    if (!json.is_object()) return std::nullopt;
    const auto keyCode = unsignedMember(json, "keyCode", std::numeric_limits<std::uint16_t>::max());
    const auto modifiers = unsignedMember(json, "modifiersRawValue", std::numeric_limits<std::uint64_t>::max());
    const auto isModifierOnly = json.find("isModifierOnly");
    if (!keyCode || !modifiers || isModifierOnly == json.end() || !isModifierOnly->is_boolean()) return std::nullopt;
    return InputShortcut{static_cast<std::uint16_t>(*keyCode), *modifiers, isModifierOnly->get<bool>()};
}

InputShortcut loadStoredShortcut(const platform::UserDefaults& defaults)
{
    const auto data = defaults.data(inputShortcutDefaultsKey);
    if (!data) return InputShortcut::defaultShortcut;
    const std::string_view text(reinterpret_cast<const char*>(data->data()), data->size());
    return shortcutFromJson(text).value_or(InputShortcut::defaultShortcut);
}

void storeShortcut(platform::UserDefaults& defaults, const InputShortcut& shortcut)
{
    const std::string json = shortcutJson(shortcut);
    defaults.set(inputShortcutDefaultsKey, base::PropertyValue::Data(json.begin(), json.end()));
}

} // namespace orvane::hotkey
