/*
 * Turns alarm settings into the text keys of the [Alarmy] group and back, and judges a value
 * against a sensor's limits. Limits and hysteresis are whole tenths of a degree, so comparing and
 * printing them needs no floating point. Reading runs from the file through a key map into a
 * struct that starts with its defaults, collecting faults which the notice then lists. Writing
 * makes the same kind of map from the struct and merges it into the existing file text.
 * AlarmSettingKeys ties the two directions together: it decides which keys are written and which
 * are reported as unknown.
 */
#include "alarms/AlarmSettings.h"

#include "base/KeyFile.h"
#include "base/TextBlanks.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace dazod8o {

namespace {

// Sensors count from 0 in the code and from 1 in the file: sensor 0 with "min" gives "T1_min".
std::string SensorKey(int sensor, const char* which) {
    return "T" + std::to_string(sensor + 1) + "_" + which;
}

} // namespace

// A limit of 0.0 counts too: On() asks whether a limit is present, not what it is.
bool AlarmSettings::AnyLimit() const {
    for (const SensorLimits& limits : sensors)
        if (limits.On())
            return true;
    return false;
}

// Works on digits alone, so no rounding and no locale come in: "25,5" gives whole 25, then 25 * 10
// + 5 = 255. `tenths` is written only on success.
bool ReadTenths(std::string_view text, int& tenths) {
    text = Trim(text);
    // The sign is kept apart from the digits, or "-0.5" would lose it: its whole part is just 0.
    bool negative = false;
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    const std::size_t point = text.find_first_of(".,");
    const std::string_view whole = text.substr(0, point);
    const std::string_view fraction =
        point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
    // At least one digit before the point, so ".5" does not read; at most four, so the result
    // stays within 99999 tenths. A second sign fails here as well.
    if (whole.empty() || whole.size() > 4 ||
        whole.find_first_not_of("0123456789") != std::string_view::npos)
        return false;
    // A point needs exactly one digit after it: "25." and "25.55" are both refused.
    if (point != std::string_view::npos &&
        (fraction.size() != 1 || fraction[0] < '0' || fraction[0] > '9'))
        return false;
    int value = 0;
    for (char c : whole)
        value = value * 10 + (c - '0');
    value = value * 10 + (fraction.empty() ? 0 : fraction[0] - '0');
    tenths = negative ? -value : value;
    return true;
}

std::string TenthsText(int tenths) {
    char text[24];
    // The sign is printed by hand because -5 / 10 is 0 in whole numbers: -5 must come out as
    // "-0.5", not "0.5".
    std::snprintf(text, sizeof text, "%s%d.%d", tenths < 0 ? "-" : "", std::abs(tenths) / 10,
                  std::abs(tenths) % 10);
    return text;
}

const char* const kAlarmGroup = "Alarmy";
// 86400 seconds. Two Polish messages below spell this number out, so they change together with it.
const int kMostCommandSeconds = 24 * 3600;

namespace {

const char* const kLimitAdvice = "wpisz liczbę z najwyżej jednym miejscem po przecinku, np. 25.5";
const char* const kOrderAdvice = "dolna granica musi być mniejsza od górnej";

// A command that began with a quote, as earlier versions wrote it through
// the toolkit's configuration: in quotes, with its quotes and backslashes
// escaped ("\"/opt/a b/x\" -v"). Anything else is taken as written.
std::string CommandAsWritten(std::string_view text) {
    // Four characters at least: in a text of three, the escaped quote would also be taken for the
    // closing one.
    if (text.size() < 4 || text.substr(0, 3) != "\"\\\"" || text.back() != '"')
        return std::string(text);
    std::string command;
    // Starts after the outer opening quote and stops before the closing one, so neither gets into
    // the command.
    for (std::size_t n = 1; n + 1 < text.size(); ++n) {
        // Drops a backslash only before a quote or another backslash, and only if that character
        // comes before the closing quote; other backslashes stay as they are.
        if (text[n] == '\\' && n + 2 < text.size() && (text[n + 1] == '"' || text[n + 1] == '\\'))
            ++n;
        command += text[n];
    }
    return command;
}

} // namespace

