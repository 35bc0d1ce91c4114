/*
 * Keeps the table's rows compactly in memory and gives every cell back byte for byte. A row's head
 * tells its form: empty, numbers packed into the row itself, or text in shared blocks, which the
 * row finds by block number and offset. StoreRow tries ToNumbers first and falls back to text; the
 * readers branch on the same head bits and rebuild cells with NumbersCell or ReadHeads. Text is
 * only ever added at the end of the last block, so rows can be inserted, moved or deleted without
 * touching the blocks, and ClearCells frees the blocks together.
 */
#include "store/MeasurementStore.h"

#include <algorithm>

#include <cstring>

#include "readings/MeasurementReply.h"

namespace dazod8o {

namespace {

// Offsets carry the block in their high bits.
constexpr int kBlockShift = 40;
// A text cell's head byte: the top bit says its own column's marker was left out of the text, the
// low seven bits give the length. The length 0x7F is reserved to say that four length bytes
// follow.
constexpr std::uint8_t kMarkerElided = 0x80;
constexpr std::uint8_t kWideLength = 0x7F;

// Lengths 0 to 126 fit in the head byte; from 127 on, the head takes that byte and four more.
// StoreRow sizes a row by this, so it must agree with what StoreRow writes and ReadHeads reads.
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
            // StoreRow wrote these four bytes in the machine's own order and at whatever address
            // came next, so they are copied out rather than read through a pointer that may be
            // unaligned.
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

// Layout of a number row's head: the kind in the top two bits, the count of digits from bit 24,
// the number in the low 24 bits. "N:0042" gives width 4 and value 42, so 0x0400002A below the
// kind.
constexpr std::uint32_t kKindMask = 3u << 30;
constexpr int kWidthShift = 24;
constexpr std::uint32_t kValueMask = (1u << kWidthShift) - 1;
// A sensor's 16 bits: the sign, a blank after the sign, and the value in tenths. "T1=-12.5C"
// becomes 0x807D (125 tenths with the minus bit), "T1=+ 5.0C" becomes 0x4032.
constexpr std::uint16_t kMinus = 0x8000;
constexpr std::uint16_t kBlank = 0x4000;
constexpr std::uint16_t kTenthsMask = 0x3FFF;
constexpr std::uint16_t kNoSensor = kTenthsMask; // "-----C"
// Must match the lengths of kFieldMarkers: WriteRow adds up the room needed from these but copies
// the markers themselves.
constexpr std::size_t kMarkerLength[10] = {2, 5, 3, 3, 3, 3, 3, 3, 3, 3};

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// "Tn=" and what follows, as the device writes a sensor.
bool SensorCode(std::string_view cell, int sensor, std::uint16_t& code) {
    // The shortest cell accepted is eight characters, such as "T1=+5.0C", so at least four remain
    // between "=" and "C" and the sign can be read without another check.
    if (cell.size() < 8 || cell[0] != 'T' || cell[1] != '0' + sensor || cell[2] != '=' ||
        cell.back() != 'C')
        return false;
    std::string_view text = cell.substr(3, cell.size() - 4);
    // Compared by hand: these run for every cell of a file as it loads.
    if (text.size() == 5 && text[0] == '-' && text[1] == '-' && text[2] == '-' && text[3] == '-' &&
        text[4] == '-') {
        code = kNoSensor;
        return true;
    }
    code = 0;
    // The sign is kept apart from the value, so "-0.0" comes back with its minus.
    if (text[0] == '-')
        code |= kMinus;
    else if (text[0] != '+')
        return false;
    text.remove_prefix(1);
    if (!text.empty() && text[0] == ' ') {
        code |= kBlank;
        text.remove_prefix(1);
    }
    // Digits without a leading zero, a point, one digit.
    const std::size_t digits = text.size() < 3 ? 0 : text.size() - 2;
    // With "21.5" left, digits is 2, the point is at index 2 and the tenth at index 3. A leading
    // zero as in "05.0" is refused because the code has no place for it and NumbersCell would
    // write "5.0"; a single "0" before the point is fine.
    if (digits == 0 || digits > 4 || text[digits] != '.' || !IsDigit(text[digits + 1]) ||
        (digits > 1 && text[0] == '0'))
        return false;
    unsigned tenths = 0;
    for (std::size_t i = 0; i < digits; ++i) {
        if (!IsDigit(text[i]))
            return false;
        tenths = tenths * 10 + static_cast<unsigned>(text[i] - '0');
    }
    tenths = tenths * 10 + static_cast<unsigned>(text[digits + 1] - '0');
    // The highest value, 16383 tenths, stands for "-----", so 1638.2 is the largest reading that
    // packs. Larger ones are left to the text form.
    if (tenths >= kNoSensor)
        return false;
    code |= static_cast<std::uint16_t>(tenths);
    return true;
}

// Writes `value` as exactly `width` digits, ending at `end`.
void WriteDigits(unsigned value, std::size_t width, char* end) {
    for (std::size_t i = 0; i < width; ++i) {
        *--end = static_cast<char>('0' + value % 10);
        value /= 10;
    }
}

} // namespace

// Accepts a row only if NumbersCell can rebuild all ten cells exactly; anything else returns
// false. The head is set last, but the time and temperatures may already be overwritten when it
// refuses, so a caller must then discard or rewrite the row.
bool MeasurementStore::ToNumbers(const std::array<std::string_view, kColumns>& cells, Row& row) {
    const std::string_view number = cells[0];
    // One to seven digits: 9999999 still fits the 24 value bits, eight digits might not.
    if (number.size() < 3 || number.size() > 9 || number[0] != 'N' || number[1] != ':')
        return false;
    std::uint32_t value = 0;
    for (std::size_t i = 2; i < number.size(); ++i) {
        if (!IsDigit(number[i]))
            return false;
        value = value * 10 + static_cast<std::uint32_t>(number[i] - '0');
    }
    const std::string_view time = cells[1];
    if (time.size() != 13 || time[0] != 'T' || time[1] != 'i' || time[2] != 'm' || time[3] != 'e' ||
        time[4] != ':' || time[7] != ':' || time[10] != ':')
        return false;
    // Only digits are asked for, not a valid time of day: "Time:99:99:99" packs too and comes back
    // unchanged.
    for (int part = 0; part < 3; ++part) {
        const char high = time[5 + 3 * part], low = time[6 + 3 * part];
        if (!IsDigit(high) || !IsDigit(low))
            return false;
        row.time[part] = static_cast<std::uint8_t>((high - '0') * 10 + (low - '0'));
    }
    row.time[3] = 0;
    for (int sensor = 1; sensor <= 8; ++sensor)
        if (!SensorCode(cells[static_cast<std::size_t>(sensor + 1)], sensor, row.temps[sensor - 1]))
            return false;
    // The digit count is stored beside the value so that leading zeros survive: "N:007" is width
    // 3, value 7.
    row.head = kNumbersKind | static_cast<std::uint32_t>(number.size() - 2) << kWidthShift | value;
    return true;
}

// Writes one cell of a number row and returns its length, with no terminating zero. The longest is
// the time with 13 bytes; a sensor takes at most 12, so callers' 16-byte buffers suffice.
std::size_t MeasurementStore::NumbersCell(const Row& row, int col, char* out) {
    if (col == 0) {
        const std::size_t width = (row.head >> kWidthShift) & 7;
        out[0] = 'N';
        out[1] = ':';
        WriteDigits(row.head & kValueMask, width, out + 2 + width);
        return 2 + width;
    }
    if (col == 1) {
        std::memcpy(out, "Time:00:00:00", 13);
        // WriteDigits fills backwards from the end it is given: the hours end at offset 7, the
        // minutes at 10, the seconds at 13.
        for (int part = 0; part < 3; ++part)
            WriteDigits(row.time[part], 2, out + 7 + 3 * part);
        return 13;
    }
    const std::uint16_t code = row.temps[col - 2];
    char* p = out;
    *p++ = 'T';
    *p++ = static_cast<char>('0' + col - 1);
    *p++ = '=';
    if (code == kNoSensor) {
        std::memcpy(p, "-----", 5);
        p += 5;
    } else {
        *p++ = (code & kMinus) ? '-' : '+';
        if (code & kBlank)
            *p++ = ' ';
        const unsigned tenths = code & kTenthsMask;
        const unsigned whole = tenths / 10;
        // The width needs no storing here, since SensorCode refused leading zeros: 215 tenths has
        // whole part 21, so two digits.
        const std::size_t width = whole >= 1000 ? 4 : whole >= 100 ? 3 : whole >= 10 ? 2 : 1;
        p += width;
        WriteDigits(whole, width, p);
        *p++ = '.';
        *p++ = static_cast<char>('0' + tenths % 10);
    }
    *p++ = 'C';
    return static_cast<std::size_t>(p - out);
}

void MeasurementStore::AppendRows(std::size_t count) {
    if (count == 1)
        rows_.emplace_back(); // a file's rows come one at a time
    else
        rows_.resize(rows_.size() + count, Row{});
}

bool MeasurementStore::SetUsualCells(std::size_t row,
                                     const std::array<std::string_view, kColumns>& cells) {
    // Packed into a local row first, so a refused row leaves the table as it was and the caller
    // can take its fields one by one.
    Row packed;
    if (row >= rows_.size() || !ToNumbers(cells, packed))
        return false;
    rows_[row] = packed;
    return true;
}

// All eight sensors must be in the plain form, or the answer is false and `out` is left untouched.
bool MeasurementStore::UsualValues(std::size_t row, SensorValues& out) const {
    if (row >= rows_.size() || (rows_[row].head & kKindMask) != kNumbersKind)
        return false;
    std::array<float, kSensors> values;
    for (std::size_t n = 0; n < kSensors; ++n) {
        const std::uint16_t code = rows_[row].temps[n];
        const unsigned tenths = code & kTenthsMask;
        // "-----", a blank after the sign and four whole digits: the rules'
        // longer path decides those.
        if (code == kNoSensor || (code & kBlank) || tenths >= 10000)
            return false;
        values[n] = UsualSensorValue(code & kMinus, tenths / 10, tenths % 10);
    }
    SetUsualRow(values, out);
    return true;
}

// Unlike UsualValues, a "-----" sensor does not fail the row: its bit in `has` stays clear and its
// value is not written. With only sensors 1 and 3 reading, `has` is 5. After false, `values` and
// `has` may be half filled and mean nothing.
bool MeasurementStore::UsualFirstValues(std::size_t row, std::array<float, kSensors>& values,
                                        std::uint8_t& has) const {
    if (row >= rows_.size() || (rows_[row].head & kKindMask) != kNumbersKind)
        return false;
    has = 0;
    for (std::size_t n = 0; n < kSensors; ++n) {
        const std::uint16_t code = rows_[row].temps[n];
        if (code == kNoSensor)
            continue;
        const unsigned tenths = code & kTenthsMask;
        if ((code & kBlank) || tenths >= 10000)
            return false;
        values[n] = UsualSensorValue(code & kMinus, tenths / 10, tenths % 10);
        has |= static_cast<std::uint8_t>(1u << n);
    }
    return true;
}

// A position past the end appends instead. Text rows that move keep working, as they refer to
// blocks by number and offset, not by their own place.
void MeasurementStore::InsertRows(std::size_t at, std::size_t count) {
    if (at > rows_.size())
        at = rows_.size();
    rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(at), count, Row{});
}

