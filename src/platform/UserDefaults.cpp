/*
 * Turns what the virtual load returns into the typed readings of the header's table, and checks
 * the two writes. Each reader loads once, branches on the stored kind and falls back to a zero
 * value. Strings go through helpers that read only the leading number after trimmed white space
 * and saturate instead of overflowing. set and remove check the key, and set also checks every
 * nested string, before the virtual store runs.
 */
#include "platform/UserDefaults.h"

#include "base/Unicode.h"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace orvane::platform {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// After white space, an optional sign; returns whether it was a minus.
bool skipSign(std::string_view& text)
{
    if (text.empty() || (text.front() != '+' && text.front() != '-')) return false;
    const bool negative = text.front() == '-';
    text.remove_prefix(1);
    return negative;
}

// NSString.boolValue.
bool stringAsBoolean(std::string_view text)
{
    text = base::trimmingWhitespaceAndNewlines(text);
    if (text.empty()) return false;
    const char first = text.front();
    // The letter test comes before the sign, so "+Y" is false. Example: "-007" skips '-', drops
    // "00" and finds '7', true; "0.5" stops at '.', false.
    if (first == 'Y' || first == 'y' || first == 'T' || first == 't') return true;
    skipSign(text);
    while (!text.empty() && text.front() == '0') text.remove_prefix(1);
    return !text.empty() && text.front() >= '1' && text.front() <= '9';
}

// NSString.integerValue: the leading decimal integer, saturated at the 64-bit range.
std::int64_t stringAsInteger(std::string_view text)
{
    text = base::trimmingWhitespaceAndNewlines(text);
    const bool negative = skipSign(text);
    // Accumulate toward the sign's end of the range so that INT64_MIN is reachable.
    std::int64_t value = 0;
    constexpr auto max = std::numeric_limits<std::int64_t>::max();
    constexpr auto min = std::numeric_limits<std::int64_t>::min();
    for (const char c : text) {
        if (!isDigit(c)) break;
        const int digit = c - '0';
        if (negative) {
            // At the limit, "-9223372036854775808" has value -922337203685477580 before its last
            // digit 8, equal to (min + 8) / 10, so the step yields INT64_MIN exactly.
            if (value < (min + digit) / 10) return min;
            value = value * 10 - digit;
        } else {
            // For "9223372036854775808" the last step has value 922337203685477580, above (max -
            // 8) / 10 = 922337203685477579, so max is returned; the test runs before the multiply,
            // so value never overflows.
            if (value > (max - digit) / 10) return max;
            value = value * 10 + digit;
        }
    }
    return value;
}

// NSString.doubleValue: the leading decimal number; HUGE_VAL on overflow, 0 on underflow.
double stringAsDouble(std::string_view text)
{
    text = base::trimmingWhitespaceAndNewlines(text);
    // The sign is taken here because from_chars accepts no '+'; a second sign ("+-5") then fails
    // the test below and reads 0.
    const bool negative = skipSign(text);
    // from_chars would also take "inf" and "nan", which are no decimal numbers.
    if (text.empty() || (!isDigit(text.front()) && text.front() != '.')) return 0;
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error == std::errc::invalid_argument) return 0;
    // from_chars leaves `value` unchanged when out of range, so the result is picked from the
    // matched text: a negative exponent means underflow ("1e-400" gives 0), any other exponent
    // overflow ("1e400" gives HUGE_VAL). Without an exponent it is underflow only when the first
    // non-zero digit follows the '.'; with no '.', find returns npos and it counts as overflow.
    if (error == std::errc::result_out_of_range) {
        const std::string_view number(text.data(), static_cast<std::size_t>(end - text.data()));
        const auto exponent = number.find_first_of("eE");
        const bool underflow = exponent != std::string_view::npos
            ? number.substr(exponent + 1).starts_with('-')
            : number.find_first_of("123456789") > number.find('.');
        value = underflow ? 0.0 : HUGE_VAL;
    }
    return negative ? -value : value;
}

std::int64_t realAsInteger(double value)
{
    if (std::isnan(value)) return 0;
    // 2^63 is exact as a double; everything below it in magnitude converts without overflow.
    constexpr double limit = 9223372036854775808.0;
    // NaN is handled first because every comparison with it is false and casting it is undefined;
    // infinities land in these branches.
    if (value >= limit) return std::numeric_limits<std::int64_t>::max();
    if (value <= -limit) return std::numeric_limits<std::int64_t>::min();
    // The cast truncates toward zero: 3.9 gives 3, -3.9 gives -3.
    return static_cast<std::int64_t>(value);
}

