/*
 * Converts between property-list bytes and PropertyValue trees through libplist. parsePropertyList
 * lets libplist build a node tree, held by a PlistHandle, and read walks it recursively through
 * readArray and readDictionary. Elements that read as nullopt are dropped, and TooDeep is thrown
 * past maximumDepth and caught at the top. xmlPropertyList goes the other way: write builds a node
 * tree from a PropertyValue with a visitor, and libplist renders it as XML. The integer flag and
 * whole dictionary keys are visible only through libplist's XML writer, so two helpers render a
 * single node and search that text.
 */
#include "base/PropertyListCodec.h"

#include <plist/plist.h>

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <type_traits>
#include <variant>

namespace orvane::base {

namespace {

// Deleter that lets std::unique_ptr free libplist nodes with plist_free.
struct PlistFree {
    void operator()(plist_t node) const noexcept { plist_free(node); }
};
using PlistHandle = std::unique_ptr<std::remove_pointer_t<plist_t>, PlistFree>;

// The root is read at depth 0 and each nested array or dictionary adds 1, so a node at depth 257
// throws TooDeep.
constexpr int maximumDepth = 256;
// Property-list dates count from 2001-01-01 00:00 UTC.
constexpr double referenceDateSince1970 = 978307200.0;

// Thrown inside the reader for a list too deep to read; parsePropertyList turns it into nullopt.
struct TooDeep {};

// libplist 2.2 keeps every integer as a uint64_t plus a private flag that says whether the text
// was above INT64_MAX; only its writer shows the flag, by writing such a value unsigned.
bool isAboveInt64Range(plist_t node)
{
    char* xml = nullptr;
    std::uint32_t length = 0;
    plist_to_xml(node, &xml, &length);
    // Values carrying the flag print unsigned; any other value above INT64_MAX is a wrapped
    // negative and prints with a minus sign, as -5 stored as 2^64 - 5 prints "<integer>-5".
    const bool negative = std::string_view(xml, length).find("<integer>-") != std::string_view::npos;
    plist_to_xml_free(xml);
    return !negative;
}

std::optional<PropertyValue> read(plist_t node, int depth);

PropertyValue::Array readArray(plist_t node, int depth)
{
    PropertyValue::Array array;
    const std::uint32_t size = plist_array_get_size(node);
    // Elements that read as nullopt are skipped, so the array can end up shorter than size.
    array.reserve(size);
    for (std::uint32_t i = 0; i < size; ++i) {
        if (auto element = read(plist_array_get_item(node, i), depth + 1)) array.push_back(std::move(*element));
    }
    return array;
}

// libplist 2.2 asserts, and so ends the process, when it hands out a dictionary key that holds a
// NUL character, which a binary list can give (a UTF-16 key with U+0000). Its XML writer shows the
// whole key, so each key is looked at there first.
bool holdsNul(plist_t key)
{
    char* xml = nullptr;
    std::uint32_t length = 0;
    plist_to_xml(key, &xml, &length);
    const bool found = std::string_view(xml, length).find('\0') != std::string_view::npos;
    plist_to_xml_free(xml);
    return found;
}

PropertyValue::Dictionary readDictionary(plist_t node, int depth)
{
    PropertyValue::Dictionary dictionary;
    plist_dict_iter iterator = nullptr;
    plist_dict_new_iter(node, &iterator);
    // Frees libplist's iterator on every exit, including when a nested read throws TooDeep.
    const std::unique_ptr<void, decltype(&std::free)> iteratorOwner(iterator, &std::free);
    while (true) {
        plist_t element = nullptr;
        // Leaves element null once the dictionary is exhausted.
        plist_dict_next_item(node, iterator, nullptr, &element);
        if (element == nullptr) break;
        const plist_t keyNode = plist_dict_item_get_key(element);
        // Keys are screened before plist_get_key_val is asked for them, and an entry whose key is
        // screened out is dropped whole.
        if (keyNode == nullptr || holdsNul(keyNode)) continue;
        char* key = nullptr;
        plist_get_key_val(keyNode, &key);
        const std::unique_ptr<char, decltype(&std::free)> keyOwner(key, &std::free);
        if (key == nullptr) continue;
        // A value that reads as nullopt drops its key too; if two keys are equal, the later entry
        // wins.
        if (auto value = read(element, depth + 1)) dictionary.insert_or_assign(std::string(key), std::move(*value));
    }
    return dictionary;
}

std::optional<PropertyValue> read(plist_t node, int depth)
{
    // The exception unwinds through every readArray and readDictionary, whose owners free what
    // they hold, up to parsePropertyList.
    if (depth > maximumDepth) throw TooDeep{};
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        std::uint8_t value = 0;
        plist_get_bool_val(node, &value);
        return PropertyValue(value != 0);
    }
    case PLIST_UINT: {
        std::uint64_t value = 0;
        plist_get_uint_val(node, &value);
        // Only values above INT64_MAX need the XML check; below that the cast is exact. With the
        // flag, 2^63 reads as the real 9223372036854775808.0.
        if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) && isAboveInt64Range(node)) {
            return PropertyValue(static_cast<double>(value));
        }
        // A value above INT64_MAX without the flag wraps back to its negative: 2^64 - 5 becomes
        // -5.
        return PropertyValue(static_cast<std::int64_t>(value));
    }
    case PLIST_REAL: {
        double value = 0;
        plist_get_real_val(node, &value);
        return PropertyValue(value);
    }
    case PLIST_STRING: {
        std::uint64_t length = 0;
        const char* bytes = plist_get_string_ptr(node, &length);
        // The view takes the explicit length, so an embedded NUL stays visible to the search
        // below.
        const std::string_view text(bytes, static_cast<std::size_t>(length));
        // Only a binary list can hold one (UTF-16 U+0000), and no string of a property list may.
        if (text.find('\0') != std::string_view::npos) return std::nullopt;
        return PropertyValue(std::string(text));
    }
    case PLIST_DATA: {
        std::uint64_t length = 0;
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(plist_get_data_ptr(node, &length));
        // Copies the bytes into the value; a length of 0 gives empty data.
        return PropertyValue(PropertyValue::Data(bytes, bytes + length));
    }
    case PLIST_DATE: {
        std::int32_t seconds = 0;
        std::int32_t microseconds = 0;
        plist_get_date_val(node, &seconds, &microseconds);
        // Seconds since 2001 plus their fraction, moved to 1970: 0 seconds and 500000 microseconds
        // give 978307200.5.
        return PropertyValue(referenceDateSince1970 + seconds + microseconds / 1e6);
    }
    case PLIST_ARRAY:
        return PropertyValue(readArray(node, depth));
    case PLIST_DICT:
        return PropertyValue(readDictionary(node, depth));
    // These give nullopt; inside a container they are dropped, and at the root parsePropertyList
    // returns nullopt.
    case PLIST_KEY:
    case PLIST_UID:
    case PLIST_NONE:
        break;
    }
    return std::nullopt;
}

