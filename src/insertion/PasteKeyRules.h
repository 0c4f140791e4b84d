#pragma once

#include "platform/PasteKey.h"
#include "platform/UserDefaults.h"

#include <vector>

namespace orvane::insertion {

// The paste keys of the terminals that do not paste with Control-V: Control-Shift-V for the VTE
// and Qt terminals, Alacritty, kitty and WezTerm; typing for xterm and urxvt, which paste only
// the primary selection.
[[nodiscard]] const std::vector<platform::PasteKeyRule>& builtInPasteKeyRules();

// The rules in effect: the user's records under "insertion.pasteKeys" (an array of dictionaries
// {windowClass: string, key: "control-v" | "control-shift-v" | "shift-insert" | "type"}) first,
// so that they override the built-in rule of the same class, then the built-in ones. A record
// that is not such a dictionary, or has an empty class, is skipped alone.
[[nodiscard]] std::vector<platform::PasteKeyRule> loadPasteKeyRules(const platform::UserDefaults& defaults);

} // namespace orvane::insertion
