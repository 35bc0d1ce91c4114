// What the extended mode last read from (or set on) the device.
#pragma once

#include <cstdint>
#include <string>

// Switch n is bit n - 1: 1 SD recording, 2 basic-mode device, 3 registering
// thermometers, 4 automatic measurement, 5 SD write error, 6 sensor read error.
extern std::uint16_t deviceSwitches;
extern std::uint8_t periodHours, periodMinutes, periodSeconds;
extern std::uint16_t cycleStartYear;
extern std::uint8_t cycleStartMonth, cycleStartDay;
extern std::uint8_t cycleStartHour, cycleStartMinute, cycleStartSecond;
extern std::uint16_t measurementNumber;
extern std::string deviceTime, deviceDate, deviceWeekday, deviceNumber, deviceVersion;

namespace dazod8o {

struct DeviceReadout;
// The values above as one, and back.
DeviceReadout CurrentDeviceValues();
void StoreDeviceValues(const DeviceReadout& values);

// Monday 1 .. Sunday 7 (index 0 unused), UTF-8.
extern const char* const weekdayNames[8];

constexpr std::uint16_t SwitchBit(int n) {
    return static_cast<std::uint16_t>(1u << (n - 1));
}

} // namespace dazod8o