// A key added to SettingsToKeys or SettingsFromKeys must be listed here too: otherwise it is never
// written to the file, and is named as unknown when read.
std::vector<std::string> AlarmSettingKeys() {
    std::vector<std::string> keys;
    for (int n = 0; n < kSensors; ++n) {
        keys.push_back(SensorKey(n, "min"));
        keys.push_back(SensorKey(n, "max"));
    }
    for (const char* key : {"histereza", "brak_odczytu", "milczenie", "dzwiek", "polecenie",
                            "czas_polecenia", "dziennik"})
        keys.push_back(key);
    return keys;
}

SettingsKeys SettingsToKeys(const AlarmSettings& settings) {
    SettingsKeys keys;
    for (int n = 0; n < kSensors; ++n) {
        // A limit that is off leaves no key at all, which WriteSettingsInto takes as the order to
        // remove its line.
        if (settings.sensors[n].low)
            keys[SensorKey(n, "min")] = TenthsText(*settings.sensors[n].low);
        if (settings.sensors[n].high)
            keys[SensorKey(n, "max")] = TenthsText(*settings.sensors[n].high);
    }
    keys["histereza"] = TenthsText(settings.hysteresisTenths);
    keys["brak_odczytu"] = std::to_string(settings.missingReadings);
    keys["milczenie"] = std::to_string(settings.silenceSeconds);
    keys["dzwiek"] = settings.sound ? "1" : "0";
    keys["polecenie"] = settings.command;
    keys["czas_polecenia"] = std::to_string(settings.commandSeconds);
    keys["dziennik"] = settings.polishLog ? "csv_pl" : "csv";
    return keys;
}

AlarmSettings SettingsFromKeys(const SettingsKeys& keys, std::vector<SettingsFault>& faults) {
    AlarmSettings read;
    faults.clear();
    // The key's text when it is there and not empty.
    auto find = [&](const std::string& key) -> std::optional<std::string_view> {
        const auto it = keys.find(key);
        if (it == keys.end() || Trim(it->second).empty())
            return std::nullopt;
        // A view into the caller's map, not a copy: it holds only while `keys` is unchanged.
        return Trim(it->second);
    };
    auto fault = [&](const std::string& key, const char* advice) {
        // at() throws for a key that is not there, so this is called only for keys known to be in
        // the map.
        faults.push_back({key, std::string(Trim(keys.at(key))), advice});
    };
    for (int n = 0; n < kSensors; ++n) {
        SensorLimits& limits = read.sensors[n];
        const std::string lowKey = SensorKey(n, "min"), highKey = SensorKey(n, "max");
        for (const std::string& key : {lowKey, highKey}) {
            int tenths = 0;
            if (const auto text = find(key); text && !ReadTenths(*text, tenths))
                fault(key, kLimitAdvice);
            else if (text)
                (key == lowKey ? limits.low : limits.high) = tenths;
        }
        // Equal limits are refused too. Both are dropped, since nothing tells which of the two is
        // the wrong one.
        if (limits.low && limits.high && *limits.low >= *limits.high) {
            limits = {};
            fault(lowKey, kOrderAdvice);
            fault(highKey, kOrderAdvice);
        }
    }
    if (const auto text = find("histereza")) {
        int tenths = 0;
        // Read into a local first: "-0.5" reads well as -5, but must not replace the default.
        if (ReadTenths(*text, tenths) && tenths >= 0)
            read.hysteresisTenths = tenths;
        else
            fault("histereza", "wpisz liczbę nieujemną, np. 0.5");
    }
    if (const auto text = find("brak_odczytu");
        text && !ReadWholeNumber(*text, 100000, read.missingReadings))
        fault("brak_odczytu", "wpisz liczbę całkowitą od 0");
    if (const auto text = find("milczenie");
        text && !ReadWholeNumber(*text, 30 * 24 * 3600, read.silenceSeconds))
        fault("milczenie", "wpisz liczbę sekund od 0");
    if (const auto text = find("dzwiek")) {
        if (*text == "0" || *text == "1")
            read.sound = *text == "1";
        else
            fault("dzwiek", "wpisz 1 (włączony) lub 0 (wyłączony)");
    }
    // Taken past `find`, as any text is a command and none is a fault; an empty one means no
    // command.
    if (const auto it = keys.find("polecenie"); it != keys.end())
        read.command = CommandAsWritten(Trim(it->second));
    if (const auto text = find("czas_polecenia")) {
        int seconds = 0;
        if (ReadWholeNumber(*text, kMostCommandSeconds, seconds) && seconds > 0)
            read.commandSeconds = seconds;
        else
            fault("czas_polecenia", "wpisz liczbę sekund od 1 do 86400");
    }
    if (const auto text = find("dziennik")) {
        if (*text == "csv" || *text == "csv_pl")
            read.polishLog = *text == "csv_pl";
        else
            fault("dziennik", "wpisz csv lub csv_pl");
    }
    // Unknown keys come after the faults of the known ones, in the map's sorted order, and are
    // named even when their value is empty.
    const std::vector<std::string> known = AlarmSettingKeys();
    for (const auto& [key, text] : keys)
        if (std::find(known.begin(), known.end(), key) == known.end())
            fault(key, "nieznany klucz");
    return read;
}