void MeasurementStore::DeleteRows(std::size_t at, std::size_t count) {
    if (at >= rows_.size())
        return;
    // Compared with the rows left rather than by adding, so a huge count cannot overflow: 5 rows
    // from row 8 of 10 deletes 2. The bytes of deleted text rows stay in their blocks until the
    // table is emptied.
    if (count > rows_.size() - at)
        count = rows_.size() - at;
    const auto first = rows_.begin() + static_cast<std::ptrdiff_t>(at);
    rows_.erase(first, first + static_cast<std::ptrdiff_t>(count));
    if (rows_.empty())
        ClearCells(); // frees the blocks
    if (rows_.size() < rows_.capacity() / 4)
        rows_.shrink_to_fit(); // a table of millions emptied gives its memory back
}

// The number of rows stays the same. Every head must be emptied along with the blocks, or a text
// row would point into freed memory.
void MeasurementStore::ClearCells() {
    for (Row& row : rows_)
        row.head = kEmptyHead;
    blocks_.clear();
    blockSizes_.clear();
    used_ = 0;
}

// Only for text rows: their first eight temperature bytes hold the position instead, the block
// number above bit 40 and the offset below. Copied out because the array is only aligned for
// 16-bit values.
const std::uint8_t* MeasurementStore::TextData(const Row& row) const {
    std::uint64_t at;
    std::memcpy(&at, row.temps, sizeof at);
    return blocks_[at >> kBlockShift].get() + (at & ((std::uint64_t{1} << kBlockShift) - 1));
}

