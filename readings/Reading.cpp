/*
 * Turns the cells of a reply into numbers, and numbers back into text the way the device writes
 * them. MakeReading moves the cells in, has ReadSensorValues fill the sensor values and their
 * range, then derives the rounded tenths, the number and the time. ReadSensorValues tries the
 * exact form in UsualSensorCell first and falls back to searching with ReadSensorValue, so both
 * routes have to agree to the last bit. SetUsualRow builds the same row from values that are
 * already numbers.
 */
#include "readings/Reading.h"

#include "base/TextBlanks.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <iterator>

namespace dazod8o {

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// A decimal number at the start of `text` (digits, point, digits, exponent);
// 0 when there is none. Only decimal: no hexadecimal, no "inf" or "nan".
double LeadingDecimal(std::string_view text) {
    std::size_t i = 0;
    double sign = 1;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        sign = text[i++] == '-' ? -1 : 1;
    double value = 0;
    bool digits = false;
    while (i < text.size() && IsDigit(text[i])) {
        value = value * 10 + (text[i++] - '0');
        digits = true;
    }
    if (i < text.size() && text[i] == '.') {
        // Each further digit weighs a tenth of the one before: "12.5" is 12 + 5 * 0.1.
        // UsualSensorValue repeats this sum, so the two must change together.
        double scale = 0.1;
        for (++i; i < text.size() && IsDigit(text[i]); ++i, scale /= 10) {
            value += (text[i] - '0') * scale;
            digits = true;
        }
    }
    if (!digits)
        return 0;
    if (i + 1 < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        std::size_t j = i + 1;
        int expSign = 1;
        if (text[j] == '+' || text[j] == '-')
            expSign = text[j++] == '-' ? -1 : 1;
        int exponent = 0;
        bool expDigits = false;
        while (j < text.size() && IsDigit(text[j])) {
            // Capped so that a long run of digits cannot overflow the int; 10^400 is already
            // infinite as a double and 10^-400 is 0.
            exponent = std::min(exponent * 10 + (text[j++] - '0'), 400);
            expDigits = true;
        }
        if (expDigits)
            value *= std::pow(10.0, expSign * exponent);
    }
    return sign * value;
}

} // namespace

SensorReading ReadSensorValue(std::string_view cell, int sensor, float& value) {
    if (cell.find('=') == std::string_view::npos)
        return SensorReading::NoLabel;
    const char label[4] = {'T', static_cast<char>('0' + sensor), '=', 0};
    const std::size_t at = cell.find(std::string_view(label, 3));
    if (at == std::string_view::npos)
        return SensorReading::NoLabel;
    std::string_view text = TrimLeft(cell.substr(at + 3));

    // A sign joins the first digit after it: what lies between is dropped.
    double sign = 1;
    // Kept to tell a written zero from a text without a number, as LeadingDecimal gives 0 for
    // both.
    char afterSign = text.empty() ? 0 : text.front();
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        if (text.size() < 2)
            return SensorReading::TooShort;
        sign = text.front() == '-' ? -1 : 1;
        // "- 12.5C" thus reads as -12.5; with no digit at all the text becomes empty and ends as
        // Skipped.
        const std::size_t digit = text.find_first_of("0123456789", 1);
        text = digit == std::string_view::npos ? std::string_view() : text.substr(digit);
        afterSign = text.empty() ? 0 : text.front();
    }
    const double number = sign * LeadingDecimal(text);
    // An exponent can make the number infinite; the limit also keeps the conversion to float
    // within range.
    if (!std::isfinite(number) || std::fabs(number) > 1e30)
        return SensorReading::Skipped;
    // "0.0" counts, while "abc", an empty text and ".0" are passed over.
    if (number == 0 && afterSign != '0')
        return SensorReading::Skipped;
    value = static_cast<float>(number);
    return SensorReading::Value;
}

namespace {

// The first of equal values stays, as when the values are met one by one.
void Widen(bool& any, float& low, float& high, float value) {
    if (!any) {
        low = high = value;
        any = true;
        return;
    }
    high = std::max(high, value);
    low = std::min(low, value);
}

} // namespace

