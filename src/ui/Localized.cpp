/*
 * Converts the core's UTF-8 text to QString, either directly or after looking up a key, or
 * formatting one with arguments, in the string tables.
 */
#include "ui/Localized.h"

namespace orvane::ui {

QString toQString(std::string_view text)
{
    // The explicit size means the view need not end in a null character.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString localized(const platform::StringTables& strings, std::string_view key)
{
    return toQString(strings.text(key));
}

QString localizedFormat(const platform::StringTables& strings, std::string_view key,
                        std::initializer_list<platform::FormatArgument> arguments)
{
    return toQString(strings.format(key, arguments));
}

} // namespace orvane::ui
