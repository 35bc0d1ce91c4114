/*
 * Keeps the device's settings and readings in globals and moves them to and from a DeviceReadout
 * in one go. CurrentDeviceValues takes a snapshot that can be changed on its own;
 * StoreDeviceValues writes such a copy back over the globals.
 */
#include "extended/DeviceValues.h"

#include "extended/ExtendedProtocol.h"

std::uint16_t deviceSwitches = 0;
std::uint8_t periodHours = 0, periodMinutes = 0, periodSeconds = 0;
std::uint16_t cycleStartYear = 0;
std::uint8_t cycleStartMonth = 0, cycleStartDay = 0;
std::uint8_t cycleStartHour = 0, cycleStartMinute = 0, cycleStartSecond = 0;
std::uint16_t measurementNumber = 0;
// One blank marks text not read yet; a fresh DeviceReadout holds empty strings instead.
std::string deviceTime = " ", deviceDate = " ", deviceWeekday = " ", deviceNumber = " ",
            deviceVersion = " ";

namespace dazod8o {

// Looked up by the weekday number from ReadClockDateReply, so the order must stay Monday first.
const char* const weekdayNames[8] = {
    "", "PONIEDZIAŁEK", "WTOREK", "ŚRODA", "CZWARTEK", "PIĄTEK", "SOBOTA", "NIEDZIELA",
};

DeviceReadout CurrentDeviceValues() {
    DeviceReadout values;
    values.switches = deviceSwitches;
    values.periodHours = periodHours;
    values.periodMinutes = periodMinutes;
    values.periodSeconds = periodSeconds;
    values.cycleStartYear = cycleStartYear;
    values.cycleStartMonth = cycleStartMonth;
    values.cycleStartDay = cycleStartDay;
    values.cycleStartHour = cycleStartHour;
    values.cycleStartMinute = cycleStartMinute;
    values.cycleStartSecond = cycleStartSecond;
    values.measurementNumber = measurementNumber;
    values.time = deviceTime;
    values.date = deviceDate;
    values.weekday = deviceWeekday;
    values.number = deviceNumber;
    values.version = deviceVersion;
    return values;
}

// Overwrites every global, so start from CurrentDeviceValues to change a few fields; a default
// DeviceReadout would zero the rest. A field added to DeviceReadout must be copied in both
// functions.
void StoreDeviceValues(const DeviceReadout& values) {
    deviceSwitches = values.switches;
    periodHours = values.periodHours;
    periodMinutes = values.periodMinutes;
    periodSeconds = values.periodSeconds;
    cycleStartYear = values.cycleStartYear;
    cycleStartMonth = values.cycleStartMonth;
    cycleStartDay = values.cycleStartDay;
    cycleStartHour = values.cycleStartHour;
    cycleStartMinute = values.cycleStartMinute;
    cycleStartSecond = values.cycleStartSecond;
    measurementNumber = values.measurementNumber;
    deviceTime = values.time;
    deviceDate = values.date;
    deviceWeekday = values.weekday;
    deviceNumber = values.number;
    deviceVersion = values.version;
}

} // namespace dazod8o
