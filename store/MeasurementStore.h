// Rows of ten text cells, packed for millions of measurements. A row in the
// device's usual form is kept as its numbers (24 bytes) and its text made
// again, byte for byte, when asked; any other row keeps its text, packed with
// the other such rows in large blocks.
#pragma once

#include "base/BigAllocator.h"
#include "readings/Reading.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace dazod8o {

class MeasurementStore {
public:
    static constexpr int kColumns = 10;

    std::size_t RowCount() const { return rows_.size(); }
    void AppendRows(std::size_t count);
    // Room for this many rows, taken only as they are written.
    void Reserve(std::size_t rows) { rows_.reserve(rows); }
    void InsertRows(std::size_t at, std::size_t count);
    void DeleteRows(std::size_t at, std::size_t count);
    // Every cell empty; the rows stay.
    void ClearCells();

    std::string Cell(std::size_t row, int col) const;
    // The same into a buffer the caller reuses, for whole-table passes.
    void CellInto(std::size_t row, int col, std::string& out) const;
    // All cells of a row, the row read once.
    void RowInto(std::size_t row, std::array<std::string, kColumns>& cells) const;
    // Writes each cell of a row followed by `end`, as a file holds them, and
    // returns the bytes written; kNoRoom (nothing written) when `room` is short.
    static constexpr std::size_t kNoRoom = ~std::size_t{0};
    std::size_t WriteRow(std::size_t row, char end, char* out, std::size_t room) const;
    bool RowEmpty(std::size_t row) const { return rows_[row].head == kEmptyHead; }
    void SetCell(std::size_t row, int col, std::string_view text);
    // Writes the cells whose `present` flag is set, in one go.
    void SetCells(std::size_t row, const std::array<std::string, kColumns>& cells,
                  const std::array<bool, kColumns>& present);
    // The same from text held elsewhere, copied once into the row.
    void SetCells(std::size_t row, const std::array<std::string_view, kColumns>& cells,
                  const std::array<bool, kColumns>& present);

    // Writes the row when its cells are all in the device's usual form, kept
    // as numbers; false (nothing written) otherwise.
    bool SetUsualCells(std::size_t row, const std::array<std::string_view, kColumns>& cells);
    // The readings of a row kept as numbers whose eight sensors hold plain
    // values (as the reading rules give them), without reading its text;
    // false for any other row.
    bool UsualValues(std::size_t row, SensorValues& out) const;
    // Each sensor's value of such a row, bit n of `has` set when sensor n + 1
    // has one ("-----C" has none); false for a row the rules' longer path
    // decides.
    bool UsualFirstValues(std::size_t row, std::array<float, kSensors>& values,
                          std::uint8_t& has) const;

    // The first `rows` rows as a table of their own, for a thread that
    // writes them while this one keeps growing. A copy of memory, much
    // faster than making the rows' text.
    MeasurementStore CopyOfFirstRows(std::size_t rows) const;
    // The same in two steps: room for `rows` empty rows made (and its memory
    // touched) where the page faults cost nothing, then the rows copied in.
    void MakeRoomFor(std::size_t rows);
    void CopyFirstRowsInto(MeasurementStore& room) const;
    // Bytes held, for the benchmarks.
    std::size_t MemoryBytes() const;

private:
    // A row: either the numbers of the device's usual texts, or where its
    // text is kept. head: the kind in bits 30..31; for a row of numbers the
    // width of the N: digits in bits 24..26 and their value below. time: the
    // three two-digit numbers of Time:. temps: per sensor bit 15 for '-', bit
    // 14 for a blank after the sign, the tenths below, or kNoSensor for
    // "-----C". A row of text keeps its offset in temps.
    struct Row {
        std::uint32_t head;
        std::uint8_t time[4];
        std::uint16_t temps[8];
    };
    static constexpr std::uint32_t kEmptyHead = 0;
    static constexpr std::uint32_t kNumbersKind = 1u << 30;
    static constexpr std::uint32_t kTextKind = 2u << 30;
    static constexpr std::size_t kBlockSize = 1 << 20;

    static bool ToNumbers(const std::array<std::string_view, kColumns>& cells, Row& row);
    // A cell of a row of numbers, written at `out` (room for 16); its length.
    static std::size_t NumbersCell(const Row& row, int col, char* out);
    const std::uint8_t* TextData(const Row& row) const;
    // Walks a row: f(column, marker elided, text) for each cell.
    template <class F> void ForEachCell(std::size_t row, F f) const;
    void StoreRow(std::size_t row, const std::array<std::string_view, kColumns>& cells);

    // A row of text is ten cell heads followed by the texts. A head is one
    // byte: bit 7 set when the text begins with its column's marker, which is
    // then not stored; the rest is the stored length, or 0x7F and four bytes
    // of length.
    std::vector<Row, BigAllocator<Row>> rows_;
    std::vector<std::unique_ptr<std::uint8_t[]>> blocks_;
    std::vector<std::size_t> blockSizes_;
    std::size_t used_ = 0; // bytes used in the last block
};

} // namespace dazod8o
