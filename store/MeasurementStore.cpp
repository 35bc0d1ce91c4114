#include "store/MeasurementStore.h"

#include <algorithm>

#include <cstring>

#include "readings/MeasurementReply.h"

namespace dazod8o {

namespace {

// Offsets carry the block in their high bits.
constexpr int kBlockShift = 40;
constexpr std::uint8_t kMarkerElided = 0x80;
constexpr std::uint8_t kWideLength = 0x7F;

std::size_t HeadBytes(std::size_t length) {
    return length < kWideLength ? 1 : 5;
}

std::string_view Marker(int col) {
    return kFieldMarkers[col];
}

// The ten cell heads at the start of a packed row; returns where the texts begin.
const std::uint8_t* ReadHeads(const std::uint8_t* p, std::size_t (&lengths)[10],
                              bool (&elided)[10]) {
    for (int c = 0; c < 10; ++c) {
        elided[c] = (*p & kMarkerElided) != 0;
        const std::uint8_t length = *p++ & ~kMarkerElided;
        if (length < kWideLength) {
            lengths[c] = length;
        } else {
            std::uint32_t wide;
            std::memcpy(&wide, p, 4);
            lengths[c] = wide;
            p += 4;
        }
    }
    return p;
}

bool StartsWithMarker(std::string_view cell, int col) {
    return cell.substr(0, Marker(col).size()) == Marker(col);
}

} // namespace

void MeasurementStore::AppendRows(std::size_t count) {
    rows_.resize(rows_.size() + count, kEmptyRow);
}

void MeasurementStore::InsertRows(std::size_t at, std::size_t count) {
    if (at > rows_.size())
        at = rows_.size();
    rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(at), count, kEmptyRow);
}

void MeasurementStore::DeleteRows(std::size_t at, std::size_t count) {
    if (at >= rows_.size())
        return;
    if (count > rows_.size() - at)
        count = rows_.size() - at;
    const auto first = rows_.begin() + static_cast<std::ptrdiff_t>(at);
    rows_.erase(first, first + static_cast<std::ptrdiff_t>(count));
    if (rows_.empty())
        ClearCells(); // frees the blocks
}

void MeasurementStore::ClearCells() {
    for (std::uint64_t& row : rows_)
        row = kEmptyRow;
    blocks_.clear();
    blockSizes_.clear();
    used_ = 0;
}

const std::uint8_t* MeasurementStore::RowData(std::size_t row) const {
    const std::uint64_t at = rows_[row];
    return blocks_[at >> kBlockShift].get() + (at & ((std::uint64_t{1} << kBlockShift) - 1));
}

std::string MeasurementStore::Cell(std::size_t row, int col) const {
    std::string cell;
    CellInto(row, col, cell);
    return cell;
}

template <class F> void MeasurementStore::ForEachPackedCell(std::size_t row, F f) const {
    if (row >= rows_.size() || rows_[row] == kEmptyRow)
        return;
    const std::uint8_t* p = RowData(row);
    std::size_t lengths[kColumns];
    bool elided[kColumns];
    p = ReadHeads(p, lengths, elided);
    for (int c = 0; c < kColumns; ++c) {
        f(c, elided[c], std::string_view(reinterpret_cast<const char*>(p), lengths[c]));
        p += lengths[c];
    }
}

void MeasurementStore::RowInto(std::size_t row, std::array<std::string, kColumns>& cells) const {
    for (std::string& cell : cells)
        cell.clear();
    ForEachPackedCell(row, [&](int col, bool elided, std::string_view text) {
        std::string& cell = cells[static_cast<std::size_t>(col)];
        if (elided)
            cell.assign(Marker(col));
        cell.append(text);
    });
}

std::size_t MeasurementStore::WriteRow(std::size_t row, char end, char* out,
                                       std::size_t room) const {
    static constexpr std::size_t kMarkerLength[kColumns] = {2, 5, 3, 3, 3, 3, 3, 3, 3, 3};
    if (row >= rows_.size() || rows_[row] == kEmptyRow) {
        if (room < kColumns)
            return kNoRoom;
        std::fill_n(out, kColumns, end);
        return kColumns;
    }
    const std::uint8_t* p = RowData(row);
    std::size_t lengths[kColumns];
    bool elided[kColumns];
    p = ReadHeads(p, lengths, elided);
    std::size_t total = kColumns;
    for (int c = 0; c < kColumns; ++c)
        total += lengths[c] + (elided[c] ? kMarkerLength[c] : 0);
    if (total > room)
        return kNoRoom;
    // Cells are a few bytes each: plain loops beat a call per copy.
    for (int c = 0; c < kColumns; ++c) {
        if (elided[c])
            for (const char* m = kFieldMarkers[c]; *m; ++m)
                *out++ = *m;
        for (std::size_t i = 0; i < lengths[c]; ++i)
            *out++ = static_cast<char>(*p++);
        *out++ = end;
    }
    return total;
}

