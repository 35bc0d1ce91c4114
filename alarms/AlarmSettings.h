// What the user set for alarms, and its key form in the configuration file:
// group [Alarmy], T1_min .. T8_min and T1_max .. T8_max (degrees with a
// decimal point; absent or empty: no limit; a limit present is on),
// histereza, brak_odczytu, milczenie (seconds; 0: three periods), dzwiek
// (0/1), polecenie, czas_polecenia (seconds the command may run) and
// dziennik (csv, or csv_pl: ";" and decimal commas). The keys are read one
// by one: each that reads is used, each that does not keeps its default and
// is named.
#pragma once

#include "base/KeyFile.h"
#include "base/TextNumbers.h"
#include "readings/Reading.h"

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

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
    std::string command;     // run at each start and end; empty: none
    int commandSeconds = 60; // then the command is ended
    bool polishLog = false;  // the alarm log as a spreadsheet with Polish settings reads it

    bool AnyLimit() const;
};

// "25.5", "-3", "+0.5", also with a decimal comma: tenths of a degree. False
// for anything else, or more than one decimal.
bool ReadTenths(std::string_view text, int& tenths);
// Tenths as the file and the dialog write them: "25.5", "-0.5", "3.0".
std::string TenthsText(int tenths);

extern const char* const kAlarmGroup; // "Alarmy"
extern const int kMostCommandSeconds;

using SettingsKeys = std::map<std::string, std::string>;
// The key form; limits that are off are not written.
SettingsKeys SettingsToKeys(const AlarmSettings& settings);
// Every key the settings have, in their order (limits first).
std::vector<std::string> AlarmSettingKeys();

// A key of the group that did not read: it keeps its default, and the file
// keeps its text until the user sets that field.
struct SettingsFault {
    std::string key;
    std::string text;   // its value as written
    std::string advice; // what it should be, in Polish
};
// Reads key by key: each key that reads is used (missing and empty ones keep
// their defaults), each that does not keeps its default and is named, and so
// is a key the group does not have. A sensor whose low limit is not below
// its high one has neither, and both are named. Faults in the keys' order.
AlarmSettings SettingsFromKeys(const SettingsKeys& keys, std::vector<SettingsFault>& faults);
// The same for the [Alarmy] group of a settings file (its faults of form are
// the file's Problems()).
AlarmSettings SettingsFromFile(const KeyFile& file, std::vector<SettingsFault>& faults);
// What makes settings unusable, naming the field in Polish; empty when none.
std::string SettingsProblem(const AlarmSettings& settings);

// The file's text with the settings written into its [Alarmy] group: the
// keys in `keep` are left as written, and so is every other line.
std::string WriteSettingsInto(std::string_view fileText, const AlarmSettings& settings,
                              const std::set<std::string>& keep = {});
// The one notice for what did not read: the faulty keys and the file's
// faults of form (`fileProblems`, KeyFile's). Empty when there are none.
std::string SettingsNotice(const std::vector<SettingsFault>& faults,
                           const std::vector<std::string>& fileProblems,
                           const std::string& filePath);

enum class LimitSide { Inside, High, Low };
// Where a value (as the chart reads it) lies against a sensor's limits.
LimitSide SideOf(const SensorLimits& limits, float value);

} // namespace dazod8o
