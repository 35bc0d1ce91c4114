// The measurement file: every cell of the rows in use, each followed by ";".
#pragma once

#include "store/MeasurementStore.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace dazod8o {

std::string BuildMeasurementFile(const MeasurementStore& table, int rows);

// The same text a piece at a time (about `pieceBytes` each), so a long
// history never sits in memory twice on its way to the disk.
class MeasurementFileWriter {
public:
    MeasurementFileWriter(const MeasurementStore& table, int rows,
                          std::size_t pieceBytes = std::size_t{1} << 20);
    // The next piece; empty once every row has been written.
    std::string_view Next();

private:
    const MeasurementStore& table_;
    std::size_t row_ = 0, rows_;
    std::string piece_;
    bool begun_ = false;
};

struct LoadedMeasurements {
    MeasurementStore table; // 20 rows at least, like a new table
    int count = 0;          // complete rows (each ended by its "T8=" field)
    std::size_t fields = 0; // fields that found a column
    bool full = false;      // more rows than the table can hold: not all read
    // Bytes that went into no field: NUL bytes, fields longer than any can
    // be, text after the last ";".
    std::uint64_t skippedBytes = 0;
};

// No field is longer: a longer one is skipped as it is read.
constexpr std::size_t kLongestField = std::size_t{1} << 20;

// The most rows in use a table can hold: the grid counts rows in an int and
// keeps one row beyond those in use.
constexpr std::size_t kMaxMeasurementRows = 2147483646;

// Reads a measurement file piece by piece, as it comes off the disk: a piece
// may end anywhere, even inside a field. Splits at ";", trims each field and
// puts it into the column of the first marker it holds, in table order;
// fields without a marker are dropped. A "T8=" field ends its row; a last row
// without one keeps the fields it has. NUL bytes, fields longer than
// kLongestField and text after the last ";" are skipped and counted.
class MeasurementFileReader {
public:
    explicit MeasurementFileReader(std::size_t maxRows = kMaxMeasurementRows);
    // Rows are only handed to OnRow and not kept: a file of any length is
    // read in constant memory. Call before the first piece.
    void KeepNoRows() { keepRows_ = false; }
    // Of the row OnRow was called with last, when it came in the device's
    // usual form: its values, without reading its text again.
    bool LastUsualValues(std::array<float, kSensors>& values, std::uint8_t& has) const {
        return lastUsual_ && loaded_.table.UsualFirstValues(keepRows_ ? lastRow_ : 0, values, has);
    }
    // Called with each row as it is stored (the last, unfinished one too), so
    // a caller reads its values from the text once, on the way in.
    using RowRead =
        std::function<void(std::size_t row, const std::array<std::string_view, 10>& cells,
                           const std::array<bool, 10>& present)>;
    void OnRow(RowRead onRow) { onRow_ = std::move(onRow); }
    // The file's size, when known: room for its rows is made once. Returns
    // the rows made room for.
    std::size_t ExpectBytes(std::uint64_t bytes);
    // The rows read so far.
    const MeasurementStore& Rows() const { return loaded_.table; }
    // False once nothing more will be read: the text has ended or the table
    // is full.
    bool Feed(std::string_view piece);
    // The rows read; the reader is spent.
    LoadedMeasurements Finish();

private:
    void TakeField(std::string_view field);
    // Text of a field whose ";" has not come yet.
    void KeepPartial(std::string_view text);
    // Whole rows in the device's usual form from `at` on, each taken in one
    // step, as field by field would take them; returns where it stopped.
    std::size_t TakeUsualRows(std::string_view piece, std::size_t at);
    void EndRow();

    void StoreRow();
    // Before the piece they point into goes: the row's fields copied.
    void KeepStartedRow();

    LoadedMeasurements loaded_;
    // The row's fields: in the piece being read, or in owned_.
    std::array<std::string_view, MeasurementStore::kColumns> cells_;
    std::array<std::string, MeasurementStore::kColumns> owned_;
    std::array<bool, MeasurementStore::kColumns> present_{};
    RowRead onRow_;
    bool rowStarted_ = false;
    bool ended_ = false;
    bool begun_ = false; // a piece has been read
    std::size_t maxRows_;
    bool keepRows_ = true, lastUsual_ = false;
    std::size_t lastRow_ = 0;
    std::string partial_;   // a field whose ";" has not come yet
    bool skipping_ = false; // in a field too long to keep
    std::string scrubbed_;  // a piece without its NUL bytes
};

// The same over a whole text; `progress` gets 0..100 now and then.
LoadedMeasurements ParseMeasurementFileText(std::string_view text,
                                            const std::function<void(int)>& progress = {});

} // namespace dazod8o