std::string MeasurementStore::Cell(std::size_t row, int col) const {
    std::string cell;
    CellInto(row, col, cell);
    return cell;
}

// Calls f for the ten cells in column order, or not at all for an empty or missing row. When
// `elided` is true the text lacks its marker and f must put it back. The view holds only during
// the call: number rows reuse one buffer for each cell.
template <class F> void MeasurementStore::ForEachCell(std::size_t row, F f) const {
    if (row >= rows_.size() || rows_[row].head == kEmptyHead)
        return;
    const Row& packed = rows_[row];
    if ((packed.head & kKindMask) == kNumbersKind) {
        char text[16];
        for (int c = 0; c < kColumns; ++c)
            f(c, false, std::string_view(text, NumbersCell(packed, c, text)));
        return;
    }
    const std::uint8_t* p = TextData(packed);
    std::size_t lengths[kColumns];
    bool elided[kColumns];
    p = ReadHeads(p, lengths, elided);
    for (int c = 0; c < kColumns; ++c) {
        f(c, elided[c], std::string_view(reinterpret_cast<const char*>(p), lengths[c]));
        p += lengths[c];
    }
}

// The strings are cleared, not replaced, so a caller reading row after row can reuse their memory;
// an empty or missing row leaves them all empty.
void MeasurementStore::RowInto(std::size_t row, std::array<std::string, kColumns>& cells) const {
    for (std::string& cell : cells)
        cell.clear();
    ForEachCell(row, [&](int col, bool elided, std::string_view text) {
        std::string& cell = cells[static_cast<std::size_t>(col)];
        if (elided)
            cell.assign(Marker(col));
        cell.append(text);
    });
}

