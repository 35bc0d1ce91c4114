// Commands of the extended mode and the reading of their reply lines. Lines
// come without their carriage return; tags are found anywhere in a line.
#pragma once

#include "extended/StepEngine.h"

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace dazod8o {

// Senders' bytes.
std::string SwitchesCommand(std::uint16_t switches);
std::string PeriodCommand(int hours, int minutes, int seconds);
// From a broken-down local time (tm_wday: Sunday 0).
std::string ClockTimeCommand(const std::tm& local);
std::string ClockDateCommand(const std::tm& local);

struct TimeOfDay {
    int hours, minutes, seconds;
};
struct CycleDate {
    int year, month, day;
};
struct ClockDate {
    std::string date; // "%04d-%02d-%02d"
    int weekday;      // 1..7
};

bool HasOk(std::string_view line);
// "AT$S501<" / "AT$S503<": three numbers within 23, 59, 59.
std::optional<TimeOfDay> ReadTimeReply(std::string_view line, std::string_view tag);
// "AT$S502<": year 1980..2107, month, day, weekday 1..7 (weekday checked only).
std::optional<CycleDate> ReadCycleDateReply(std::string_view line);
// "AT$S504<": atoi-like, low 16 bits.
std::optional<std::uint16_t> ReadMeasurementNumberReply(std::string_view line);
// "AT$S230<": numbers out of range become 0.
std::optional<std::string> ReadClockTimeReply(std::string_view line);
// "AT$S231<" if present, else the whole line; never fails.
ClockDate ReadClockDateReply(std::string_view line);
// "AT$S500<": applies the pairs it can read to `switches`.
bool ReadSwitchesReply(std::string_view line, std::uint16_t& switches);
// "AT/N<" or "AT/V<": the rest of the line, byte for byte.
std::optional<std::string> ReadTextReply(std::string_view line, std::string_view tag);

// What the extended mode reads from and sets on the device, as values.
struct DeviceReadout {
    std::uint16_t switches = 0;
    std::uint8_t periodHours = 0, periodMinutes = 0, periodSeconds = 0;
    std::uint16_t cycleStartYear = 0;
    std::uint8_t cycleStartMonth = 0, cycleStartDay = 0;
    std::uint8_t cycleStartHour = 0, cycleStartMinute = 0, cycleStartSecond = 0;
    std::uint16_t measurementNumber = 0;
    std::string time, date, weekday, number, version; // weekday: its Polish name
};

// The bytes step `code` puts on the wire, from the values to set and the
// PC's local time; nothing for a step that sends nothing.
std::optional<std::string> StepCommand(StepCode code, const DeviceReadout& values,
                                       const std::tm& now);
// Whether `line` is the reply step `code` waits for; the values it carries go
// into `values` (nothing changes when it is not).
bool StepReply(StepCode code, std::string_view line, DeviceReadout& values);

// A period field: the whole trimmed text a decimal integer within 0..max.
std::optional<int> ReadPeriodField(std::string_view text, int max);

} // namespace dazod8o
