// Rows of ten text cells, packed for millions of measurements: each row's
// cells sit together in large blocks, so a row costs its text and a few bytes.
#pragma once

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
    bool RowEmpty(std::size_t row) const { return rows_[row] == kEmptyRow; }
    void SetCell(std::size_t row, int col, std::string_view text);
    // Writes the cells whose `present` flag is set, in one go.
    void SetCells(std::size_t row, const std::array<std::string, kColumns>& cells,
                  const std::array<bool, kColumns>& present);
    // The same from text held elsewhere, copied once into the row.
    void SetCells(std::size_t row, const std::array<std::string_view, kColumns>& cells,
                  const std::array<bool, kColumns>& present);

    // Bytes held, for the benchmarks.
    std::size_t MemoryBytes() const;

private:
    static constexpr std::uint64_t kEmptyRow = ~std::uint64_t{0};
    static constexpr std::size_t kBlockSize = 1 << 20;

    const std::uint8_t* RowData(std::size_t row) const;
    // Walks a packed row: f(column, marker elided, text) for each cell.
    template <class F> void ForEachPackedCell(std::size_t row, F f) const;
    void StoreRow(std::size_t row, const std::array<std::string_view, kColumns>& cells);

    // Per row: the offset of its packed cells, or kEmptyRow. A packed row is
    // ten cell heads followed by the texts. A head is one byte: bit 7 set when
    // the text begins with its column's marker, which is then not stored;
    // the rest is the stored length, or 0x7F and four bytes of length.
    std::vector<std::uint64_t> rows_;
    std::vector<std::unique_ptr<std::uint8_t[]>> blocks_;
    std::vector<std::size_t> blockSizes_;
    std::size_t used_ = 0; // bytes used in the last block
};

} // namespace dazod8o
