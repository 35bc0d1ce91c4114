/*
 * Turns a measurement table into an .xlsx workbook with data sheets and a line chart.
 * TakeWorkbookRows copies the table's rows through WorkbookRows::Add into a compact form that
 * tells numbers, odd texts and empty cells apart. WriteWorkbook then hands that copy to a
 * WorkbookWriter, which reads it back through Number, Time, Value, Received and Zone and no longer
 * needs the table. The writer streams the data sheets row by row, adds the chart and closes the
 * book, in that order. A WorkbookProgress, when given, carries the row count and closing state out
 * and the stop request in.
 */
#include "store/Workbook.h"

#include "base/Latin1.h"
#include "base/TextBlanks.h"
#include "readings/ReceiptText.h"
#include "store/CsvFile.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iterator>
#include <limits>
#include <xlsxwriter.h>

#ifdef _WIN32
#include <cstdio>
#include <windows.h>
#endif

namespace dazod8o {

namespace {

// The workbook library takes its strings as UTF-8, so texts of cells are converted before they are
// kept.
std::string Utf8Of(std::string_view bytes) {
    std::string text;
    AppendLatin1AsUtf8(bytes, text);
    return text;
}

// Empty text is not a number here, so a caller may pass what gets through straight to Digits.
bool AllDigits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Neither checks characters nor guards against overflow: callers test AllDigits first and pass at
// most nine digits, and 999999999 still fits an int.
int Digits(std::string_view text) {
    int value = 0;
    for (char c : text)
        value = value * 10 + (c - '0');
    return value;
}

// "H:MM:SS" or "HH:MM:SS" on a 24-hour clock; -1 otherwise.
std::int32_t SecondOfDay(std::string_view text) {
    // The length test has to come before text[first + 3], which it keeps within the text.
    // "9:05:07" has its colon at 1 and length 7 = 1 + 6, and gives 9 * 3600 + 5 * 60 + 7 = 32707.
    const std::size_t first = text.find(':');
    if (first == std::string_view::npos || first == 0 || first > 2 || text.size() != first + 6 ||
        text[first + 3] != ':')
        return -1;
    const std::string_view h = text.substr(0, first), m = text.substr(first + 1, 2),
                           s = text.substr(first + 4, 2);
    if (!AllDigits(h) || !AllDigits(m) || !AllDigits(s))
        return -1;
    const int hours = Digits(h), minutes = Digits(m), seconds = Digits(s);
    if (hours > 23 || minutes > 59 || seconds > 59)
        return -1;
    return hours * 3600 + minutes * 60 + seconds;
}

#ifdef _WIN32
// The path in the ANSI code page through its short form; empty when even
// that cannot be spelled there.
std::string ShortNarrowPath(const std::filesystem::path& path) {
    // The short form is tried first, as its names are more likely to fit the code page; when
    // Windows gives none, the long path goes on to the conversion below.
    std::wstring wide = path.wstring();
    // With no buffer the call returns the size needed, ending zero included. With one it returns
    // the length without that zero, so a result below `length` means success and a larger or equal
    // one that the name no longer fits.
    const DWORD length = GetShortPathNameW(wide.c_str(), nullptr, 0);
    if (length > 0) {
        std::wstring shortName(length, L'\0');
        const DWORD written = GetShortPathNameW(wide.c_str(), shortName.data(), length);
        if (written > 0 && written < length) {
            shortName.resize(written);
            wide = shortName;
        }
    }
    // Set by Windows when a character had to be replaced by a default one. Such a path would name
    // another file, so it is given up rather than used.
    BOOL lossy = FALSE;
    const int size = WideCharToMultiByte(CP_ACP, 0, wide.c_str(), -1, nullptr, 0, nullptr, &lossy);
    if (size <= 0 || lossy)
        return {};
    // The length -1 makes Windows count and write the ending zero too, so the string is made that
    // large and then cut by one.
    std::string narrow(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_ACP, 0, wide.c_str(), -1, narrow.data(), size, nullptr, nullptr);
    narrow.resize(static_cast<std::size_t>(size - 1));
    return narrow;
}
#endif

// Spreadsheet dates count days, with the time of day as the fraction: half a day after this one is
// 25569.5.
constexpr double kUnixEpochDay = 25569.0; // 1970-01-01 as a spreadsheet date
constexpr double kMsPerDay = 86400000.0;

} // namespace

// Appends one row; its index is the row count before the call, and the side tables for texts and
// zones use that index as their key. They must therefore be filled before the push_back at the
// end.
void WorkbookRows::Add(std::string_view numberCell, std::string_view timeCell, const Values& values,
                       const ReceiptTime* received) {
    const std::size_t at = rows_.size();
    // kNone and kText have to be negative, since Number and Time take a stored value from 0 up as
    // a real one.
    Row row{};
    const std::string_view number = WithoutMarker(numberCell, "N:");
    if (number.empty()) {
        row.number = kNone;
    } else if (AllDigits(number) && number.size() <= 9) {
        // Nine digits at most, so the value fits 32 bits. Leading zeros are lost, "007" becoming
        // 7; ten digits or a stray character keep the cell as text.
        row.number = Digits(number);
    } else {
        row.number = kText;
        numberTexts_[at] = Utf8Of(number);
    }
    const std::string_view time = WithoutMarker(timeCell, "Time:");
    row.secondOfDay = time.empty() ? kNone : SecondOfDay(time);
    // An unreadable time is kept as written instead of dropped: "25:00:00" gives -1 above and ends
    // up as text.
    if (!time.empty() && row.secondOfDay < 0) {
        row.secondOfDay = kText;
        timeTexts_[at] = Utf8Of(time);
    }
    // NaN stands for a sensor without a value, which spares a flag per sensor; Value turns it back
    // into nullopt.
    for (int n = 0; n < kSensors; ++n)
        row.values[n] = values[n] ? *values[n] : std::numeric_limits<float>::quiet_NaN();
    if (received) {
        // A spreadsheet date has no zone, so the offset is added to show local time. With unixMs 0
        // and an offset of 60 minutes this is 25569 + 3600000 / 86400000, about 25569.0417, or
        // 01:00 on 1970-01-01.
        row.received =
            kUnixEpochDay +
            double(received->unixMs + std::int64_t{received->utcOffsetMinutes} * 60000) / kMsPerDay;
        anyReceived_ = true;
        // Offsets are kept as runs: a pair is added only when the offset differs from the last
        // one. Rows 0 to 99 at 60 minutes and later ones at 120 need just (0, 60) and (100, 120).
        // Rows without a time neither start nor end a run.
        if (offsets_.empty() || offsets_.back().second != received->utcOffsetMinutes)
            offsets_.emplace_back(at, received->utcOffsetMinutes);
    }
    rows_.push_back(row);
}

WorkbookRows::Field WorkbookRows::Number(std::size_t row) const {
    Field field;
    const std::int32_t number = rows_[row].number;
    if (number >= 0) {
        field.kind = Field::Number;
        field.number = number;
    } else if (number == kText) {
        field.kind = Field::Text;
        // Add stores a text whenever it sets kText, so at() finds one here.
        field.text = numberTexts_.at(row);
    }
    return field;
}

WorkbookRows::Field WorkbookRows::Time(std::size_t row) const {
    Field field;
    const std::int32_t second = rows_[row].secondOfDay;
    if (second >= 0) {
        field.kind = Field::Number;
        // A time of day is a fraction of a day: second 43200 becomes 0.5, which the "hh:mm:ss"
        // format shows as 12:00:00.
        field.number = second / 86400.0;
    } else if (second == kText) {
        field.kind = Field::Text;
        field.text = timeTexts_.at(row);
    }
    return field;
}

// An exact 0 means no time of receipt. Real ones stay far from it, as 1970 already lies at 25569.
std::optional<double> WorkbookRows::Received(std::size_t row) const {
    if (rows_[row].received == 0)
        return std::nullopt;
    return rows_[row].received;
}

WorkbookRows::Field WorkbookRows::Zone(std::size_t row) const {
    Field field;
    // This test also guards the search below: a row with a time has a run begun at or before it,
    // so std::prev never steps before the first pair.
    if (rows_[row].received == 0)
        return field;
    // The last run begun at or before the row.
    const auto run = std::upper_bound(
        offsets_.begin(), offsets_.end(), row,
        [](std::size_t at, const std::pair<std::size_t, int>& r) { return at < r.first; });
    field.kind = Field::Text;
    field.text = ReceiptOffsetText(ReceiptTime{0, std::prev(run)->second});
    return field;
}

std::optional<float> WorkbookRows::Value(std::size_t row, int sensor) const {
    const float value = rows_[row].values[sensor];
    if (std::isnan(value))
        return std::nullopt;
    return value;
}

// Takes at most `rows` rows; a negative count gives none and one past the table's end is cut to
// its size. With `values` set, only the first two cells are read as text and the sensors come from
// that function; otherwise the whole row's text is read and parsed.
WorkbookRows TakeWorkbookRows(const MeasurementStore& table, int rows, const FirstValueOf& values,
                              const ReceiptTimes* times) {
    WorkbookRows taken;
    const std::size_t count =
        std::min(static_cast<std::size_t>(std::max(rows, 0)), table.RowCount());
    // These buffers live outside the loop so that their memory is reused from row to row.
    std::string number, time;
    std::array<std::string, MeasurementStore::kColumns> cells;
    SensorValues read;
    for (std::size_t row = 0; row < count; ++row) {
        WorkbookRows::Values first;
        if (values) {
            table.CellInto(row, 0, number);
            table.CellInto(row, 1, time);
            for (int n = 0; n < kSensors; ++n) {
                // When the function returns false the optional stays empty, so a missing value is
                // not mistaken for 0.
                float value = 0;
                if (values(row, n, value))
                    first[n] = value;
            }
        } else {
            table.RowInto(row, cells);
            number = cells[0];
            time = cells[1];
            // The views point into `cells`, which RowInto refills, so they are made anew for each
            // row.
            std::array<std::string_view, kColumnCount> views;
            for (std::size_t c = 0; c < views.size(); ++c)
                views[c] = cells[c];
            ReadSensorValues(views, kColumnCount, read);
            // A sensor cell can yield several values; the workbook holds the first.
            for (int n = 0; n < kSensors; ++n)
                if (read.count[n] > 0)
                    first[n] = read.values[n][0];
        }
        ReceiptTime received;
        const bool known = times && times->Get(row, received);
        taken.Add(number, time, first, known ? &received : nullptr);
    }
    return taken;
}

// Compares the last five characters without regard to ASCII case, so "A.XLSX" passes. Only the
// name's side is lowered, as the suffix is already in lower case.
bool IsWorkbookName(std::string_view name) {
    constexpr std::string_view kSuffix = ".xlsx";
    if (name.size() < kSuffix.size())
        return false;
    const std::string_view end = name.substr(name.size() - kSuffix.size());
    return std::equal(end.begin(), end.end(), kSuffix.begin(), [](char a, char b) {
        return (a >= 'A' && a <= 'Z' ? char(a - 'A' + 'a') : a) == b;
    });
}

namespace {

constexpr int kColumnsBeforeSensors = 2; // numer, czas

// The decimal the value was read from (21.53, not 21.530000686645508): the
// shortest text that gives the float back, read as a double.
double AsDecimal(float value) {
    const std::string text = ReadingText(value);
    // Starts as the float itself, which from_chars leaves in place if the text cannot be read.
    double decimal = value;
    std::from_chars(text.data(), text.data() + text.size(), decimal);
    return decimal;
}

// Writes one workbook and is used once, since the book, the first error and the sensors seen are
// not reset between calls. It refers to the rows and the layout without copying them, so both must
// outlive it.
class WorkbookWriter {
public:
    WorkbookWriter(const WorkbookRows& rows, const WorkbookLayout& layout)
        : rows_(rows), layout_(layout) {}

