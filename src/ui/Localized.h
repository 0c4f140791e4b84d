#pragma once

#include "platform/StringTables.h"

#include <QString>

#include <initializer_list>
#include <string_view>

namespace orvane::ui {

// UTF-8 text of the core as a Qt string.
[[nodiscard]] QString toQString(std::string_view text);

// The text of `key` in the string tables.
[[nodiscard]] QString localized(const platform::StringTables& strings, std::string_view key);
// The format text of `key` with its arguments filled in.
[[nodiscard]] QString localizedFormat(const platform::StringTables& strings, std::string_view key,
                                      std::initializer_list<platform::FormatArgument> arguments);

} // namespace orvane::ui