AlarmSettings SettingsFromFile(const KeyFile& file, std::vector<SettingsFault>& faults) {
    SettingsKeys keys;
    for (const std::string& key : file.Keys(kAlarmGroup))
        keys[key] = *file.Get(kAlarmGroup, key);
    return SettingsFromKeys(keys, faults);
}

// Repeats the checks of SettingsFromKeys for settings that were not read from keys, and returns
// only the first problem found.
std::string SettingsProblem(const AlarmSettings& settings) {
    for (int n = 0; n < kSensors; ++n) {
        const SensorLimits& limits = settings.sensors[n];
        if (limits.low && limits.high && *limits.low >= *limits.high)
            return "T" + std::to_string(n + 1) + ": dolna granica musi być mniejsza od górnej.";
    }
    if (settings.hysteresisTenths < 0)
        return "Histereza nie może być ujemna.";
    if (settings.commandSeconds < 1 || settings.commandSeconds > kMostCommandSeconds)
        return "Czas polecenia: wpisz liczbę sekund od 1 do 86400";
    return {};
}

std::string WriteSettingsInto(std::string_view fileText, const AlarmSettings& settings,
                              const std::set<std::string>& keep) {
    KeyFile file(fileText);
    const SettingsKeys keys = SettingsToKeys(settings);
    // Goes over the known keys only, so an unknown key in the group keeps its line.
    for (const std::string& key : AlarmSettingKeys()) {
        if (keep.count(key))
            continue;
        // A key missing from the map is a limit switched off: its old line has to go, or the limit
        // would be back at the next reading.
        if (const auto it = keys.find(key); it != keys.end())
            file.Set(kAlarmGroup, key, it->second);
        else
            file.Remove(kAlarmGroup, key);
    }
    return file.Text();
}

std::string SettingsNotice(const std::vector<SettingsFault>& faults,
                           const std::vector<std::string>& fileProblems,
                           const std::string& filePath) {
    if (faults.empty() && fileProblems.empty())
        return {};
    // Short lines: the notice grows by its lines, not by wrapping.
    std::string notice = "Ustawienia alarmów: pominięto, czego nie można odczytać; reszta "
                         "działa.\nPlik: " +
                         filePath;
    for (const SettingsFault& fault : faults)
        notice += "\n" + fault.key + " = „" + fault.text + "”: " + fault.advice;
    for (const std::string& problem : fileProblems)
        notice += "\n" + problem;
    return notice;
}

LimitSide SideOf(const SensorLimits& limits, float value) {
    // Rounded to tenths before comparing, so float noise cannot cross a limit. With a high limit
    // of 255, 25.54 becomes 255 and is inside, while 25.56 becomes 256 and is high. A value equal
    // to a limit is inside; hysteresis plays no part here.
    const long tenths = std::lround(value * 10.0f);
    if (limits.high && tenths > *limits.high)
        return LimitSide::High;
    if (limits.low && tenths < *limits.low)
        return LimitSide::Low;
    return LimitSide::Inside;
}

} // namespace dazod8o