namespace {

// A cell exactly as the device writes it, "T3=-12.5C": its sensor (1..8) and
// value, worked out as ReadSensorValue would; 0 for any other cell.
int UsualSensorCell(std::string_view cell, float& value) {
    const std::size_t size = cell.size();
    // From "T3=+1.5C" (8 characters) to "T3=-123.5C" (10). The size is tested first, because the
    // fixed positions after it rely on it.
    if (size < 8 || size > 10 || cell[0] != 'T' || cell[1] < '1' || cell[1] > '8' ||
        cell[2] != '=' || (cell[3] != '+' && cell[3] != '-') || cell[size - 1] != 'C' ||
        cell[size - 3] != '.' || !IsDigit(cell[size - 2]))
        return 0;
    unsigned whole = 0;
    for (std::size_t i = 4; i < size - 3; ++i) {
        if (!IsDigit(cell[i]))
            return 0;
        whole = whole * 10 + static_cast<unsigned>(cell[i] - '0');
    }
    value = UsualSensorValue(cell[3] == '-', whole, static_cast<unsigned>(cell[size - 2] - '0'));
    return cell[1] - '0';
}

} // namespace

float UsualSensorValue(bool negative, unsigned whole, unsigned tenth) {
    // The same steps as LeadingDecimal, so the same value to the last bit.
    double number = whole;
    // Working out (whole * 10 + tenth) / 10 instead could round differently from the text route.
    number += tenth * 0.1;
    return static_cast<float>((negative ? -1 : 1) * number);
}

// Only the first slot of each sensor is written; a count of 1 tells readers to go no further.
void SetUsualRow(const std::array<float, kSensors>& values, SensorValues& row) {
    row.hasRange = false;
    for (std::size_t n = 0; n < kSensors; ++n) {
        row.values[n][0] = values[n];
        row.count[n] = 1;
        Widen(row.hasRange, row.rangeLow, row.rangeHigh, values[n]);
    }
}

namespace {} // namespace

void ReadSensorValues(const std::array<std::string_view, kColumnCount>& cells, int columns,
                      SensorValues& row) {
    // The values themselves are not cleared: entries at or beyond a sensor's count are leftovers
    // and must not be read.
    row.count.fill(0);
    row.hasRange = false;
    std::array<bool, kSensors> rowDone{};
    for (int col = 0; col < columns && col < kColumnCount; ++col) {
        const std::string_view cell = cells[static_cast<std::size_t>(col)];
        // Nearly every cell of a long history: read without searching.
        float usual = 0;
        if (const int n = UsualSensorCell(cell, usual); n > 0) {
            Widen(row.hasRange, row.rangeLow, row.rangeHigh, usual);
            if (!rowDone[n - 1])
                row.values[n - 1][row.count[n - 1]++] = usual;
            continue;
        }
        if (cell.find('=') == std::string_view::npos)
            continue;
        // Bit n - 1 stands for "Tn=", found in one pass: a cell with T1= and T3= gives 5, and only
        // those two are read.
        unsigned labels = 0;
        for (std::size_t i = 0; i + 2 < cell.size(); ++i)
            if (cell[i] == 'T' && cell[i + 2] == '=' && cell[i + 1] >= '1' && cell[i + 1] <= '8')
                labels |= 1u << (cell[i + 1] - '1');
        bool rangeDone = false; // a value text too short ends the range's look at a cell
        for (int n = 1; n <= kSensors; ++n) {
            if (!(labels & (1u << (n - 1))))
                continue;
            float value = 0;
            const SensorReading reading = ReadSensorValue(cell, n, value);
            if (reading == SensorReading::NoLabel)
                continue;
            // Either failure stops this sensor for the rest of the row; only TooShort also keeps
            // the cell's later sensors out of the range.
            if (reading != SensorReading::Value) {
                rowDone[n - 1] = true;
                rangeDone = rangeDone || reading == SensorReading::TooShort;
                continue;
            }
            // In "T2=+5.0T1=-" sensor 1 comes first and is too short, so the 5.0 of sensor 2 is
            // stored without widening the range.
            if (!rangeDone)
                Widen(row.hasRange, row.rangeLow, row.rangeHigh, value);
            if (!rowDone[n - 1])
                row.values[n - 1][row.count[n - 1]++] = value;
        }
    }
}

