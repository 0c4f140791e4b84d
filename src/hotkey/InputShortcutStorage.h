#pragma once

#include "hotkey/InputShortcut.h"
#include "platform/UserDefaults.h"

#include <optional>
#include <string>
#include <string_view>

namespace orvane::hotkey {

// The user-defaults key of the stored shortcut. Its value is data (not a string) holding the
// shortcut as compact JSON: {"keyCode":61,"modifiersRawValue":0,"isModifierOnly":true}.
inline constexpr std::string_view inputShortcutDefaultsKey = "input.shortcut";

// The shortcut as compact JSON with its three members in declaration order.
[[nodiscard]] std::string shortcutJson(const InputShortcut& shortcut);

// The shortcut a JSON object describes. All three members are required: "keyCode" an integer
// from 0 to 65535, "modifiersRawValue" an integer from 0 to 2^64-1 (a number with a fraction
// counts only when it is a whole number), "isModifierOnly" true or false; other members are
// ignored. nullopt for anything else, invalid UTF-8 included.
[[nodiscard]] std::optional<InputShortcut> shortcutFromJson(std::string_view text);

// The stored shortcut; `InputShortcut::defaultShortcut` when nothing valid is stored (nothing,
// a value that is not data, data that does not decode). Never writes.
[[nodiscard]] InputShortcut loadStoredShortcut(const platform::UserDefaults& defaults);

// Stores the shortcut under `inputShortcutDefaultsKey`.
void storeShortcut(platform::UserDefaults& defaults, const InputShortcut& shortcut);

} // namespace orvane::hotkey
