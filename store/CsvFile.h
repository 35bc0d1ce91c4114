// The table as CSV for spreadsheets: a header line, then one line per
// measurement with its number, time and the eight temperatures as plain
// numbers; UTF-8, CRLF line ends, fields quoted where they need it.
#pragma once

#include "readings/Reading.h"
#include "store/MeasurementStore.h"
#include "store/ReceiptTimes.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dazod8o {

// How fields are written. The plain form (comma, decimal point, times with
// milliseconds) is for scripts and English spreadsheets; the Polish form is
// what a spreadsheet with Polish settings reads as numbers and dates without
// asking: ";" between fields, a decimal comma, times to the second and a
// UTF-8 byte order mark at the start.
struct CsvStyle {
    char separator = ',';
    char decimal = '.';
    bool byteOrderMark = false;
    bool milliseconds = true;
};
inline constexpr CsvStyle kPlainCsv{};
inline constexpr CsvStyle kPolishCsv{';', ',', true, false};

// Appends one field, quoted when it holds the separator, a quote or a line
// end. Cell bytes are characters of ISO 8859-1, as the table shows them, and
// leave as UTF-8.
void AppendCsvField(std::string_view bytes, std::string& out, char separator = ',');

// The header line; with the "odebrano" column when `withReceipt`, followed by
// "strefa" (the zone's offset) unless `withZone` is false, for a file begun
// before the zone was written.
std::string CsvHeader(bool withReceipt, const CsvStyle& style = kPlainCsv, bool withZone = true);
// The fields of one CSV line (without its line end): a field in double
// quotes may hold the separator, and a doubled quote is one.
std::vector<std::string> SplitCsvLine(std::string_view line, char separator);
// The lines of a CSV text, without their "\r\n" or "\n", a byte order mark
// at its start dropped.
std::vector<std::string_view> CsvLines(std::string_view text);
// One reading as the line the table's row would give, with its time of
// receipt and its zone last when `withReceipt` (the zone as `withZone` says).
void AppendCsvReading(const Reading& reading, bool withReceipt, std::string& out,
                      const CsvStyle& style = kPlainCsv, bool withZone = true);

// Whether rows appended to a CSV whose first bytes are `start` get the
// "strefa" column: a new or empty file does; one begun without it (an
// earlier version's) keeps its columns, so no file mixes the two.
bool CsvContinuesWithZone(std::string_view start);

// Where a CSV's header line puts the times of receipt: "odebrano" and, in
// files written since the zone is, "strefa"; kNone for a column not there.
struct CsvReceiptColumns {
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    std::size_t receipt = kNone, zone = kNone;
};
CsvReceiptColumns FindCsvReceiptColumns(const std::vector<std::string>& header);
// A row's time of receipt by those columns, old files' resolved in this
// machine's zone with the row before's time where known (ResolveLocalTime).
// False when the row has none or it does not read.
bool ReadCsvReceipt(const std::vector<std::string>& fields, const CsvReceiptColumns& columns,
                    std::optional<std::int64_t> previousUnixMs, ReceiptTime& out);

// The rows in use a piece at a time, like the measurement file.
class CsvFileWriter {
public:
    CsvFileWriter(const MeasurementStore& table, int rows,
                  std::size_t pieceBytes = std::size_t{1} << 20);
    void UseStyle(const CsvStyle& style) { style_ = style; }
    // The next piece; empty once every row has been written.
    std::string_view Next();
    // Where each sensor's first value of a row is already kept (the chart's
    // index): taken from there instead of reading the row's cells again.
    using FirstValueOf = std::function<bool(std::size_t row, int sensor, float& value)>;
    void TakeValuesFrom(FirstValueOf values) { values_ = std::move(values); }
    // When the rows' times of receipt are known (any of them), columns
    // "odebrano" and "strefa" hold each one as the PC's local date and time
    // and its zone's offset.
    void TakeReceiptTimesFrom(const ReceiptTimes* times) {
        times_ = times && times->Any() ? times : nullptr;
    }

private:
    void AppendRow(std::size_t row);

    const MeasurementStore& table_;
    std::size_t row_ = 0, rows_;
    std::size_t pieceBytes_;
    bool headerDone_ = false;
    std::string piece_;
    std::array<std::string, MeasurementStore::kColumns> cells_;
    SensorValues read_;
    FirstValueOf values_;
    const ReceiptTimes* times_ = nullptr;
    CsvStyle style_;
};

std::string BuildCsvFile(const MeasurementStore& table, int rows,
                         const CsvStyle& style = kPlainCsv);

} // namespace dazod8o