    bool Write(const char* file, char* tmpdir, WorkbookProgress* progress, std::string& error);

private:
    // Row 1's text of column `col` of a data sheet.
    std::string HeaderOf(int col) const;
    lxw_worksheet* NewDataSheet(int number);
    void WriteField(lxw_worksheet* sheet, lxw_row_t row, lxw_col_t col,
                    const WorkbookRows::Field& field, lxw_format* format);
    void AddChart();

    const WorkbookRows& rows_;
    const WorkbookLayout& layout_;
    lxw_workbook* book_ = nullptr;
    // The formats belong to the book and are freed with it by workbook_close, so none may be used
    // after that.
    lxw_format* header_ = nullptr;
    lxw_format* time_ = nullptr;
    lxw_format* received_ = nullptr;
    lxw_format* temperature_ = nullptr;
    // The first failure met by WriteField; later ones do not replace it, as the first is the
    // likeliest cause.
    lxw_error first_ = LXW_NO_ERROR;
    // Set per sensor once a value of it has been written to a data sheet; AddChart draws curves
    // for these sensors only.
    std::array<bool, kSensors> seen_{};
    lxw_worksheet* chartData_ = nullptr; // thinned points, when the rows are many
};

// `col` must be 0 to 11 and is not checked. The sensor columns use the layout's names with the
// fixed header as the fallback.
std::string WorkbookWriter::HeaderOf(int col) const {
    static const char* const kHeader[] = {"numer",    "czas",     "czujnik1", "czujnik2",
                                          "czujnik3", "czujnik4", "czujnik5", "czujnik6",
                                          "czujnik7", "czujnik8", "odebrano", "strefa"};
    const int sensor = col - kColumnsBeforeSensors;
    if (sensor >= 0 && sensor < kSensors)
        return layout_.names.Or(sensor, kHeader[col]);
    return kHeader[col];
}

lxw_worksheet* WorkbookWriter::NewDataSheet(int number) {
    // AddChart refers to the first sheet as "Pomiary", so the two names must stay the same.
    // Further sheets are "Pomiary 2", "Pomiary 3" and so on.
    const std::string name = number == 1 ? "Pomiary" : "Pomiary " + std::to_string(number);
    lxw_worksheet* sheet = workbook_add_worksheet(book_, name.c_str());
    if (!sheet)
        return nullptr;
    const int columns = kColumnsBeforeSensors + kSensors + (rows_.AnyReceived() ? 2 : 0);
    worksheet_set_column(sheet, 0, 0, 9, nullptr);
    worksheet_set_column(sheet, 1, 1, 10, nullptr);
    worksheet_set_column(sheet, 2, 9, 10, nullptr);
    if (rows_.AnyReceived()) {
        worksheet_set_column(sheet, 10, 10, 24, nullptr);
        worksheet_set_column(sheet, 11, 11, 8, nullptr);
    }
    worksheet_freeze_panes(sheet, 1, 0);
    // The header is row 0 and must be written before the data, because the constant-memory mode
    // set in Write cannot go back to an earlier row.
    for (int col = 0; col < columns; ++col)
        worksheet_write_string(sheet, 0, static_cast<lxw_col_t>(col), HeaderOf(col).c_str(),
                               header_);
    return sheet;
}

// A field that is neither number nor text writes nothing and leaves the cell empty. Text goes out
// without the format, which is meant for numbers.
void WorkbookWriter::WriteField(lxw_worksheet* sheet, lxw_row_t row, lxw_col_t col,
                                const WorkbookRows::Field& field, lxw_format* format) {
    lxw_error result = LXW_NO_ERROR;
    if (field.kind == WorkbookRows::Field::Number)
        result = worksheet_write_number(sheet, row, col, field.number, format);
    else if (field.kind == WorkbookRows::Field::Text)
        result = worksheet_write_string(sheet, row, col, field.text.c_str(), nullptr);
    if (result != LXW_NO_ERROR && first_ == LXW_NO_ERROR)
        first_ = result;
}

bool WorkbookWriter::Write(const char* file, char* tmpdir, WorkbookProgress* progress,
                           std::string& error) {
    lxw_workbook_options options{};
    // The library then holds only the current row in memory and puts earlier ones in temporary
    // files, so a long table does not fill memory. The price is that each sheet must be written
    // from top to bottom.
    options.constant_memory = LXW_TRUE;
    options.tmpdir = tmpdir;
    book_ = workbook_new_opt(file, &options);
    if (!book_) {
        error = "nie można utworzyć pliku";
        return false;
    }
    header_ = workbook_add_format(book_);
    format_set_bold(header_);
    time_ = workbook_add_format(book_);
    format_set_num_format(time_, "hh:mm:ss");
    received_ = workbook_add_format(book_);
    format_set_num_format(received_, "yyyy-mm-dd hh:mm:ss.000");
    // The device reads tenths: one decimal always, so 22 stands as 22.0 beside 21.7.
    temperature_ = workbook_add_format(book_);
    format_set_num_format(temperature_, "0.0");
    // The file says which program wrote it (the library has no way to name
    // the application itself in docProps/app.xml).
    lxw_doc_properties properties{};
    properties.title = const_cast<char*>("Pomiary temperatury");
    properties.subject = const_cast<char*>("Pomiary ośmiu czujników temperatury");
    properties.author = const_cast<char*>("Dazod8O");
    properties.comments = const_cast<char*>("Zapisano programem Dazod8O " DAZOD8O_VERSION);
    workbook_set_properties(book_, &properties);

    const std::size_t count = rows_.Size();
    lxw_worksheet* sheet = nullptr;
    int sheetNumber = 0;
    lxw_row_t row = 0;
    for (std::size_t at = 0; at < count; ++at) {
        if (progress && progress->stop.load(std::memory_order_relaxed))
            break;
        // Data starts in row 1 below the header, so a sheet holds exactly rowsPerSheet rows. With
        // a limit of 3, seven rows fill sheets of 3, 3 and 1.
        if (!sheet || row > layout_.rowsPerSheet) {
            sheet = NewDataSheet(++sheetNumber);
            row = 1;
            if (!sheet)
                break;
        }
        WriteField(sheet, row, 0, rows_.Number(at), nullptr);
        WriteField(sheet, row, 1, rows_.Time(at), time_);
        for (int n = 0; n < kSensors; ++n)
            if (const std::optional<float> value = rows_.Value(at, n)) {
                worksheet_write_number(sheet, row,
                                       static_cast<lxw_col_t>(kColumnsBeforeSensors + n),
                                       AsDecimal(*value), temperature_);
                seen_[n] = true;
            }
        if (const std::optional<double> received = rows_.Received(at)) {
            worksheet_write_number(sheet, row, kColumnsBeforeSensors + kSensors, *received,
                                   received_);
            WriteField(sheet, row, kColumnsBeforeSensors + kSensors + 1, rows_.Zone(at), nullptr);
        }
        ++row;
        // Reported every 4096 rows, starting with row 0, to keep the shared counter out of the
        // inner work. Relaxed order is enough, as no other data depends on the count.
        if (progress && at % 4096 == 0)
            progress->rowsWritten.store(at, std::memory_order_relaxed);
    }
    // Read once, so that the chart, the close and the result all follow the same answer. A stop
    // asked for after this point no longer has an effect here.
    const bool stopped = progress && progress->stop.load();
    if (!stopped && sheet && first_ == LXW_NO_ERROR)
        AddChart();
    // Announced before the close, which assembles the whole file and can take long without any
    // further progress.
    if (progress) {
        progress->rowsWritten.store(count, std::memory_order_relaxed);
        progress->closing.store(true);
    }
    // Runs after a stop or an error too, because it also frees the book and its formats.
    const lxw_error closed = workbook_close(book_);
    // Tested before `sheet`: a stop ahead of the first row leaves no sheet either, and would
    // otherwise be reported as a failure to add one.
    if (stopped) {
        error = "przerwano";
        return false;
    }
    if (!sheet) {
        error = "nie można dodać arkusza";
        return false;
    }
    // An error while writing cells goes before one from the close, which may only follow from it.
    if (first_ != LXW_NO_ERROR || closed != LXW_NO_ERROR) {
        error = lxw_strerror(first_ != LXW_NO_ERROR ? first_ : closed);
        return false;
    }
    return true;
}

void WorkbookWriter::AddChart() {
    const std::size_t count = rows_.Size();
    // The second test is needed because curves over the table's own cells read a single sheet;
    // rows spread over several have to be gathered on one first.
    const bool thinned = count > layout_.chartPoints || count > layout_.rowsPerSheet;
    // Few rows: the curves read the table's own cells. Many: evenly thinned
    // points on a hidden sheet of their own, so the file stays small.
    // A table without a single value has nothing to draw.
    if (std::none_of(seen_.begin(), seen_.end(), [](bool seen) { return seen; }))
        return;
    lxw_chart* chart = workbook_add_chart(book_, LXW_CHART_LINE);
    lxw_chartsheet* chartSheet = workbook_add_chartsheet(book_, "Wykres");
    if (!chart || !chartSheet)
        return;
    const char* dataSheet = "Pomiary";
    // Rows 1 to `count`, as row 0 holds the header.
    lxw_row_t last = static_cast<lxw_row_t>(count);
    int valueColumn = kColumnsBeforeSensors;
    if (thinned) {
        dataSheet = "Dane wykresu";
        chartData_ = workbook_add_worksheet(book_, dataSheet);
        if (!chartData_)
            return;
        worksheet_write_string(chartData_, 0, 0, "numer", header_);
        for (int n = 0; n < kSensors; ++n)
            worksheet_write_string(chartData_, 0, static_cast<lxw_col_t>(1 + n),
                                   HeaderOf(kColumnsBeforeSensors + n).c_str(), header_);
        // Rounded up so that at most chartPoints points result; chartPoints must not be 0. For
        // 2500 rows and 1000 points the step is 3499 / 1000 = 3, which gives 834 points. A step of
        // 1 remains when only the sheet limit was exceeded.
        const std::size_t step = (count + layout_.chartPoints - 1) / layout_.chartPoints;
        lxw_row_t row = 1;
        for (std::size_t at = 0; at < count; at += step, ++row) {
            WriteField(chartData_, row, 0, rows_.Number(at), nullptr);
            for (int n = 0; n < kSensors; ++n)
                if (const std::optional<float> value = rows_.Value(at, n))
                    worksheet_write_number(chartData_, row, static_cast<lxw_col_t>(1 + n),
                                           AsDecimal(*value), temperature_);
        }
        worksheet_hide(chartData_);
        // The loop leaves `row` one past the last point written.
        last = row - 1;
        // The hidden sheet has no time column, so its sensors begin at column 1 instead of 2.
        valueColumn = 1;
    }
    for (int n = 0; n < kSensors; ++n) {
        if (!seen_[n])
            continue;
        lxw_chart_series* series = chart_add_series(chart, nullptr, nullptr);
        // Column 0 holds the row numbers on both kinds of sheet, so the categories need no case of
        // their own.
        chart_series_set_categories(series, dataSheet, 1, 0, last, 0);
        chart_series_set_values(series, dataSheet, 1, static_cast<lxw_col_t>(valueColumn + n), last,
                                static_cast<lxw_col_t>(valueColumn + n));
        const std::string name = layout_.names.Or(n, "czujnik " + std::to_string(n + 1));
        // A name starting with '=' would be taken for a formula: the series
        // then reads it from its column's header, which holds it as text.
        if (name[0] == '=')
            chart_series_set_name_range(series, dataSheet, 0,
                                        static_cast<lxw_col_t>(valueColumn + n));
        else
            chart_series_set_name(series, name.c_str());
        lxw_chart_line line{};
        line.color = layout_.colours[n];
        line.width = 1.25;
        chart_series_set_line(series, &line);
    }
    chart_axis_set_name(chart->x_axis, "numer pomiaru");
    chart_axis_set_name(chart->y_axis, "temperatura [°C]");
    // Below-zero curves would otherwise run under the numbers, which sit
    // where the axis crosses 0 °C.
    chart_axis_set_label_position(chart->x_axis, LXW_CHART_AXIS_LABEL_POSITION_LOW);
    chart_legend_set_position(chart, LXW_CHART_LEGEND_BOTTOM);
    chartsheet_set_chart(chartSheet, chart);
}

} // namespace

bool WriteWorkbook(const std::filesystem::path& file, const WorkbookRows& rows,
                   const WorkbookLayout& layout, WorkbookProgress* progress, std::string& error) {
    WorkbookWriter writer(rows, layout);
#ifdef _WIN32
    // The library opens its files by narrow names in the system's code page,
    // which cannot spell every folder: hand it the short names, which it can.
    {
        // A file has a short name only once it exists, so an empty one is made before
        // ShortNarrowPath is asked. This also reports a path that cannot be written before the
        // workbook is begun, and empties a file already there.
        std::FILE* created = _wfopen(file.c_str(), L"wb");
        if (!created) {
            error = "nie można utworzyć pliku";
            return false;
        }
        std::fclose(created);
    }
    std::string name = ShortNarrowPath(file);
    wchar_t temp[MAX_PATH + 1];
    const DWORD tempLength = GetTempPathW(MAX_PATH + 1, temp);
    // An empty result is no failure: Write then gets a null pointer and the library picks its own
    // temporary folder. The string stays alive here until Write returns, as the library keeps
    // using the pointer.
    std::string tmpdir = tempLength > 0 ? ShortNarrowPath(std::filesystem::path(temp)) : "";
    if (name.empty()) {
        error = "nazwy folderu nie da się przekazać bibliotece skoroszytów";
        return false;
    }
    return writer.Write(name.c_str(), tmpdir.empty() ? nullptr : tmpdir.data(), progress, error);
#else
    // Paths are narrow here already, so the name goes to the library unchanged.
    return writer.Write(file.c_str(), nullptr, progress, error);
#endif
}

} // namespace dazod8o
