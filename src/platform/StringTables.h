#pragma once

#include <concepts>
#include <initializer_list>
#include <string>
#include <string_view>

namespace orvane::platform {

// One argument of a format text: text as is, an integer as its decimal digits.
class FormatArgument {
public:
    FormatArgument(std::string_view text) : text_(text) {}
    FormatArgument(const std::string& text) : text_(text) {}
    FormatArgument(const char* text) : text_(text) {}
    template <std::integral T>
        requires(!std::same_as<T, bool> && !std::same_as<T, char>)
    FormatArgument(T value) : text_(std::to_string(value))
    {
    }

    [[nodiscard]] const std::string& text() const noexcept { return text_; }

private:
    std::string text_;
};

// The application's localized texts: every user-visible text is looked up by a key such as
// "settings.menu.title" in the table of the current locale. Implementations may be called from
// any thread.
class StringTables {
public:
    virtual ~StringTables() = default;

    // The text of `key` in the current locale's table, else in the English table, else `key`
    // itself, so a missing text shows up as its key rather than as nothing.
    [[nodiscard]] virtual std::string text(std::string_view key) const = 0;

    // text(key) with its positional arguments filled in (see substituteArguments):
    // format("about.window.title", {displayName}), format("onboarding.progress", {2, 5}).
    [[nodiscard]] std::string format(std::string_view key, std::initializer_list<FormatArgument> arguments) const;

protected:
    StringTables() = default;
    StringTables(const StringTables&) = default;
    StringTables& operator=(const StringTables&) = default;
};

// `pattern` with "%1", "%2", ... replaced by the first, second, ... argument (the number is
// every digit after the '%', so "%10" is the tenth) and "%%" by a single '%'. A '%' followed by
// anything else, or a number without an argument, is kept as written, so that a translation with
// a typo still shows.
[[nodiscard]] std::string substituteArguments(std::string_view pattern,
                                              std::initializer_list<FormatArgument> arguments);

} // namespace orvane::platform
