/*
 * Supplies the paste-key rules: a fixed built-in table, and a loader that reads the user's records
 * from the defaults, keeps the valid ones in their stored order and appends the built-in rules
 * after them.
 */
#include "insertion/PasteKeyRules.h"

#include <string>

namespace orvane::insertion {

namespace {

constexpr const char* pasteKeysKey = "insertion.pasteKeys";

} // namespace

const std::vector<platform::PasteKeyRule>& builtInPasteKeyRules()
{
    using platform::PasteKey;
    // Built once on first call and returned by reference for the rest of the program.
    static const std::vector<platform::PasteKeyRule> rules{
        {"gnome-terminal-server", PasteKey::controlShiftV},
        {"konsole", PasteKey::controlShiftV},
        {"xfce4-terminal", PasteKey::controlShiftV},
        {"tilix", PasteKey::controlShiftV},
        {"terminator", PasteKey::controlShiftV},
        {"lxterminal", PasteKey::controlShiftV},
        {"mate-terminal", PasteKey::controlShiftV},
        {"alacritty", PasteKey::controlShiftV},
        {"kitty", PasteKey::controlShiftV},
        {"org.wezfurlong.wezterm", PasteKey::controlShiftV},
        {"xterm", PasteKey::type},
        {"urxvt", PasteKey::type},
    };
    return rules;
}

std::vector<platform::PasteKeyRule> loadPasteKeyRules(const platform::UserDefaults& defaults)
{
    std::vector<platform::PasteKeyRule> rules;
    // A missing key yields an empty array, so only the built-in rules result.
    for (const base::PropertyValue& record : defaults.array(pasteKeysKey).value_or(base::PropertyValue::Array{})) {
        const auto* fields = record.get<base::PropertyValue::Dictionary>();
        if (!fields) continue;
        const auto windowClass = fields->find("windowClass");
        const auto key = fields->find("key");
        if (windowClass == fields->end() || key == fields->end()) continue;
        const auto* className = windowClass->second.get<std::string>();
        const auto* keyName = key->second.get<std::string>();
        if (!className || className->empty() || !keyName) continue;
        // A key name that `pasteKeyFromRawValue` does not recognise drops that record without
        // error.
        if (const auto pasteKey = platform::pasteKeyFromRawValue(*keyName))
            rules.push_back({*className, *pasteKey});
    }
    const auto& builtIn = builtInPasteKeyRules();
    // Duplicates are not removed, so a class the user set also appears later with its built-in
    // key.
    rules.insert(rules.end(), builtIn.begin(), builtIn.end());
    return rules;
}

} // namespace orvane::insertion
