/*
 * Prints a PropertyValue for GoogleTest by visiting its storage with one overload per alternative;
 * arrays and dictionaries print their elements by calling PrintTo again, so nesting of any depth
 * comes out in one line.
 */
#include "support/PropertyValuePrinter.h"

#include <iomanip>
#include <ostream>

namespace orvane::base {

namespace {

void printText(const std::string& text, std::ostream& out)
{
    // std::quoted wraps the text in double quotes and escapes embedded quotes and backslashes, so
    // a key or string holding `"` stays readable.
    out << std::quoted(text);
}

} // namespace

void PrintTo(const PropertyValue& value, std::ostream* out)
{
    struct Printer {
        std::ostream& out;
        void operator()(bool b) const { out << (b ? "true" : "false"); }
        void operator()(std::int64_t i) const { out << i; }
        // 17 significant digits are enough to tell any two doubles apart, and the "(real)" tag
        // keeps 2.0 (printed "2(real)") apart from the integer 2.
        void operator()(double d) const { out << std::setprecision(17) << d << "(real)"; }
        void operator()(const std::string& s) const { printText(s, out); }
        void operator()(const PropertyValue::Data& data) const
        {
            out << '<';
            for (std::size_t i = 0; i < data.size(); ++i) {
                // Each byte is two zero-padded hex digits, e.g. bytes 1 and 255 give "<01 ff>";
                // switching back to decimal afterwards keeps later integers on the same stream in
                // decimal.
                out << (i ? " " : "") << std::hex << std::setw(2) << std::setfill('0') << unsigned{data[i]} << std::dec;
            }
            out << '>';
        }
        void operator()(const PropertyValue::Array& array) const
        {
            out << '[';
            for (std::size_t i = 0; i < array.size(); ++i) {
                out << (i ? ", " : "");
                PrintTo(array[i], &out);
            }
            out << ']';
        }
        void operator()(const PropertyValue::Dictionary& dictionary) const
        {
            out << '{';
            bool first = true;
            for (const auto& [key, element] : dictionary) {
                out << (first ? "" : ", ");
                first = false;
                printText(key, out);
                out << ": ";
                PrintTo(element, &out);
            }
            out << '}';
        }
    };
    std::visit(Printer{*out}, value.storage());
}

} // namespace orvane::base