PlistHandle write(const PropertyValue& value)
{
    struct Writer {
        plist_t operator()(bool b) const { return plist_new_bool(b ? 1 : 0); }
        // A negative integer is stored as its two's-complement bit pattern, which read maps back
        // through the XML check: -5 goes out as 2^64 - 5 and reads back as -5.
        plist_t operator()(std::int64_t i) const { return plist_new_uint(static_cast<std::uint64_t>(i)); }
        plist_t operator()(double d) const { return plist_new_real(d); }
        plist_t operator()(const std::string& s) const { return plist_new_string(s.c_str()); }
        plist_t operator()(const PropertyValue::Data& data) const
        {
            // Gives libplist a non-null pointer when the data is empty.
            static constexpr char empty[] = "";
            return plist_new_data(data.empty() ? empty : reinterpret_cast<const char*>(data.data()), data.size());
        }
        plist_t operator()(const PropertyValue::Array& array) const
        {
            // The handle frees the half-built array if a nested write throws; release hands each
            // finished node to its parent, which takes ownership.
            PlistHandle node(plist_new_array());
            for (const auto& element : array) plist_array_append_item(node.get(), write(element).release());
            return node.release();
        }
        plist_t operator()(const PropertyValue::Dictionary& dictionary) const
        {
            PlistHandle node(plist_new_dict());
            for (const auto& [key, element] : dictionary) {
                // std::map iterates in key order, so the keys come out sorted.
                plist_dict_set_item(node.get(), key.c_str(), write(element).release());
            }
            return node.release();
        }
    };
    return PlistHandle(std::visit(Writer{}, value.storage()));
}

} // namespace

std::optional<PropertyValue> parsePropertyList(std::string_view bytes)
{
    // Empty input cannot be a property list, and plist_from_memory takes a 32-bit length.
    if (bytes.empty() || bytes.size() > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    plist_t root = nullptr;
    plist_from_memory(bytes.data(), static_cast<std::uint32_t>(bytes.size()), &root);
    if (root == nullptr) return std::nullopt;
    // Frees libplist's tree on return; the PropertyValue built by read holds its own strings and
    // bytes.
    const PlistHandle owner(root);
    try {
        return read(root, 0);
    } catch (const TooDeep&) {
        return std::nullopt;
    }
}

std::string xmlPropertyList(const PropertyValue& value)
{
    const PlistHandle root = write(value);
    char* xml = nullptr;
    std::uint32_t length = 0;
    plist_to_xml(root.get(), &xml, &length);
    // libplist leaves xml null when it cannot produce the text; that is reported as an allocation
    // failure.
    if (xml == nullptr) throw std::bad_alloc();
    // Copied out before plist_to_xml_free releases libplist's buffer.
    std::string text(xml, length);
    plist_to_xml_free(xml);
    return text;
}

} // namespace orvane::base
