/*
 * Writes the table as text, each cell followed by a semicolon, and reads such text back into a new
 * table. Reading goes by the marker inside a field, not by its position: each recognised field
 * goes into a pending row, and a field of the last column stores that row and begins the next. The
 * caller's table is not touched; the result holds a separate one with its own counts.
 */
#include "uart/MeasurementFile.h"

#include "uart/MeasurementReply.h"
#include "uart/TextBlanks.h"

#include <array>

namespace {

constexpr int kNewTableRows = 20;

// Markers are tried in column order, so a field holding two of them goes to the lower column. The
// result is -1 when none is found.
int ColumnOf(std::string_view field) {
    for (int col = 0; col < kColumnCount; ++col)
        if (field.find(kFieldMarkers[col]) != std::string_view::npos)
            return col;
    return -1;
}

} // namespace

std::string BuildMeasurementFile(const MeasurementStore& table, int rows) {
    std::string content;
    std::string cell;
    // Asking for more rows than the table has writes just the existing ones.
    rows = std::min(rows, static_cast<int>(table.RowCount()));
    content.reserve(static_cast<std::size_t>(rows) * 100);
    for (int row = 0; row < rows; ++row)
        for (int col = 0; col < MeasurementStore::kColumns; ++col) {
            table.CellInto(static_cast<std::size_t>(row), col, cell);
            content += cell;
            content += ';';
        }
    return content;
}

LoadedMeasurements ParseMeasurementFileText(std::string_view text,
                                            const std::function<void(int)>& progress) {
    text = text.substr(0, text.find('\0'));
    LoadedMeasurements loaded;
    loaded.table.AppendRows(kNewTableRows);
    std::array<std::string, kColumnCount> cells;
    std::array<bool, kColumnCount> present{};
    bool rowStarted = false;
    int lastPercent = -1;

    std::size_t at = 0;
    for (std::size_t end = text.find(';'); end != std::string_view::npos;
         at = end + 1, end = text.find(';', at)) {
        const std::string_view field = Trim(text.substr(at, end - at));
        if (progress) {
            // Measured against the text after the cut at NUL: a field ending at byte 50 of 200
            // reports 25. Repeated values are not reported again.
            const int percent = static_cast<int>(100.0 * double(end + 1) / double(text.size()));
            if (percent != lastPercent) {
                progress(percent);
                lastPercent = percent;
            }
        }
        const int col = ColumnOf(field);
        if (col < 0)
            continue;
        cells[col] = std::string(field); // a later field for the column replaces it
        present[col] = true;
        rowStarted = true;
        ++loaded.fields;
        if (col == kColumnCount - 1) {
            loaded.table.SetCells(static_cast<std::size_t>(loaded.count), cells, present);
            // `cells` keeps its old strings; `present` alone tells which of them belong to the row
            // being read.
            present.fill(false);
            rowStarted = false;
            ++loaded.count;
            // Keeps a free row at index `count` for an unfinished last row: the 20th complete row
            // adds a 21st.
            if (loaded.count >= static_cast<int>(loaded.table.RowCount()))
                loaded.table.AppendRows(1);
        }
    }
    // Fields after the last "T8=" stay in the next row, as they were read.
    if (rowStarted)
        loaded.table.SetCells(static_cast<std::size_t>(loaded.count), cells, present);
    return loaded;
}
