// The table as an Excel workbook: numbers as numbers and times as times, so a
// spreadsheet in any language reads it, and a native chart of the sensors.
#pragma once

#include "readings/Reading.h"
#include "readings/SensorNames.h"
#include "store/MeasurementStore.h"
#include "store/ReceiptTimes.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace dazod8o {

// What the workbook needs of the table's rows, taken at once: the file is then
// written apart from the table while measuring goes on. 48 bytes a row.
class WorkbookRows {
public:
    using Values = std::array<std::optional<float>, kSensors>;
    void Add(std::string_view numberCell, std::string_view timeCell, const Values& values,
             const ReceiptTime* received);
    std::size_t Size() const { return rows_.size(); }
    bool AnyReceived() const { return anyReceived_; }

    // A cell of row `row`: a number, a text, or nothing.
    struct Field {
        enum Kind { None, Number, Text } kind = None;
        double number = 0;
        std::string text; // UTF-8
    };
    Field Number(std::size_t row) const;
    // The device's time as a fraction of a day.
    Field Time(std::size_t row) const;
    // A spreadsheet date: days since 1899-12-30 in the PC's local time.
    std::optional<double> Received(std::size_t row) const;
    // That time's zone as a text ("+01:00"), where the row has one.
    Field Zone(std::size_t row) const;
    std::optional<float> Value(std::size_t row, int sensor) const;

private:
    static constexpr std::int32_t kNone = -1, kText = -2;
    struct Row {
        double received;                    // 0: unknown
        std::array<float, kSensors> values; // NaN: none
        std::int32_t number;
        std::int32_t secondOfDay;
    };
    std::vector<Row> rows_;
    std::unordered_map<std::size_t, std::string> numberTexts_, timeTexts_;
    // The zones' offsets of the rows received, in minutes, as runs from their
    // first row: they change twice a year at most, so rows stay 48 bytes.
    std::vector<std::pair<std::size_t, int>> offsets_;
    bool anyReceived_ = false;
};

using FirstValueOf = std::function<bool(std::size_t row, int sensor, float& value)>;
// The first `rows` rows of the table; each sensor's first value of a row from
// `values` where given (the chart's index), else read from the cells.
WorkbookRows TakeWorkbookRows(const MeasurementStore& table, int rows, const FirstValueOf& values,
                              const ReceiptTimes* times);

struct WorkbookLayout {
    // Data rows a sheet holds below its header (the format's limit).
    std::size_t rowsPerSheet = 1048575;
    // The chart's points per sensor at most: more rows are thinned evenly.
    std::size_t chartPoints = 10000;
    // 0xRRGGBB of each sensor's curve.
    std::array<std::uint32_t, kSensors> colours{};
    // The sensors' column headers and series names; an unnamed sensor's are
    // "czujnik1" and "czujnik 1" as ever.
    SensorNames names;
};

// How far the writing is, for a gauge on another thread, and a way to stop it.
struct WorkbookProgress {
    std::atomic<std::size_t> rowsWritten{0};
    std::atomic<bool> closing{false}; // every row written; the file is being packed
    std::atomic<bool> stop{false};
};

// Writes a new workbook at `file` (replacing it safely is the caller's): sheet
// "Pomiary" (continued on "Pomiary 2", … past a sheet's rows) and the chart
// sheet "Wykres". False, with `error` set, when it could not be written.
bool WriteWorkbook(const std::filesystem::path& file, const WorkbookRows& rows,
                   const WorkbookLayout& layout, WorkbookProgress* progress, std::string& error);

// Whether a file name asks for a workbook: it ends in ".xlsx", any case.
bool IsWorkbookName(std::string_view name);

} // namespace dazod8o
