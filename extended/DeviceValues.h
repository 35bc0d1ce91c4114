// Names and bits of what the extended mode reads from (or sets on) the
// device; the values themselves are a DeviceReadout its session keeps.
#pragma once

#include <cstdint>

namespace dazod8o {

// Monday 1 .. Sunday 7 (index 0 unused), UTF-8.
extern const char* const weekdayNames[8];

// Switch n is bit n - 1: 1 SD recording, 2 basic-mode device, 3 registering
// thermometers, 4 automatic measurement, 5 SD write error, 6 sensor read error.
constexpr std::uint16_t SwitchBit(int n) {
    return static_cast<std::uint16_t>(1u << (n - 1));
}

} // namespace dazod8o