void MeasurementStore::CellInto(std::size_t row, int col, std::string& cell) const {
    cell.clear();
    if (row >= rows_.size() || col < 0 || col >= kColumns || rows_[row] == kEmptyRow)
        return;
    const std::uint8_t* p = RowData(row);
    std::size_t lengths[kColumns];
    bool elided[kColumns];
    p = ReadHeads(p, lengths, elided);
    for (int c = 0; c < col; ++c)
        p += lengths[c];
    if (elided[col])
        cell.assign(Marker(col));
    cell.append(reinterpret_cast<const char*>(p), lengths[col]);
}

void MeasurementStore::StoreRow(std::size_t row,
                                const std::array<std::string_view, kColumns>& texts) {
    std::array<std::string_view, kColumns> cells = texts;
    bool elided[kColumns];
    std::size_t size = 0;
    bool empty = true;
    for (int c = 0; c < kColumns; ++c) {
        empty = empty && cells[c].empty();
        elided[c] = StartsWithMarker(cells[c], c);
        if (elided[c])
            cells[c].remove_prefix(Marker(c).size());
        size += HeadBytes(cells[c].size()) + cells[c].size();
    }
    // A rewritten row leaves its old bytes behind; rows are written once
    // as measurements arrive, so that stays small.
    if (empty) {
        rows_[row] = kEmptyRow;
        return;
    }
    if (blocks_.empty() || used_ + size > blockSizes_.back()) {
        const std::size_t blockSize = size > kBlockSize ? size : kBlockSize;
        blocks_.emplace_back(new std::uint8_t[blockSize]); // no need to zero it
        blockSizes_.push_back(blockSize);
        used_ = 0;
    }
    std::uint8_t* p = blocks_.back().get() + used_;
    for (int c = 0; c < kColumns; ++c) {
        const std::uint8_t flag = elided[c] ? kMarkerElided : 0;
        if (cells[c].size() < kWideLength) {
            *p++ = static_cast<std::uint8_t>(flag | cells[c].size());
        } else {
            *p++ = static_cast<std::uint8_t>(flag | kWideLength);
            const auto wide = static_cast<std::uint32_t>(cells[c].size());
            std::memcpy(p, &wide, 4);
            p += 4;
        }
    }
    for (std::string_view cell : cells) {
        std::memcpy(p, cell.data(), cell.size());
        p += cell.size();
    }
    rows_[row] = (static_cast<std::uint64_t>(blocks_.size() - 1) << kBlockShift) | used_;
    used_ += size;
}

void MeasurementStore::SetCell(std::size_t row, int col, std::string_view text) {
    if (row >= rows_.size() || col < 0 || col >= kColumns)
        return;
    std::array<std::string, kColumns> copies;
    std::array<std::string_view, kColumns> cells;
    for (int c = 0; c < kColumns; ++c) {
        copies[c] = c == col ? std::string(text) : Cell(row, c);
        cells[c] = copies[c];
    }
    StoreRow(row, cells);
}

void MeasurementStore::SetCells(std::size_t row, const std::array<std::string, kColumns>& text,
                                const std::array<bool, kColumns>& present) {
    std::array<std::string_view, kColumns> cells;
    for (int c = 0; c < kColumns; ++c)
        cells[c] = text[c];
    SetCells(row, cells, present);
}

void MeasurementStore::SetCells(std::size_t row, const std::array<std::string_view, kColumns>& text,
                                const std::array<bool, kColumns>& present) {
    if (row >= rows_.size())
        return;
    std::array<std::string_view, kColumns> cells = text;
    std::array<std::string, kColumns> copies;
    const bool whole = std::all_of(present.begin(), present.end(), [](bool p) { return p; });
    if (!whole)
        for (int c = 0; c < kColumns; ++c)
            if (!present[c]) {
                copies[c] = Cell(row, c);
                cells[c] = copies[c];
            }
    StoreRow(row, cells);
}

std::size_t MeasurementStore::MemoryBytes() const {
    std::size_t bytes = rows_.capacity() * sizeof(std::uint64_t);
    for (std::size_t size : blockSizes_)
        bytes += size;
    return bytes;
}

} // namespace dazod8o
