#pragma once

#include "platform/StringTables.h"

#include <string>

namespace orvane::testing {

// String tables whose text of every key is the key itself, so tests see which message was chosen.
class KeyStringTables final : public platform::StringTables {
public:
    [[nodiscard]] std::string text(std::string_view key) const override { return std::string(key); }
};

} // namespace orvane::testing