std::string ReadingText(float value) {
    // Most readings are whole tenths: written without the printf round trip.
    const double tenths = std::nearbyint(double(value) * 10.0);
    // The size limit keeps the cast and the buffer in bounds; the comparison proves that one
    // decimal gives the same float back.
    if (std::fabs(tenths) < 1e8 && static_cast<float>(tenths / 10.0) == value) {
        auto digits = static_cast<long long>(std::fabs(tenths));
        char reversed[24];
        int n = 0;
        // Laid down from the last digit and read backwards at the end: -12.5 becomes 125, then
        // '5', '.', '2', '1', '-'.
        reversed[n++] = static_cast<char>('0' + digits % 10);
        reversed[n++] = '.';
        digits /= 10;
        do {
            reversed[n++] = static_cast<char>('0' + digits % 10);
            digits /= 10;
        } while (digits > 0);
        if (std::signbit(value))
            reversed[n++] = '-';
        return std::string(std::make_reverse_iterator(reversed + n),
                           std::make_reverse_iterator(reversed));
    }
    char text[48];
    for (int decimals = 1; decimals <= 3; ++decimals) {
        std::snprintf(text, sizeof text, "%.*f", decimals, double(value));
        if (std::strtof(text, nullptr) == value)
            return text;
    }
    std::snprintf(text, sizeof text, "%.9g", double(value));
    return text;
}

std::string_view FieldValue(std::string_view cell, std::string_view marker) {
    const std::string_view text = TrimLeft(cell);
    if (text.substr(0, marker.size()) != marker)
        return {};
    return Trim(text.substr(marker.size()));
}

ReceiptTime ReceiptNow() {
    const auto now = std::chrono::system_clock::now();
    ReceiptTime t;
    t.unixMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &seconds);
    const std::time_t asUtc = _mkgmtime(&local);
#else
    localtime_r(&seconds, &local);
    const std::time_t asUtc = timegm(&local);
#endif
    // The local fields were read as if they were UTC: at 17:05 UTC a clock showing 18:05 gives
    // 3600 seconds, so 60 minutes, summer time included.
    t.utcOffsetMinutes = static_cast<int>((asUtc - seconds) / 60);
    return t;
}

bool Reading::AnyPresent() const {
    return std::find(present.begin(), present.end(), true) != present.end();
}

bool Reading::AllPresent() const {
    return std::find(present.begin(), present.end(), false) == present.end();
}

Reading MakeReading(MeasurementReply reply, ReceiptTime received) {
    Reading reading;
    reading.cells = std::move(reply.cells);
    reading.present = reply.present;
    reading.received = received;
    // Made after the move, because the views must point into the reading's own strings. An absent
    // cell leaves an empty view, which holds no "=" and is skipped.
    std::array<std::string_view, kColumnCount> views;
    for (std::size_t c = 0; c < views.size(); ++c)
        if (reading.present[c])
            views[c] = reading.cells[c];
    ReadSensorValues(views, kColumnCount, reading.sensors);
    for (std::size_t n = 0; n < kSensors; ++n)
        if (reading.sensors.count[n] > 0) {
            // -12.5 becomes -125. The limit keeps the cast within 32 bits; a value beyond it
            // leaves the sensor without tenths.
            const double tenths = std::nearbyint(double(reading.sensors.values[n][0]) * 10.0);
            if (std::fabs(tenths) < 2e9)
                reading.tenths[n] = static_cast<std::int32_t>(tenths);
        }
    const std::string_view number = FieldValue(views[0], kFieldMarkers[0]);
    // Up to 18 digits fit in 64 bits whatever they are; an empty, longer or non-digit field leaves
    // the number unset.
    if (!number.empty() && number.size() < 19 &&
        std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; }))
        reading.number = std::strtoll(std::string(number).c_str(), nullptr, 10);
    reading.time = std::string(FieldValue(views[1], kFieldMarkers[1]));
    return reading;
}

} // namespace dazod8o
