/*
 * Writes measurements as CSV text and takes such text apart again. A single reading goes through
 * AppendCsvReading, a stored table through CsvFileWriter; both end in AppendCsvLine, so their
 * columns agree with each other and must agree with CsvHeader. For reading, CsvLines cuts the
 * text, SplitCsvLine cuts a line, FindCsvReceiptColumns finds the receipt columns in the header
 * and ReadCsvReceipt uses them on the lines after it.
 */
#include "store/CsvFile.h"

#include "base/TextBlanks.h"
#include "readings/ReceiptText.h"

#include <algorithm>
#include <iterator>
#include <optional>

namespace dazod8o {

namespace {

// In the order AppendCsvLine writes its fields: number, time, then the sensors.
constexpr std::string_view kHeader[] = {"numer",    "czas",     "czujnik1", "czujnik2", "czujnik3",
                                        "czujnik4", "czujnik5", "czujnik6", "czujnik7", "czujnik8"};
// This name and the next are also searched for when a file is read, by exact comparison, so files
// written under another name would no longer be recognised.
constexpr std::string_view kReceiptHeader = "odebrano";
constexpr std::string_view kZoneHeader = "strefa";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

using CsvValues = std::array<std::optional<float>, kSensors>;

// One line: number, time, the sensors' values and, when `receipt` is given,
// the time of receipt and (with `zone`) its offset, both empty unless `known`.
void AppendCsvLine(std::string_view numberCell, std::string_view timeCell, const CsvValues& values,
                   const ReceiptTime* receipt, bool known, bool zone, const CsvStyle& style,
                   std::string& out) {
    AppendCsvField(WithoutMarker(numberCell, "N:"), out, style.separator);
    out += style.separator;
    AppendCsvField(WithoutMarker(timeCell, "Time:"), out, style.separator);
    for (const std::optional<float>& value : values) {
        // Written even when the value is absent, so later sensors stay in their columns: a,
        // nothing, b gives ",a,,b".
        out += style.separator;
        if (value) {
            // Marks where the number begins, so only its point is replaced and the cells before it
            // stay as they are. Numbers are not quoted, so style.decimal must differ from
            // style.separator.
            const std::size_t at = out.size();
            out += ReadingText(*value);
            if (style.decimal != '.')
                std::replace(out.begin() + static_cast<std::ptrdiff_t>(at), out.end(), '.',
                             style.decimal);
        }
    }
    if (receipt) {
        out += style.separator;
        // An unknown time leaves the cells empty but keeps their separators, so the line has as
        // many fields as the header. The zone is written only along with a receipt.
        if (known)
            out += ReceiptSpreadsheetText(*receipt, style.milliseconds);
        if (zone) {
            out += style.separator;
            if (known)
                out += ReceiptOffsetText(*receipt);
        }
    }
    out += "\r\n";
}

} // namespace

std::string CsvHeader(bool withReceipt, const CsvStyle& style, bool withZone) {
    // The mark belongs at the very start of a file, so a header written with it must not follow
    // other content.
    std::string header(style.byteOrderMark ? kByteOrderMark : std::string_view());
    for (std::size_t i = 0; i < std::size(kHeader); ++i) {
        if (i > 0)
            header += style.separator;
        header += kHeader[i];
    }
    if (withReceipt) {
        header += style.separator;
        header += kReceiptHeader;
        if (withZone) {
            header += style.separator;
            header += kZoneHeader;
        }
    }
    header += "\r\n";
    return header;
}

void AppendCsvReading(const Reading& reading, bool withReceipt, std::string& out,
                      const CsvStyle& style, bool withZone) {
    CsvValues values;
    // Takes the first value of each sensor; a sensor without values leaves its cell empty.
    for (int n = 0; n < kSensors; ++n)
        if (reading.sensors.count[n] > 0)
            values[n] = reading.sensors.values[n][0];
    const std::string_view number = reading.present[0] ? reading.cells[0] : std::string_view();
    const std::string_view time = reading.present[1] ? reading.cells[1] : std::string_view();
    AppendCsvLine(number, time, values, withReceipt ? &reading.received : nullptr, true, withZone,
                  style, out);
}

// Tells from the beginning of an existing file whether lines added to it should carry the zone.
// The byte order mark decides the separator: ';' with it, ',' without.
bool CsvContinuesWithZone(std::string_view start) {
    const bool polish = start.substr(0, kByteOrderMark.size()) == kByteOrderMark;
    if (polish)
        start.remove_prefix(kByteOrderMark.size());
    // A file that is empty, or has the mark alone, has no header to follow and gets the zone. The
    // front() below also needs at least one line.
    if (start.empty())
        return true;
    const std::vector<std::string_view> lines = CsvLines(start);
    const std::vector<std::string> header = SplitCsvLine(lines.front(), polish ? ';' : ',');
    return std::find(header.begin(), header.end(), kZoneHeader) != header.end();
}

CsvReceiptColumns FindCsvReceiptColumns(const std::vector<std::string>& header) {
    CsvReceiptColumns columns;
    for (std::size_t i = 0; i < header.size(); ++i) {
        // The first column of each name wins; a name that is not found leaves its field at kNone.
        if (header[i] == kReceiptHeader && columns.receipt == CsvReceiptColumns::kNone)
            columns.receipt = i;
        else if (header[i] == kZoneHeader && columns.zone == CsvReceiptColumns::kNone)
            columns.zone = i;
    }
    return columns;
}

bool ReadCsvReceipt(const std::vector<std::string>& fields, const CsvReceiptColumns& columns,
                    std::optional<std::int64_t> previousUnixMs, ReceiptTime& out) {
    // Refuses a line too short to reach the receipt column. A zone column that is out of reach is
    // passed on as an empty text instead.
    if (columns.receipt >= fields.size())
        return false;
    const std::string_view zone =
        columns.zone < fields.size() ? std::string_view(fields[columns.zone]) : std::string_view();
    return ReadReceiptText(fields[columns.receipt], zone, previousUnixMs, out);
}

void AppendCsvField(std::string_view bytes, std::string& out, char separator) {
    // Quotes only when the text holds a quote, a line break or the separator in use; quotes inside
    // are doubled, so a"b becomes "a""b".
    const bool quoted = bytes.find_first_of("\"\r\n") != std::string_view::npos ||
                        bytes.find(separator) != std::string_view::npos;
    if (quoted)
        out += '"';
    for (char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"') {
            out += "\"\"";
        } else if (byte < 0x80) {
            out += c;
        } else {
            // Bytes from 0x80 up are taken as Latin-1 and written as two bytes of UTF-8: 0xB0
            // becomes 0xC2 0xB0. Text that is UTF-8 already would be encoded twice.
            out += static_cast<char>(0xC0 | (byte >> 6));
            out += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    if (quoted)
        out += '"';
}

CsvFileWriter::CsvFileWriter(const MeasurementStore& table, int rows, std::size_t pieceBytes)
    : table_(table), rows_(std::min(static_cast<std::size_t>(std::max(rows, 0)), table.RowCount())),
      pieceBytes_(std::max<std::size_t>(pieceBytes, 4096)) {}

void CsvFileWriter::AppendRow(std::size_t row) {
    table_.RowInto(row, cells_);
    CsvValues values;
    // Each sensor's first value, as its curve takes it: one number per field.
    if (values_) {
        for (int n = 0; n < kSensors; ++n) {
            float value = 0;
            if (values_(row, n, value))
                values[n] = value;
        }
    } else {
        std::array<std::string_view, kColumnCount> views;
        // The views point into cells_, so it must stay unchanged until ReadSensorValues is done.
        for (std::size_t c = 0; c < views.size(); ++c)
            views[c] = cells_[c];
        ReadSensorValues(views, kColumnCount, read_);
        for (std::size_t n = 0; n < kSensors; ++n)
            if (read_.count[n] > 0)
                values[n] = read_.values[n][0];
    }
    ReceiptTime time;
    const bool known = times_ && times_->Get(row, time);
    // With times_ set, the receipt and zone fields are written for each row, known or not; the
    // header from Next has to match.
    AppendCsvLine(cells_[0], cells_[1], values, times_ ? &time : nullptr, known, true, style_,
                  piece_);
}

// Returns whole lines, so a piece can pass pieceBytes_ by part of a row. The view points into
// piece_ and holds until the next call. An empty piece means the end; a table without rows still
// gives its header first.
std::string_view CsvFileWriter::Next() {
    piece_.clear();
    if (!headerDone_) {
        piece_ += CsvHeader(times_ != nullptr, style_);
        headerDone_ = true;
    }
    while (row_ < rows_ && piece_.size() < pieceBytes_)
        AppendRow(row_++);
    return piece_;
}

std::string BuildCsvFile(const MeasurementStore& table, int rows, const CsvStyle& style) {
    CsvFileWriter writer(table, rows);
    // Set before the first Next, which already builds the header from the style.
    writer.UseStyle(style);
    std::string content;
    for (std::string_view piece = writer.Next(); !piece.empty(); piece = writer.Next())
        content.append(piece);
    return content;
}

std::vector<std::string> SplitCsvLine(std::string_view line, char separator) {
    // Starts with one field, so an empty line gives one empty field and "a,,b," gives four.
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            // The doubled quote is tested before the closing one: "a,""b" reads as a,"b. A quote
            // left open runs to the end of the line.
            if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
                fields.back() += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                fields.back() += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == separator) {
            fields.emplace_back();
        } else {
            fields.back() += c;
        }
    }
    return fields;
}

// The lines are views into the caller's text, which must outlive them. "a\r\n\r\nb\r\n" gives a,
// an empty line and b; the final line break adds no line.
std::vector<std::string_view> CsvLines(std::string_view text) {
    std::vector<std::string_view> lines;
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

} // namespace dazod8o
