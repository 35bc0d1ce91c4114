/*
 * Keeps a table of measurement rows: cell texts in a store, receipt times beside them, and a count
 * of rows in use that decides where the next reading lands. Readings, clearing and loading change
 * that count and then tell the listeners, while the single-cell and blank-row edits leave it alone
 * and tell nobody. Edits that move or replace rows make the chart feed read the store again,
 * because colouring by alarm limits and the first values handed to a CSV writer come from the
 * chart's index.
 */
#include "model/MeasurementModel.h"

#include "readings/Reading.h"
#include "store/MeasurementFile.h"

#include <algorithm>

namespace dazod8o {

MeasurementModel::MeasurementModel(std::size_t rows) : capacity_(kMaxMeasurementRows) {
    store_.AppendRows(rows);
}

// Only the address is kept, so a listener must be removed before it is destroyed.
void MeasurementModel::AddListener(MeasurementListener& listener) {
    listeners_.push_back(&listener);
}

void MeasurementModel::RemoveListener(MeasurementListener& listener) {
    listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), &listener),
                     listeners_.end());
}

std::string MeasurementModel::CellBytes(int row, int col) const {
    if (row < 0 || static_cast<std::size_t>(row) >= store_.RowCount())
        return {};
    return store_.Cell(static_cast<std::size_t>(row), col);
}

// With all 20 of 20 rows in use, a blank row 20 is appended and the reading goes there. A reading
// with no field present still appends that row, but fills nothing and returns -1, so the next
// reading finds it free.
std::int64_t MeasurementModel::Place(const Reading& reading) {
    std::size_t appended = 0;
    if (static_cast<std::size_t>(inUse_) >= store_.RowCount()) {
        store_.AppendRows(1);
        appended = 1;
    }
    std::int64_t placed = -1;
    if (reading.AnyPresent()) {
        placed = inUse_;
        store_.SetCells(static_cast<std::size_t>(placed), reading.cells, reading.present);
        receipts_.Set(static_cast<std::size_t>(placed), reading.received);
        ++inUse_;
    }
    if (appended > 0 || placed >= 0)
        Tell([&](MeasurementListener& l) { l.RowsAdded(appended, placed); });
    return placed;
}

void MeasurementModel::ClearRows() {
    const std::size_t before = store_.RowCount();
    store_.ClearCells();
    receipts_.Clear();
    // The first 19 rows stay as blanks: with 25 in use out of 30, 6 are deleted and 24 remain.
    // This has to run before the count is reset.
    if (inUse_ >= 20) {
        const auto gone = std::min(static_cast<std::size_t>(inUse_ - 19), store_.RowCount());
        store_.DeleteRows(0, gone);
    }
    chartFeed_.Reread();
    inUse_ = 0;
    Tell([&](MeasurementListener& l) { l.RowsCleared(before); });
}

void MeasurementModel::LoadRows(MeasurementStore&& rows, int count) {
    ChartIndex none;
    LoadRows(std::move(rows), count, std::move(none));
}

void MeasurementModel::LoadRows(MeasurementStore&& rows, int count, ChartIndex&& index) {
    const std::size_t before = store_.RowCount();
    store_ = std::move(rows);
    receipts_.Clear();
    // An index read as the rows loaded covers them; without one the rows are
    // read again.
    if (index.RowCount() > 0)
        chartFeed_.Adopt(std::move(index));
    else
        chartFeed_.Reread();
    // The next reading goes to row `count`, right after the loaded ones.
    inUse_ = count;
    Tell([&](MeasurementListener& l) { l.RowsLoaded(before); });
}

void MeasurementModel::SetCell(int row, int col, const std::string& bytes) {
    if (row < 0)
        return;
    store_.SetCell(static_cast<std::size_t>(row), col, bytes);
    chartFeed_.RowWritten(static_cast<std::size_t>(row));
}

void MeasurementModel::SetRowCells(int row,
                                   const std::array<std::string, MeasurementStore::kColumns>& cells,
                                   const std::array<bool, MeasurementStore::kColumns>& present) {
    if (row < 0)
        return;
    store_.SetCells(static_cast<std::size_t>(row), cells, present);
    chartFeed_.RowWritten(static_cast<std::size_t>(row));
}

// Unlike ClearRows, the rows in use stay counted, so the next reading lands below the blanked
// ones.
void MeasurementModel::ClearCells() {
    store_.ClearCells();
    receipts_.Clear();
    chartFeed_.Reread();
}

void MeasurementModel::InsertBlankRows(std::size_t at, std::size_t count) {
    store_.InsertRows(at, count);
    chartFeed_.Reread();
}

void MeasurementModel::AppendBlankRows(std::size_t count) {
    store_.AppendRows(count);
}

bool MeasurementModel::DeleteRows(std::size_t at, std::size_t count) {
    if (at >= store_.RowCount())
        return false;
    // Clamped to the end of the table: 5 rows from row 8 of 10 delete 2.
    store_.DeleteRows(at, std::min(count, store_.RowCount() - at));
    chartFeed_.Reread();
    return true;
}

CsvFileWriter::FirstValueOf MeasurementModel::FirstValues() const {
    // Captures the model itself, which must outlive the returned function.
    return [this](std::size_t row, int sensor, float& value) {
        return Chart().FirstOfRow(sensor, row, value);
    };
}

void MeasurementModel::SetSensorMask(std::uint32_t mask) {
    mask_ = mask;
    Tell([](MeasurementListener& l) { l.MaskChanged(); });
}

void MeasurementModel::ToggleSensor(int sensor) {
    // Sensors count from 1 here: sensor 3 flips bit 2, value 4.
    SetSensorMask(mask_ ^ (1u << (sensor - 1)));
}

void MeasurementModel::ShowAlarmLimits(const AlarmSettings* limits) {
    // The limits are copied; null turns the colouring off.
    if (limits)
        limits_ = *limits;
    else
        limits_.reset();
    Tell([](MeasurementListener& l) { l.LimitsChanged(); });
}

void MeasurementModel::SetNames(const SensorNames& names) {
    if (names == names_)
        return;
    names_ = names;
    Tell([](MeasurementListener& l) { l.NamesChanged(); });
}

CellLook MeasurementModel::LookOf(int row, int col) const {
    // Sensors count from 0 here, and column 2 is sensor 0.
    const int sensor = col - 2;
    if (!limits_ || sensor < 0 || sensor >= kSensors || row < 0 || row >= inUse_ ||
        !limits_->sensors[sensor].On())
        return CellLook::Normal;
    float value = 0;
    if (!Chart().FirstOfRow(sensor, static_cast<std::size_t>(row), value))
        return CellLook::Normal;
    switch (SideOf(limits_->sensors[sensor], value)) {
    case LimitSide::High:
        return CellLook::Above;
    case LimitSide::Low:
        return CellLook::Below;
    default:
        return CellLook::Normal;
    }
}

} // namespace dazod8o
