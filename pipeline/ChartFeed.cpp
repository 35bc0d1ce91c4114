/*
 * Keeps the chart's index in step with the table, one row at a time where it can. The table has to
 * change first: the methods size the index by its rows or read the values from them.
 */
#include "pipeline/ChartFeed.h"

#include "store/MeasurementStore.h"

namespace dazod8o {

void ChartFeed::Take(const Reading& reading, std::int64_t row) {
    const MeasurementStore& rows = table_.Rows();
    if (index_.RowCount() != rows.RowCount())
        index_.Resize(rows.RowCount());
    if (row < 0)
        return;
    // A whole reply brings its sensor values along, which spares reading them back from the row.
    if (reading.AllPresent())
        index_.RowChanged(rows, static_cast<std::size_t>(row), reading.sensors);
    else
        RowWritten(static_cast<std::size_t>(row)); // cells the reply lacked kept their text
}

void ChartFeed::RowWritten(std::size_t row) {
    const MeasurementStore& rows = table_.Rows();
    if (row >= rows.RowCount())
        return;
    SensorValues values;
    ReadSensorValues(rows, row, MeasurementStore::kColumns, values);
    index_.RowChanged(rows, row, values);
}

void ChartFeed::Adopt(ChartIndex&& index) {
    index_ = std::move(index);
    index_.Resize(table_.Rows().RowCount());
}

void ChartFeed::Reread() {
    index_.Rebuild(table_.Rows());
}

} // namespace dazod8o
