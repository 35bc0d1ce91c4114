// A reading: one measurement reply as data. The cells keep the device's bytes
// (what the table and the files hold); the values are read from them once,
// here, so nothing downstream parses text again.
#pragma once

#include "readings/MeasurementReply.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace dazod8o {

constexpr int kSensors = 8;

enum class SensorReading { NoLabel, TooShort, Skipped, Value };

// Reads sensor n's (1..8) value from a cell: the text after the first "Tn=",
// blanks trimmed, a sign joined to the first digit after it, a decimal number
// read from the start (trailing text such as a unit ignored). A zero counts
// only when written as a digit 0.
SensorReading ReadSensorValue(std::string_view cell, int sensor, float& value);

// What the sensor-value rules take from one row: each sensor's values in cell
// order (a sensor stops taking a row's cells at the first of its labels that
// fails to read), and the values that count for a scale.
struct SensorValues {
    static constexpr int kMaxValues = 10; // one per cell at most
    std::array<std::array<float, kMaxValues>, kSensors> values;
    std::array<std::uint8_t, kSensors> count{};
    bool hasRange = false;
    float rangeLow = 0, rangeHigh = 0;
};

// Reads the first `columns` of a row's cells (in column order) by those rules.
void ReadSensorValues(const std::array<std::string_view, kColumnCount>& cells, int columns,
                      SensorValues& row);

// The value of a sensor cell the device writes as a sign, whole degrees
// (at most three digits) and one decimal: to the last bit what the rules
// above give it.
float UsualSensorValue(bool negative, unsigned whole, unsigned tenth);
// A row whose eight sensor cells hold such values, T1= to T8= in order, and
// no other cell a "=": what ReadSensorValues gives it.
void SetUsualRow(const std::array<float, kSensors>& values, SensorValues& row);

// A value written as the device writes them: a decimal point, as few
// decimals as give the value back.
std::string ReadingText(float value);

// The text of a field after its marker, blanks trimmed; empty when the cell
// does not start (after blanks) with the marker.
std::string_view FieldValue(std::string_view cell, std::string_view marker);

// When the PC received a reading: its wall clock and its zone's offset.
struct ReceiptTime {
    std::int64_t unixMs = 0;
    int utcOffsetMinutes = 0;
};
ReceiptTime ReceiptNow();

// A time the link's port was gone while measuring: from when it vanished to
// when it was back, and how many readings would have come meanwhile at the
// pace seen before (0 when no pace was known).
struct LinkGap {
    ReceiptTime from, to;
    std::int64_t expected = 0;
};

struct Reading {
    // As the device sent them: marker included, trailing blanks removed.
    std::array<std::string, kColumnCount> cells;
    std::array<bool, kColumnCount> present{};
    // Read once from the cells:
    std::optional<std::int64_t> number; // the "N:" field's digits
    std::string time;                   // the "Time:" field without its marker
    // Each sensor's first value in tenths of a degree, rounded; none when the
    // reading has no value for it.
    std::array<std::optional<std::int32_t>, kSensors> tenths;
    SensorValues sensors; // every value, as the chart takes them
    ReceiptTime received;

    bool AnyPresent() const;
    bool AllPresent() const;
};

// The reading of the delimited fields of a reply.
Reading MakeReading(MeasurementReply reply, ReceiptTime received);

} // namespace dazod8o
