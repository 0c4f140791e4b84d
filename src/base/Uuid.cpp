/*
 * Generates, parses and formats 16-byte UUIDs. uuidString writes uppercase hex with hyphens at the
 * same offsets that parse requires, so parsing its output gives back the same bytes. random fills
 * the bytes from std::random_device and sets the version 4 and variant bits. The std::hash
 * specialization folds the bytes into one number.
 */
#include "base/Uuid.h"

#include <random>
#include <string_view>

namespace orvane::base {

namespace {

constexpr std::string_view hexDigits = "0123456789ABCDEF";

// Offsets of the hyphens in the canonical form.
constexpr bool isHyphenPosition(std::size_t position)
{
    // In the 36-character form these offsets come after 4, 6, 8 and 10 bytes of two hex digits
    // each.
    return position == 8 || position == 13 || position == 18 || position == 23;
}

int hexValue(char c) noexcept
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    // A -1 makes parse reject the text.
    return -1;
}

} // namespace

Uuid Uuid::random()
{
    // libstdc++'s random_device reads the CPU's or the kernel's entropy source, never a
    // seeded generator, and it is opened once per thread.
    thread_local std::random_device source;
    Bytes bytes{};
    // Each 32-bit draw fills four bytes, lowest byte first, so 16 bytes take four draws.
    for (std::size_t i = 0; i < bytes.size(); i += 4) {
        const std::uint32_t word = source();
        for (std::size_t j = 0; j < 4; ++j) bytes[i + j] = static_cast<std::uint8_t>(word >> (8 * j));
    }
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40); // version 4
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80); // RFC 4122 variant
    return Uuid(bytes);
}

std::optional<Uuid> Uuid::parse(std::string_view text) noexcept
{
    // Only the 36-character hyphenated form is accepted; braces or a form without hyphens give
    // nullopt.
    if (text.size() != 36) return std::nullopt;
    Bytes bytes{};
    std::size_t byte = 0;
    for (std::size_t position = 0; position < text.size();) {
        if (isHyphenPosition(position)) {
            if (text[position] != '-') return std::nullopt;
            ++position;
            continue;
        }
        const int high = hexValue(text[position]);
        const int low = hexValue(text[position + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        // Upper- and lowercase digits are both accepted; uuidString always writes uppercase.
        bytes[byte++] = static_cast<std::uint8_t>(high << 4 | low);
        position += 2;
    }
    return Uuid(bytes);
}

std::string Uuid::uuidString() const
{
    std::string text;
    text.reserve(36);
    for (const std::uint8_t byte : bytes_) {
        // text.size() counts the characters written so far, so a hyphen goes in exactly at offsets
        // 8, 13, 18 and 23.
        if (isHyphenPosition(text.size())) text += '-';
        text += hexDigits[byte >> 4];
        text += hexDigits[byte & 0x0F];
    }
    return text;
}

} // namespace orvane::base

std::size_t std::hash<orvane::base::Uuid>::operator()(const orvane::base::Uuid& uuid) const noexcept
{
    std::size_t value = 0;
    // Polynomial hash with base 131 over the 16 bytes, wrapping modulo the size of std::size_t.
    for (const std::uint8_t byte : uuid.bytes()) value = value * 131 + byte;
    return value;
}
