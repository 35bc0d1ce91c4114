#include "extended/DeviceValues.h"

std::uint16_t deviceSwitches = 0;
std::uint8_t periodHours = 0, periodMinutes = 0, periodSeconds = 0;
std::uint16_t cycleStartYear = 0;
std::uint8_t cycleStartMonth = 0, cycleStartDay = 0;
std::uint8_t cycleStartHour = 0, cycleStartMinute = 0, cycleStartSecond = 0;
std::uint16_t measurementNumber = 0;
std::string deviceTime = " ", deviceDate = " ", deviceWeekday = " ", deviceNumber = " ",
            deviceVersion = " ";

const char* const weekdayNames[8] = {
    "", "PONIEDZIAŁEK", "WTOREK", "ŚRODA", "CZWARTEK", "PIĄTEK", "SOBOTA", "NIEDZIELA",
};
