/*
 * Converts alarm settings to and from text keys, checks them, and tells on which side of its
 * limits a value lies. Temperatures are whole tenths of a degree throughout, so comparisons are
 * exact; ReadTenths and TenthsText are the two directions of that conversion. SettingsFromKeys
 * fills a copy, has SettingsProblem judge the result as a whole, and only then replaces the
 * caller's settings.
 */
#include "alarms/AlarmSettings.h"

#include "base/TextBlanks.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace dazod8o {

namespace {

// Sensor 0 with "min" gives "T1_min".
std::string SensorKey(int sensor, const char* which) {
    return "T" + std::to_string(sensor + 1) + "_" + which;
}

} // namespace

bool AlarmSettings::AnyLimit() const {
    for (const SensorLimits& limits : sensors)
        if (limits.On())
            return true;
    return false;
}

// "25,5" gives 255 and "-3" gives -30, while "5." and ".5" are refused. On failure tenths is not
// touched.
bool ReadTenths(std::string_view text, int& tenths) {
    text = Trim(text);
    bool negative = false;
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    const std::size_t point = text.find_first_of(".,");
    const std::string_view whole = text.substr(0, point);
    const std::string_view fraction =
        point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
    // Four digits at most keep the result within 99999 tenths, so the sums below cannot overflow.
    if (whole.empty() || whole.size() > 4 ||
        whole.find_first_not_of("0123456789") != std::string_view::npos)
        return false;
    if (point != std::string_view::npos &&
        (fraction.size() != 1 || fraction[0] < '0' || fraction[0] > '9'))
        return false;
    int value = 0;
    for (char c : whole)
        value = value * 10 + (c - '0');
    value = value * 10 + (fraction.empty() ? 0 : fraction[0] - '0');
    // The sign is applied last; taken from the whole part, it would be lost in "-0.5", where that
    // part is 0.
    tenths = negative ? -value : value;
    return true;
}

std::string TenthsText(int tenths) {
    char text[24];
    // The sign is written separately because -5 / 10 is 0: -5 has to give "-0.5".
    std::snprintf(text, sizeof text, "%s%d.%d", tenths < 0 ? "-" : "", std::abs(tenths) / 10,
                  std::abs(tenths) % 10);
    return text;
}

// A limit that is off has no key, which SettingsFromKeys reads back as no limit.
SettingsKeys SettingsToKeys(const AlarmSettings& settings) {
    SettingsKeys keys;
    for (int n = 0; n < kSensors; ++n) {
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
    return keys;
}

bool SettingsFromKeys(const SettingsKeys& keys, AlarmSettings& settings, std::string& error) {
    AlarmSettings read = settings;
    auto find = [&](const std::string& key) -> std::optional<std::string_view> {
        const auto it = keys.find(key);
        if (it == keys.end())
            return std::nullopt;
        return Trim(it->second);
    };
    // Looks the key up again for the message, so it may be called only for a key that was found.
    auto bad = [&](const std::string& key) {
        error = "Nieprawidłowa wartość klucza " + key + " w grupie [Alarmy]: \"" +
                std::string(*find(key)) + "\"";
        return false;
    };
    for (int n = 0; n < kSensors; ++n) {
        for (const char* which : {"min", "max"}) {
            const std::string key = SensorKey(n, which);
            // The second letter tells "min" from "max".
            std::optional<int>& limit =
                which[1] == 'i' ? read.sensors[n].low : read.sensors[n].high;
            // Cleared first: an absent or empty limit key means no limit, whereas the other
            // settings keep the value they had.
            limit.reset();
            if (const auto text = find(key); text && !text->empty()) {
                int tenths = 0;
                if (!ReadTenths(*text, tenths))
                    return bad(key);
                limit = tenths;
            }
        }
    }
    if (const auto text = find("histereza"); text && !text->empty()) {
        if (!ReadTenths(*text, read.hysteresisTenths) || read.hysteresisTenths < 0)
            return bad("histereza");
    }
    if (const auto text = find("brak_odczytu"); text && !text->empty()) {
        if (!ReadWholeNumber(*text, 100000, read.missingReadings))
            return bad("brak_odczytu");
    }
    if (const auto text = find("milczenie"); text && !text->empty()) {
        if (!ReadWholeNumber(*text, 30 * 24 * 3600, read.silenceSeconds))
            return bad("milczenie");
    }
    if (const auto text = find("dzwiek"); text && !text->empty()) {
        if (*text != "0" && *text != "1")
            return bad("dzwiek");
        read.sound = *text == "1";
    }
    // An empty text counts here, unlike above: it clears the command. Only an absent key keeps the
    // old one.
    if (const auto text = find("polecenie"))
        read.command = std::string(*text);
    // Checked after all keys are read, because a lower limit can be judged only against its upper
    // one.
    if (const std::string problem = SettingsProblem(read); !problem.empty()) {
        error = problem;
        return false;
    }
    settings = read;
    return true;
}

std::string SettingsProblem(const AlarmSettings& settings) {
    for (int n = 0; n < kSensors; ++n) {
        const SensorLimits& limits = settings.sensors[n];
        // Equal limits are refused too. With only one limit set there is nothing to compare.
        if (limits.low && limits.high && *limits.low >= *limits.high)
            return "T" + std::to_string(n + 1) + ": dolna granica musi być mniejsza od górnej.";
    }
    if (settings.hysteresisTenths < 0)
        return "Histereza nie może być ujemna.";
    return {};
}

// Rounds to tenths first: with an upper limit of 250, 25.04 is inside and 25.06, rounded to 251,
// is above. A value equal to a limit is inside, as in AlarmEngine::Take, but hysteresis plays no
// part.
LimitSide SideOf(const SensorLimits& limits, float value) {
    const long tenths = std::lround(value * 10.0f);
    if (limits.high && tenths > *limits.high)
        return LimitSide::High;
    if (limits.low && tenths < *limits.low)
        return LimitSide::Low;
    return LimitSide::Inside;
}

} // namespace dazod8o