// Writes the ten cells, each followed by `end`, and returns the bytes used. The room is checked
// before anything is written, so after kNoRoom the caller can retry the same row with a larger or
// fresh buffer. An empty or missing row is ten ends.
std::size_t MeasurementStore::WriteRow(std::size_t row, char end, char* out,
                                       std::size_t room) const {
    if (row >= rows_.size() || rows_[row].head == kEmptyHead) {
        if (room < kColumns)
            return kNoRoom;
        std::fill_n(out, kColumns, end);
        return kColumns;
    }
    const Row& packed = rows_[row];
    if ((packed.head & kKindMask) == kNumbersKind) {
        // At most 9 + 13 + 8 * 12 bytes and the ten ends.
        if (room < 128)
            return kNoRoom;
        char* p = out;
        for (int c = 0; c < kColumns; ++c) {
            p += NumbersCell(packed, c, p);
            *p++ = end;
        }
        return static_cast<std::size_t>(p - out);
    }
    const std::uint8_t* p = TextData(packed);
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
    if (row >= rows_.size() || col < 0 || col >= kColumns || rows_[row].head == kEmptyHead)
        return;
    const Row& packed = rows_[row];
    if ((packed.head & kKindMask) == kNumbersKind) {
        char text[16];
        cell.assign(text, NumbersCell(packed, col, text));
        return;
    }
    const std::uint8_t* p = TextData(packed);
    std::size_t lengths[kColumns];
    bool elided[kColumns];
    p = ReadHeads(p, lengths, elided);
    // The texts lie one after another behind the ten heads, so a cell begins after the lengths of
    // those before it.
    for (int c = 0; c < col; ++c)
        p += lengths[c];
    if (elided[col])
        cell.assign(Marker(col));
    cell.append(reinterpret_cast<const char*>(p), lengths[col]);
}

