#include "store/MeasurementFile.h"

#include "base/TextBlanks.h"
#include "readings/MeasurementReply.h"

#include <algorithm>
#include <array>

namespace dazod8o {

namespace {

constexpr int kNewTableRows = 20;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The column of the first marker, in table order, that the field holds
// anywhere; -1 for none. One pass over the field finds them all.
int ColumnOf(std::string_view field) {
    int column = -1;
    const auto found = [&](int col) {
        if (column < 0 || col < column)
            column = col;
    };
    for (std::size_t i = 0; i + 1 < field.size(); ++i) {
        if (field[i] == 'N' && field[i + 1] == ':')
            return 0; // the first column: nothing comes before it
        if (field[i] != 'T')
            continue;
        if (i + 4 < field.size() && field[i + 1] == 'i' && field[i + 2] == 'm' &&
            field[i + 3] == 'e' && field[i + 4] == ':')
            found(1);
        else if (i + 2 < field.size() && field[i + 2] == '=' && field[i + 1] >= '1' &&
                 field[i + 1] <= '8')
            found(2 + (field[i + 1] - '1'));
    }
    return column;
}

} // namespace

MeasurementFileWriter::MeasurementFileWriter(const MeasurementStore& table, int rows,
                                             std::size_t pieceBytes)
    : table_(table), rows_(std::min(static_cast<std::size_t>(std::max(rows, 0)), table.RowCount())),
      piece_(std::max<std::size_t>(pieceBytes, 4096), '\0') {}

std::string_view MeasurementFileWriter::Next() {
    std::size_t used = 0;
    // A file that begins with UTF-8's byte order mark has it dropped when it
    // is read, so a first cell that begins with one would lose it: an empty
    // field ahead of it keeps the file's first bytes other.
    if (!begun_) {
        begun_ = true;
        if (rows_ > 0 && table_.Cell(0, 0).rfind(kByteOrderMark, 0) == 0)
            piece_[used++] = ';';
    }
    const std::size_t first = used;
    while (row_ < rows_) {
        const std::size_t written = table_.WriteRow(row_, ';', &piece_[used], piece_.size() - used);
        if (written == MeasurementStore::kNoRoom) {
            if (used > first)
                break;                        // the row starts the next piece
            piece_.resize(piece_.size() * 2); // one row larger than a piece
            continue;
        }
        used += written;
        ++row_;
    }
    return std::string_view(piece_.data(), used);
}

std::string BuildMeasurementFile(const MeasurementStore& table, int rows) {
    MeasurementFileWriter writer(table, rows);
    std::string content;
    for (std::string_view piece = writer.Next(); !piece.empty(); piece = writer.Next())
        content.append(piece);
    return content;
}

MeasurementFileReader::MeasurementFileReader(std::size_t maxRows) : maxRows_(maxRows) {
    loaded_.table.AppendRows(kNewTableRows);
}

std::size_t MeasurementFileReader::ExpectBytes(std::uint64_t bytes) {
    // The device's rows take about 100 bytes in a file; room taken but not
    // written costs no memory.
    const std::size_t rows =
        static_cast<std::size_t>(std::min<std::uint64_t>(bytes / 80 + kNewTableRows, maxRows_ + 1));
    loaded_.table.Reserve(rows);
    return rows;
}

bool MeasurementFileReader::Feed(std::string_view piece) {
    if (ended_)
        return false;
    // A text editor's UTF-8 mark at the start belongs to no field.
    if (!begun_) {
        begun_ = true;
        if (piece.substr(0, 3) == kByteOrderMark)
            piece.remove_prefix(3);
    }
    // NUL bytes belong to no field: they are left out, counted, and the rest
    // is read on.
    if (piece.find('\0') != std::string_view::npos) {
        scrubbed_.clear();
        for (char byte : piece)
            if (byte != '\0')
                scrubbed_.push_back(byte);
        loaded_.skippedBytes += piece.size() - scrubbed_.size();
        piece = scrubbed_;
    }
    std::size_t at = 0;
    if (skipping_ || !partial_.empty()) {
        const std::size_t end = piece.find(';');
        if (end == std::string_view::npos) {
            KeepPartial(piece);
            return true;
        }
        KeepPartial(piece.substr(0, end));
        if (!skipping_)
            TakeField(partial_);
        skipping_ = false;
        partial_.clear();
        at = end + 1;
    }
    while (!loaded_.full) {
        if (!rowStarted_)
            at = TakeUsualRows(piece, at);
        const std::size_t end = piece.find(';', at);
        if (end == std::string_view::npos)
            break;
        if (end - at > kLongestField)
            loaded_.skippedBytes += end - at;
        else
            TakeField(piece.substr(at, end - at));
        at = end + 1;
    }
    if (loaded_.full) {
        ended_ = true;
        return false;
    }
    KeepStartedRow();
    KeepPartial(piece.substr(at));
    return true;
}

void MeasurementFileReader::KeepPartial(std::string_view text) {
    if (skipping_) {
        loaded_.skippedBytes += text.size();
        return;
    }
    if (partial_.size() + text.size() > kLongestField) {
        // Longer than any field can be: skipped, never held whole.
        loaded_.skippedBytes += partial_.size() + text.size();
        partial_.clear();
        skipping_ = true;
        return;
    }
    partial_.append(text);
}

std::size_t MeasurementFileReader::TakeUsualRows(std::string_view piece, std::size_t at) {
    std::array<std::string_view, MeasurementStore::kColumns> fields;
    while (static_cast<std::size_t>(loaded_.count) < maxRows_) {
        std::size_t next = at;
        for (std::string_view& field : fields) {
            const std::size_t end = piece.find(';', next);
            if (end == std::string_view::npos)
                return at;
            // Fields in the usual form hold one marker each, their own: the
            // columns come in order, as field by field would put them.
            field = Trim(piece.substr(next, end - next));
            next = end + 1;
            if (field.empty() || (field[0] != 'N' && field[0] != 'T'))
                return at;
        }
        const auto row = static_cast<std::size_t>(loaded_.count);
        if (!loaded_.table.SetUsualCells(keepRows_ ? row : 0, fields))
            return at;
        lastUsual_ = true;
        lastRow_ = row;
        cells_ = fields;
        present_.fill(true);
        if (onRow_)
            onRow_(row, cells_, present_);
        loaded_.fields += fields.size();
        EndRow();
        at = next;
    }
    return at;
}

void MeasurementFileReader::EndRow() {
    present_.fill(false);
    rowStarted_ = false;
    ++loaded_.count;
    if (keepRows_ && loaded_.count >= static_cast<int>(loaded_.table.RowCount()))
        loaded_.table.AppendRows(1);
}

void MeasurementFileReader::KeepStartedRow() {
    for (std::size_t col = 0; col < cells_.size(); ++col)
        if (present_[col] && cells_[col].data() != owned_[col].data()) {
            owned_[col].assign(cells_[col]);
            cells_[col] = owned_[col];
        }
}

void MeasurementFileReader::StoreRow() {
    const auto row = static_cast<std::size_t>(loaded_.count);
    if (keepRows_)
        loaded_.table.SetCells(row, cells_, present_);
    lastUsual_ = false;
    if (onRow_)
        onRow_(row, cells_, present_);
}

void MeasurementFileReader::TakeField(std::string_view text) {
    const std::string_view field = Trim(text);
    const int col = ColumnOf(field);
    if (col < 0)
        return;
    if (static_cast<std::size_t>(loaded_.count) >= maxRows_) {
        loaded_.full = true; // a row past the last one the table can hold
        return;
    }
    // A later field for the column replaces it. A field put together from
    // two pieces lives in partial_, which is reused: it is copied.
    if (text.data() == partial_.data()) {
        owned_[col].assign(field);
        cells_[col] = owned_[col];
    } else {
        cells_[col] = field;
    }
    present_[col] = true;
    rowStarted_ = true;
    ++loaded_.fields;
    if (col == kColumnCount - 1) {
        StoreRow();
        EndRow();
    }
}

LoadedMeasurements MeasurementFileReader::Finish() {
    // A last row cut short keeps the fields it has, as a reply would.
    if (rowStarted_ && !loaded_.full) {
        StoreRow();
        EndRow();
    }
    // Text after the last ";" ends no field.
    if (!Trim(partial_).empty())
        loaded_.skippedBytes += partial_.size();
    partial_.clear();
    return std::move(loaded_);
}

LoadedMeasurements ParseMeasurementFileText(std::string_view text,
                                            const std::function<void(int)>& progress) {
    // Pieces of about a percent each, so the progress moves while reading.
    const std::size_t piece = std::max<std::size_t>(text.size() / 100, 1 << 16);
    MeasurementFileReader reader;
    int lastPercent = -1;
    for (std::size_t at = 0; at < text.size(); at += piece) {
        const bool more = reader.Feed(text.substr(at, piece));
        if (progress) {
            const std::size_t read = std::min(text.size(), at + piece);
            const int percent = static_cast<int>(100.0 * double(read) / double(text.size()));
            if (percent != lastPercent) {
                progress(percent);
                lastPercent = percent;
            }
        }
        if (!more)
            break;
    }
    return reader.Finish();
}

} // namespace dazod8o
