// The names a site gives its eight sensors ("zamrażarka", "komora 2"), kept
// in group [Czujniki] of a settings file as T1= … T8=, UTF-8. A sensor with
// no name is shown as it always was, so every caller gives its own default.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace dazod8o {

class KeyFile;

constexpr const char* kSensorNamesGroup = "Czujniki";
// The longest name kept, in bytes: a legend or a topic stays readable.
constexpr std::size_t kMaxSensorNameBytes = 40;

class SensorNames {
public:
    // sensor 0…7; the name without surrounding blanks, empty when none.
    const std::string& Name(int sensor) const;
    // The name, or `fallback` when the sensor has none.
    std::string Or(int sensor, std::string_view fallback) const;
    bool Any() const;
    // False, with a Polish reason in `problem`, for a name that is not UTF-8,
    // holds a control character or is longer than kMaxSensorNameBytes; then
    // nothing changes. An empty (or blank) name clears it.
    bool Set(int sensor, std::string_view name, std::string& problem);

    bool operator==(const SensorNames& other) const { return names_ == other.names_; }
    bool operator!=(const SensorNames& other) const { return !(*this == other); }

private:
    std::array<std::string, 8> names_;
};

// The names in `file`'s group [Czujniki]. A key that is not T1…T8 or a name
// Set refuses is left out and named in `problems` (Polish, one line each).
SensorNames ReadSensorNames(const KeyFile& file, std::vector<std::string>* problems = nullptr);
// Sets T1…T8 of [Czujniki] for the named sensors and removes the others'
// keys; every other line of the file stays as it was.
void WriteSensorNames(KeyFile& file, const SensorNames& names);

} // namespace dazod8o