std::string realAsString(double value)
{
    std::array<char, 32> buffer{};
    // With no format, to_chars writes the shortest text that reads back (0.5 as "0.5", 1 as "1"),
    // which fits in 32 characters.
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    return std::string(buffer.data(), result.ptr);
}

bool isPropertyListText(std::string_view text)
{
    return text.find('\0') == std::string_view::npos && base::isValidUtf8(text);
}

void validateText(std::string_view text, const char* what)
{
    if (!isPropertyListText(text)) {
        throw std::invalid_argument(std::string("user defaults: ") + what
                                    + " is not valid UTF-8 text without NUL characters");
    }
}

void validateValue(const base::PropertyValue& value)
{
    // Numbers, booleans and data pass unchecked. The whole value is walked before set calls store,
    // so a bad string deep inside throws with nothing written.
    if (const auto* text = value.get<std::string>()) {
        validateText(*text, "a string value");
    } else if (const auto* array = value.get<base::PropertyValue::Array>()) {
        for (const auto& element : *array) validateValue(element);
    } else if (const auto* dictionary = value.get<base::PropertyValue::Dictionary>()) {
        for (const auto& [key, element] : *dictionary) {
            validateText(key, "a dictionary key");
            validateValue(element);
        }
    }
}

} // namespace

bool UserDefaults::boolean(std::string_view key) const
{
    const auto value = load(key);
    if (!value) return false;
    if (const auto* b = value->get<bool>()) return *b;
    if (const auto* i = value->get<std::int64_t>()) return *i != 0;
    // A NaN compares unequal to 0 and so reads true.
    if (const auto* d = value->get<double>()) return *d != 0;
    if (const auto* s = value->get<std::string>()) return stringAsBoolean(*s);
    return false;
}

std::int64_t UserDefaults::integer(std::string_view key) const
{
    const auto value = load(key);
    if (!value) return 0;
    if (const auto* b = value->get<bool>()) return *b ? 1 : 0;
    if (const auto* i = value->get<std::int64_t>()) return *i;
    if (const auto* d = value->get<double>()) return realAsInteger(*d);
    if (const auto* s = value->get<std::string>()) return stringAsInteger(*s);
    return 0;
}

double UserDefaults::doubleValue(std::string_view key) const
{
    const auto value = load(key);
    if (!value) return 0;
    if (const auto* b = value->get<bool>()) return *b ? 1 : 0;
    if (const auto* i = value->get<std::int64_t>()) return static_cast<double>(*i);
    if (const auto* d = value->get<double>()) return *d;
    if (const auto* s = value->get<std::string>()) return stringAsDouble(*s);
    return 0;
}

std::optional<std::string> UserDefaults::string(std::string_view key) const
{
    auto value = load(key);
    if (!value) return std::nullopt;
    // `value` is this call's own copy from load, so the string is moved out of it.
    if (auto* s = value->get<std::string>()) return std::move(*s);
    if (const auto* b = value->get<bool>()) return *b ? "1" : "0";
    if (const auto* i = value->get<std::int64_t>()) return std::to_string(*i);
    if (const auto* d = value->get<double>()) return realAsString(*d);
    return std::nullopt;
}

std::optional<base::PropertyValue::Data> UserDefaults::data(std::string_view key) const
{
    auto value = load(key);
    if (auto* data = value ? value->get<base::PropertyValue::Data>() : nullptr) return std::move(*data);
    return std::nullopt;
}

std::optional<base::PropertyValue::Array> UserDefaults::array(std::string_view key) const
{
    auto value = load(key);
    if (auto* array = value ? value->get<base::PropertyValue::Array>() : nullptr) return std::move(*array);
    return std::nullopt;
}

std::optional<base::PropertyValue::Dictionary> UserDefaults::dictionary(std::string_view key) const
{
    auto value = load(key);
    if (auto* dictionary = value ? value->get<base::PropertyValue::Dictionary>() : nullptr) {
        return std::move(*dictionary);
    }
    return std::nullopt;
}

void UserDefaults::set(std::string_view key, base::PropertyValue value)
{
    // The key is checked before the value, so when both are invalid the message names the key.
    validateText(key, "the key");
    validateValue(value);
    store(key, std::move(value));
}

void UserDefaults::remove(std::string_view key)
{
    // An invalid key throws here as well, rather than removing nothing.
    validateText(key, "the key");
    store(key, std::nullopt);
}

} // namespace orvane::platform
