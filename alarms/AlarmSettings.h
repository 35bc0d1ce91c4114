// What the user set for alarms, and its key form in the configuration file:
// group [Alarmy], T1_min .. T8_min and T1_max .. T8_max (degrees with a
// decimal point; absent or empty: no limit; a limit present is on),
// histereza, brak_odczytu, milczenie (seconds; 0: three periods), dzwiek
// (0/1) and polecenie.
#pragma once

#include "base/TextNumbers.h"
#include "readings/Reading.h"

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace dazod8o {

struct SensorLimits {
    std::optional<int> low, high; // tenths of a degree
    bool On() const { return low.has_value() || high.has_value(); }
};

struct AlarmSettings {
    std::array<SensorLimits, kSensors> sensors;
    int hysteresisTenths = 5;
    int missingReadings = 3; // a sensor without a value this many times in a row; 0: never
    int silenceSeconds = 0;  // no reading for this long; 0: three of its periods
    bool sound = true;
    std::string command; // run at each start and end; empty: none

    bool AnyLimit() const;
};

// "25.5", "-3", "+0.5", also with a decimal comma: tenths of a degree. False
// for anything else, or more than one decimal.
bool ReadTenths(std::string_view text, int& tenths);
// Tenths as the file and the dialog write them: "25.5", "-0.5", "3.0".
std::string TenthsText(int tenths);

using SettingsKeys = std::map<std::string, std::string>;
// The key form; limits that are off are not written.
SettingsKeys SettingsToKeys(const AlarmSettings& settings);
// Reads what is there (missing keys keep the defaults). An unreadable value
// gives a message naming its key, and `settings` is left as it was.
bool SettingsFromKeys(const SettingsKeys& keys, AlarmSettings& settings, std::string& error);
// What makes settings unusable, naming the field in Polish; empty when none.
std::string SettingsProblem(const AlarmSettings& settings);

enum class LimitSide { Inside, High, Low };
// Where a value (as the chart reads it) lies against a sensor's limits.
LimitSide SideOf(const SensorLimits& limits, float value);

} // namespace dazod8o
