#pragma once

#include "platform/StringTables.h"

#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

namespace orvane::testing {

// String tables whose text of every key is the key itself, so tests see which text was chosen.
// Keys given as formats show the arguments they are formatted with too: their text is the key
// followed by `arguments`, a pattern such as "[%1|%2]", so that with it
// format("onboarding.progress.format", {1, 7}) is "onboarding.progress.format[1|7]". A table
// made with `prefixed` puts a prefix before every key, so that tests also see that a text was
// looked up rather than a key shown as it is.
class KeyStringTables final : public platform::StringTables {
public:
    using Keys = std::set<std::string, std::less<>>;

    KeyStringTables() = default;
    KeyStringTables(std::string arguments, Keys formats) : arguments_(std::move(arguments)), formats_(std::move(formats))
    {
    }

    [[nodiscard]] static KeyStringTables prefixed(std::string prefix)
    {
        KeyStringTables tables;
        tables.prefix_ = std::move(prefix);
        return tables;
    }

    [[nodiscard]] std::string text(std::string_view key) const override
    {
        return prefix_ + std::string(key) + (formats_.contains(key) ? arguments_ : std::string());
    }

private:
    std::string prefix_;
    std::string arguments_;
    Keys formats_;
};

} // namespace orvane::testing