// Replaces the whole row; callers check that `row` exists. The texts must not depend on the row's
// old content, as ToNumbers writes straight into it. If it refuses, the half-written row is
// completed below as empty or text.
void MeasurementStore::StoreRow(std::size_t row,
                                const std::array<std::string_view, kColumns>& texts) {
    if (ToNumbers(texts, rows_[row]))
        return;
    std::array<std::string_view, kColumns> cells = texts;
    bool elided[kColumns];
    std::size_t size = 0;
    bool empty = true;
    for (int c = 0; c < kColumns; ++c) {
        // Tested before the marker is removed, so a cell holding just "N:" still counts as content
        // and the row is kept.
        empty = empty && cells[c].empty();
        elided[c] = StartsWithMarker(cells[c], c);
        if (elided[c])
            cells[c].remove_prefix(Marker(c).size());
        // A row with only "N:7" takes 11 bytes: head 0x81 and the "7" for the first cell, and nine
        // zero heads.
        size += HeadBytes(cells[c].size()) + cells[c].size();
    }
    // A rewritten row leaves its old bytes behind; rows are written once
    // as measurements arrive, so that stays small.
    if (empty) {
        rows_[row].head = kEmptyHead;
        return;
    }
    // A row never spans two blocks: if it does not fit, the rest of the last block stays unused. A
    // row larger than kBlockSize gets a block of its own size. `used_` counts only in the last
    // block.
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
    // Taken before used_ moves on, so it names the first head byte of this row.
    const std::uint64_t at =
        (static_cast<std::uint64_t>(blocks_.size() - 1) << kBlockShift) | used_;
    rows_[row].head = kTextKind;
    std::memcpy(rows_[row].temps, &at, sizeof at);
    used_ += size;
}

// Rows are stored whole, so the other nine cells are read back and packed again. Setting several
// cells of a text row this way leaves a dead copy each time; SetCells does it in one step.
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
    // Cells not present keep what the row holds now. They are copied out first, because StoreRow
    // overwrites the row and a number row has no stored text to point at.
    if (!whole)
        for (int c = 0; c < kColumns; ++c)
            if (!present[c]) {
                copies[c] = Cell(row, c);
                cells[c] = copies[c];
            }
    StoreRow(row, cells);
}

// Counts memory held, not memory filled: spare row capacity and the unused ends of blocks are
// included.
std::size_t MeasurementStore::MemoryBytes() const {
    std::size_t bytes = rows_.capacity() * sizeof(Row);
    for (std::size_t size : blockSizes_)
        bytes += size;
    return bytes;
}

MeasurementStore MeasurementStore::CopyOfFirstRows(std::size_t rows) const {
    MeasurementStore copy;
    copy.MakeRoomFor(std::min(rows, rows_.size()));
    CopyFirstRowsInto(copy);
    return copy;
}

// Drops the rows there were; CopyFirstRowsInto then copies no more rows than are made here.
void MeasurementStore::MakeRoomFor(std::size_t rows) {
    rows_.assign(rows, Row{});
}

// The number of rows in `room` sets how many are copied, cut to what this table has: room for 100
// and a table of 40 gives 40. Its earlier content is replaced.
void MeasurementStore::CopyFirstRowsInto(MeasurementStore& room) const {
    const std::size_t rows = std::min(room.rows_.size(), rows_.size());
    room.rows_.resize(rows);
    std::copy(rows_.begin(), rows_.begin() + static_cast<std::ptrdiff_t>(rows), room.rows_.begin());
    // Rows of text point into the blocks by number and offset: the blocks are
    // copied whole, as far as they are used.
    room.blocks_.clear();
    room.blocks_.reserve(blocks_.size());
    // Every block is copied, even if only later rows use it, so that block numbers stay valid. The
    // last one is allocated at full size but copied only up to used_, which lets the copy go on
    // adding text there.
    for (std::size_t b = 0; b < blocks_.size(); ++b) {
        const std::size_t size = blockSizes_[b];
        const std::size_t used = b + 1 == blocks_.size() ? used_ : size;
        room.blocks_.emplace_back(new std::uint8_t[size]);
        std::copy(blocks_[b].get(), blocks_[b].get() + used, room.blocks_.back().get());
    }
    room.blockSizes_ = blockSizes_;
    room.used_ = used_;
}

} // namespace dazod8o
