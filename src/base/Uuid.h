#pragma once

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace orvane::base {

// A 128-bit universally unique identifier, written in its canonical 36-character form
// "E621E1F8-C36C-495A-93FC-0C247A3E6E5F" (upper-case hexadecimal, as Foundation writes it).
class Uuid {
public:
    using Bytes = std::array<std::uint8_t, 16>;

    // The nil UUID (all zeros).
    constexpr Uuid() = default;
    explicit constexpr Uuid(const Bytes& bytes) : bytes_(bytes) {}

    // A new random (version 4, RFC 4122 variant) UUID from the system's non-deterministic source.
    [[nodiscard]] static Uuid random();

    // Reads the canonical 8-4-4-4-12 form in either case; nullopt for anything else.
    [[nodiscard]] static std::optional<Uuid> parse(std::string_view text) noexcept;

    // The canonical form in upper case.
    [[nodiscard]] std::string uuidString() const;

    [[nodiscard]] constexpr const Bytes& bytes() const noexcept { return bytes_; }

    friend constexpr auto operator<=>(const Uuid&, const Uuid&) = default;

private:
    Bytes bytes_{};
};

} // namespace orvane::base

template <>
struct std::hash<orvane::base::Uuid> {
    std::size_t operator()(const orvane::base::Uuid& uuid) const noexcept;
};
