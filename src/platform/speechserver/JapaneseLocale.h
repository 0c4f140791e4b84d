#pragma once

#include <cctype>
#include <string_view>

namespace orvane::platform {

// Whether `locale` (BCP 47 or POSIX style) is Japanese: the one language of the speech servers'
// recognisers.
inline bool isJapaneseLocale(std::string_view locale)
{
    const auto language = locale.substr(0, locale.find_first_of("-_"));
    return language.size() == 2 && std::tolower(static_cast<unsigned char>(language[0])) == 'j' &&
           std::tolower(static_cast<unsigned char>(language[1])) == 'a';
}

} // namespace orvane::platform
