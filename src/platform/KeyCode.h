#pragma once

#include <cstdint>

namespace orvane::platform {

// Virtual key codes of the modifier keys: numbers of physical key positions, independent of the
// keyboard layout. Other keys have codes too (0 A, 9 V, 49 Space, 53 Escape, ...).
struct KeyCode {
    static constexpr std::uint16_t rightCommand = 54;
    static constexpr std::uint16_t command = 55;
    static constexpr std::uint16_t shift = 56;
    static constexpr std::uint16_t capsLock = 57;
    static constexpr std::uint16_t option = 58;
    static constexpr std::uint16_t control = 59;
    static constexpr std::uint16_t rightShift = 60;
    static constexpr std::uint16_t rightOption = 61;
    static constexpr std::uint16_t rightControl = 62;
    static constexpr std::uint16_t function = 63;
};

} // namespace orvane::platform
