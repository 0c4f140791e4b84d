/*
 * Fills positional arguments into localized patterns: format gets the pattern through the virtual
 * text() and hands it to substituteArguments, which copies the pattern run by run and replaces
 * each valid %n.
 */
#include "platform/StringTables.h"

namespace orvane::platform {

std::string StringTables::format(std::string_view key, std::initializer_list<FormatArgument> arguments) const
{
    return substituteArguments(text(key), arguments);
}

std::string substituteArguments(std::string_view pattern, std::initializer_list<FormatArgument> arguments)
{
    std::string result;
    result.reserve(pattern.size());
    std::size_t position = 0;
    while (position < pattern.size()) {
        const auto percent = pattern.find('%', position);
        // When no '%' remains, percent is npos and substr takes the rest of the pattern before the
        // loop ends.
        result.append(pattern.substr(position, percent - position));
        if (percent == std::string_view::npos) break;
        if (percent + 1 < pattern.size() && pattern[percent + 1] == '%') {
            result += '%';
            position = percent + 2;
            continue;
        }
        std::size_t end = percent + 1;
        std::size_t number = 0;
        bool tooLarge = false;
        while (end < pattern.size() && pattern[end] >= '0' && pattern[end] <= '9') {
            number = number * 10 + static_cast<std::size_t>(pattern[end] - '0');
            // tooLarge stays set once the number passes the argument count, so a long number that
            // wraps around cannot look valid: "%10" with two arguments is kept as written.
            tooLarge = tooLarge || number > arguments.size();
            ++end;
        }
        // A bare '%' with no digits, or "%0", goes to the else branch and is copied unchanged.
        if (end > percent + 1 && !tooLarge && number >= 1 && number <= arguments.size()) {
            result += arguments.begin()[number - 1].text();
        } else {
            result.append(pattern.substr(percent, end - percent));
        }
        position = end;
    }
    return result;
}

} // namespace orvane::platform
