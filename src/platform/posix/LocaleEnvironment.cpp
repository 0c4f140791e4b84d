/*
 * Derives a lower-case two- or three-letter language code from the POSIX locale variables, falling
 * back to "en".
 */
#include "platform/posix/LocaleEnvironment.h"

#include <algorithm>
#include <cstdlib>

namespace orvane::platform {

namespace {

std::string_view environment(const char* name)
{
    const char* value = std::getenv(name);
    // An unset variable reads as empty, so it is skipped exactly like one set to "".
    return value != nullptr ? value : "";
}

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

char toLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

} // namespace

std::string languageFromLocaleVariables(std::string_view lcAll, std::string_view lcMessages, std::string_view lang)
{
    const std::string_view name = !lcAll.empty() ? lcAll : !lcMessages.empty() ? lcMessages : lang;
    // language[_territory][.codeset][@modifier]
    const std::string_view language = name.substr(0, name.find_first_of("_.@"));
    if ((language.size() != 2 && language.size() != 3) || !std::all_of(language.begin(), language.end(), isAsciiLetter)) {
        return "en"; // also "C", "POSIX" and ""
    }
    std::string code(language);
    // "EN_us" becomes "en"; only A-Z is changed, which is all the check above lets through.
    std::transform(code.begin(), code.end(), code.begin(), toLower);
    return code;
}

std::string languageFromEnvironment()
{
    return languageFromLocaleVariables(environment("LC_ALL"), environment("LC_MESSAGES"), environment("LANG"));
}

} // namespace orvane::platform
