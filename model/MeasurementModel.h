// The measurements the window shows, without the toolkit: the rows and when
// they arrived, the count of rows in use, the chart's index of them, which
// sensors' curves are shown, the alarm limits that colour the cells and the
// sensors' names.
// Views read it and hear of its changes through MeasurementListener.
#pragma once

#include "alarms/AlarmSettings.h"
#include "pipeline/ChartFeed.h"
#include "pipeline/ReadingConsumer.h"
#include "readings/SensorNames.h"
#include "store/CsvFile.h"
#include "store/MeasurementStore.h"
#include "store/ReceiptTimes.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace dazod8o {

// How a cell looks against the alarm limits.
enum class CellLook { Normal, Above, Below };

// Told of every change of the model after it is made, on the thread that
// changes it (the window's).
class MeasurementListener {
public:
    virtual ~MeasurementListener() = default;
    // `appended` blank rows were added at the end of the rows, and a reading
    // went into row `placed` (-1: none).
    virtual void RowsAdded(std::size_t appended, std::int64_t placed) {
        (void)appended;
        (void)placed;
    }
    // Every row emptied, fewer kept; `rowsBefore` rows there were.
    virtual void RowsCleared(std::size_t rowsBefore) { (void)rowsBefore; }
    // A file's rows in place of the `rowsBefore` rows there were.
    virtual void RowsLoaded(std::size_t rowsBefore) { (void)rowsBefore; }
    virtual void LimitsChanged() {}
    virtual void MaskChanged() {}
    // The sensors were named anew.
    virtual void NamesChanged() {}
};

class MeasurementModel : public ReadingTable {
public:
    // `rows` blank rows to begin with, as the grid shows them.
    explicit MeasurementModel(std::size_t rows = 20);
    MeasurementModel(const MeasurementModel&) = delete;
    MeasurementModel& operator=(const MeasurementModel&) = delete;

    // Listeners are told in the order they were added.
    void AddListener(MeasurementListener& listener);
    void RemoveListener(MeasurementListener& listener);

    // The next reading goes into row RowsInUse(), appended when missing;
    // only the cells the reply delimited are written.
    std::int64_t Place(const Reading& reading) override;
    // Empties every row and keeps 19 of those in use beyond the first (or
    // all, when fewer were used).
    void ClearRows() override;
    void LoadRows(MeasurementStore&& rows, int count) override;
    void LoadRows(MeasurementStore&& rows, int count, ChartIndex&& index) override;
    const MeasurementStore& Rows() const override { return store_; }

    // Rows 0 .. RowsInUse() - 1 hold measurements; RowCount() rows there are
    // in all, the rest blank.
    int RowsInUse() const { return inUse_; }
    std::size_t RowCount() const { return store_.RowCount(); }
    const MeasurementStore& Store() const { return store_; }
    // Cell bytes as they came from the device or a file; empty beyond the rows.
    std::string CellBytes(int row, int col) const;

    // Edits that do not come as readings; whoever makes one tells its views.
    void SetCell(int row, int col, const std::string& bytes);
    void SetRowCells(int row, const std::array<std::string, MeasurementStore::kColumns>& cells,
                     const std::array<bool, MeasurementStore::kColumns>& present);
    void ClearCells();
    void InsertBlankRows(std::size_t at, std::size_t count);
    void AppendBlankRows(std::size_t count);
    // False when `at` lies beyond the rows; fewer are deleted past the end.
    bool DeleteRows(std::size_t at, std::size_t count);

    // The most rows in use that a file may bring.
    std::size_t RowCapacity() const { return capacity_; }
    void SetRowCapacity(std::size_t rows) { capacity_ = rows; }

    // When each row arrived at the PC, where known (live readings, and files
    // with their times beside them).
    ReceiptTimes& Receipts() { return receipts_; }
    const ReceiptTimes& Receipts() const { return receipts_; }
    const ChartIndex& Chart() const { return chartFeed_.Index(); }
    // Each sensor's first value of a row, as the index keeps it.
    CsvFileWriter::FirstValueOf FirstValues() const;
    // The consumer that keeps Chart() in step: the pipeline hands it readings.
    ChartFeed& ChartConsumer() { return chartFeed_; }

    // Bit n-1 set: sensor n's curve is shown.
    std::uint32_t SensorMask() const { return mask_; }
    void SetSensorMask(std::uint32_t mask);
    // Sensor 1..8's curve shown or hidden.
    void ToggleSensor(int sensor);
    bool SensorShown(int sensor) const { return (mask_ >> (sensor - 1)) & 1u; }

    // Sensor cells whose value lies outside the limits look Above or Below;
    // null: every cell looks normal.
    void ShowAlarmLimits(const AlarmSettings* limits);
    const AlarmSettings* AlarmLimits() const { return limits_ ? &*limits_ : nullptr; }
    CellLook LookOf(int row, int col) const;

    // The names the site gives its sensors, as the views show them.
    const SensorNames& Names() const { return names_; }
    void SetNames(const SensorNames& names);

private:
    template <class F> void Tell(F&& f) {
        for (MeasurementListener* listener : listeners_)
            f(*listener);
    }

    MeasurementStore store_;
    ReceiptTimes receipts_;
    ChartFeed chartFeed_{*this};
    int inUse_ = 0;
    std::size_t capacity_;
    std::uint32_t mask_ = 0;
    std::optional<AlarmSettings> limits_;
    SensorNames names_;
    std::vector<MeasurementListener*> listeners_;
};

} // namespace dazod8o
