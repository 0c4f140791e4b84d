#pragma once

#include <string>
#include <string_view>

namespace orvane::platform {

// The language of the user's messages, as a lower-case ISO 639 code for the string tables,
// from the POSIX locale variables: the first non-empty of LC_ALL, LC_MESSAGES and LANG.
// "ja_JP.UTF-8" gives "ja"; "C", "POSIX", none at all or a name that is no language gives "en".
[[nodiscard]] std::string languageFromEnvironment();

// The same rule over given values (for the variables that are unset, pass "").
[[nodiscard]] std::string languageFromLocaleVariables(std::string_view lcAll, std::string_view lcMessages,
                                                      std::string_view lang);

} // namespace orvane::platform
