// The report's figures and the files it takes its alarms and gaps from.
#include "report/Report.h"
#include "report/ReportRows.h"
#include "report/ReportScan.h"

#include "alarms/AlarmActions.h"
#include "readings/ReceiptText.h"
#include "store/CsvFile.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>

#ifdef _WIN32
#include <windows.h>
#endif

namespace fs = std::filesystem;

namespace dazod8o {

namespace {

// Nine digits at most keep the sum inside an int, since 999999999 is below 2147483647. A bad
// character after good ones leaves a partial number in `value`, so callers use it only after true.
bool Number(std::string_view text, int& value) {
    if (text.empty() || text.size() > 9)
        return false;
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
    }
    return true;
}

// Days from 1970-01-01 in the Gregorian calendar, with the year counted from March so that a leap
// day comes last. For 1970-01-01 the year becomes 1969, era 4, year of era 369 and day of year
// 306; 584388 + 135080 - 719468 gives 0.
std::int64_t DaysFromCivil(long long year, int month, int day) {
    year -= month <= 2;
    // Division truncates toward zero, so negative years are moved down first: year -1 gives era -1
    // and year of era 399, never a negative remainder.
    const long long era = (year >= 0 ? year : year - 399) / 400;
    const long long yearOfEra = year - era * 400;
    // Days before a month counted from March: March gives 2 / 5 = 0, April 155 / 5 = 31, May 308 /
    // 5 = 61.
    const long long dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const long long dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

} // namespace

// The wall clock's reading on the scale ReadLocalTime uses, so the two compare directly; an offset
// of 60 minutes adds 3600000.
std::int64_t LocalMs(const ReceiptTime& time) {
    return time.unixMs + std::int64_t{time.utcOffsetMinutes} * 60000;
}

// Takes a date alone, or one with minutes, seconds or milliseconds; parts left out count as zero
// and no zone is applied. `localMs` is written only on success.
bool ReadLocalTime(const std::string& text, std::int64_t& localMs) {
    int year, month, day, hour = 0, minute = 0, second = 0, milli = 0;
    auto part = [&](std::size_t at, std::size_t count, int& value) {
        return at + count <= text.size() && Number(std::string_view(text).substr(at, count), value);
    };
    // The length is checked before text[4] and text[7] are touched.
    if (!part(0, 4, year) || text.size() < 10 || text[4] != '-' || !part(5, 2, month) ||
        text[7] != '-' || !part(8, 2, day))
        return false;
    std::size_t at = 10;
    if (text.size() > at) {
        if ((text[at] != ' ' && text[at] != 'T') || !part(at + 1, 2, hour) ||
            text.size() < at + 6 || text[at + 3] != ':' || !part(at + 4, 2, minute))
            return false;
        // Past the separator and "HH:MM", from 10 to 16, where a colon must bring seconds.
        // Milliseconds start after 19, and the text must then end at exactly 23.
        at += 6;
        if (text.size() > at) {
            if (text[at] != ':' || !part(at + 1, 2, second))
                return false;
            at += 3;
            if (text.size() > at) {
                if ((text[at] != '.' && text[at] != ',') || !part(at + 1, 3, milli) ||
                    text.size() != at + 4)
                    return false;
            }
        }
    }
    static const int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month's range has to be tested before it indexes kDays.
    if (month < 1 || month > 12 || day < 1 || day > kDays[month - 1] || hour > 23 || minute > 59 ||
        second > 59)
        return false;
    // 1970-01-02 01:00 gives (1 * 24 + 1) * 60 * 60000 = 90000000.
    localMs = ((DaysFromCivil(year, month, day) * 24 + hour) * 60 + minute) * 60000LL +
              second * 1000LL + milli;
    return true;
}

bool AlarmLocalMs(const ReportAlarm& alarm, std::int64_t& localMs) {
    return ReadLocalTime(alarm.time, localMs);
}

bool ReadReportFile(const fs::path& path, std::string& text, std::string& problem) {
    std::error_code error;
    if (!fs::exists(path, error)) {
        problem = "Nie ma pliku " + path.u8string() + ".";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    // On some systems a directory opens as a stream without error, so it is asked about
    // separately.
    if (!in || fs::is_directory(path, error)) {
        problem = "Nie można odczytać pliku " + path.u8string() + ".";
        return false;
    }
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) {
        problem = "Nie można odczytać pliku " + path.u8string() + ".";
        return false;
    }
    return true;
}

// Fails only when the file itself can't be read, and then leaves `alarms` as it was; lines that
// don't parse are skipped.
bool ReadAlarmLog(const fs::path& path, std::vector<ReportAlarm>& alarms, std::string& problem) {
    std::string text;
    if (!ReadReportFile(path, text, problem))
        return false;
    alarms.clear();
    const char separator = AlarmLogSeparator(text);
    std::optional<std::int64_t> previous;
    for (std::string_view line : CsvLines(text)) {
        AlarmLogEntry entry;
        if (!ReadAlarmLogLine(line, separator, entry))
            continue; // the header, or a line that is not the log's
        std::int64_t ms;
        // Only the first 19 characters, up to the seconds, are tested, so a longer tail doesn't
        // reject the line. `ms` serves the test alone.
        if (!ReadLocalTime(entry.time.substr(0, 19), ms))
            continue;
        ReportAlarm alarm;
        alarm.time = entry.time;
        ReceiptTime time;
        // The last time resolved is handed to the next call. An entry that doesn't resolve keeps
        // its text, has no `received`, and leaves `previous` alone.
        if (AlarmLogEntryTime(entry, previous, time)) {
            alarm.received = time;
            previous = time.unixMs;
        }
        alarm.number = entry.number;
        int sensor;
        // Names count from one and indexes from zero: "T1" becomes sensor 0. Other names leave the
        // alarm's sensor at its default, and the alarm is still kept.
        if (entry.sensor.size() == 2 && entry.sensor[0] == 'T' &&
            Number(entry.sensor.substr(1), sensor) && sensor >= 1 && sensor <= kSensors)
            alarm.sensor = sensor - 1;
        alarm.value = entry.value;
        alarm.limit = entry.limit;
        alarm.event = entry.event;
        alarm.kind = entry.kind;
        alarm.start = entry.event == "początek";
        alarms.push_back(std::move(alarm));
    }
    return true;
}

bool ReadGapFile(const fs::path& path, std::vector<ReportGap>& gaps, std::string& problem) {
    std::string text;
    if (!ReadReportFile(path, text, problem))
        return false;
    gaps.clear();
    for (std::string_view line : CsvLines(text)) {
        std::vector<std::string> f = SplitCsvLine(line, ',');
        ReportGap gap;
        // A header fails here too, as its first two fields are not times.
        if (f.size() != 4 || !ReadReceiptIsoText(f[0], gap.from) ||
            !ReadReceiptIsoText(f[1], gap.to))
            continue;
        gap.expected = std::strtoll(f[2].c_str(), nullptr, 10);
        gap.rowsBefore = std::strtoull(f[3].c_str(), nullptr, 10);
        gaps.push_back(gap);
    }
    return true;
}

// Both ends belong to the period. Times aren't assumed to rise, so the search goes through to the
// end: times 10, 50, 20 with a period of 5 to 30 give rows 0 to 2, row 1 among them. The row
// outputs stay untouched on false.
bool RowsOfPeriod(const ReceiptTimes& receipts, std::size_t rowCount, std::int64_t fromMs,
                  std::int64_t toMs, std::size_t& firstRow, std::size_t& lastRow) {
    bool any = false;
    for (std::size_t row = 0; row < rowCount; ++row) {
        ReceiptTime time;
        if (!receipts.Get(row, time))
            continue;
        if (time.unixMs < fromMs || time.unixMs > toMs)
            continue;
        if (!any)
            firstRow = row;
        lastRow = row;
        any = true;
    }
    return any;
}

std::int64_t PeriodEndOfLocal(std::int64_t localMs, bool earliest, bool* repeated) {
    ReceiptTime candidates[2];
    const int count = LocalTimeCandidates(localMs, candidates);
    if (repeated)
        *repeated = count == 2;
    // The choice relies on the candidates being in time order.
    if (count == 2)
        return earliest ? candidates[0].unixMs : candidates[1].unixMs;
    if (count == 1)
        return candidates[0].unixMs;
    // A local time the clock skips is read with the offset in force an hour later. Where 02:00 at
    // +01:00 jumps to 03:00 at +02:00, 02:30 is looked up as 03:30, 01:30 UTC, and gives 00:30
    // UTC.
    ReceiptTime after;
    if (ResolveLocalTime(localMs + 3600000, std::nullopt, after))
        return after.unixMs - 3600000;
    return localMs;
}

fs::path DefaultReportFontFolder() {
#ifdef _WIN32
    std::wstring exe(MAX_PATH, L'\0');
    for (;;) {
        const DWORD got = GetModuleFileNameW(nullptr, exe.data(), static_cast<DWORD>(exe.size()));
        if (got == 0)
            return fs::path(L"fonty");
        // A path that doesn't fit returns the full buffer size, so only a smaller count means a
        // whole path; otherwise the buffer doubles and the call is repeated.
        if (got < exe.size()) {
            exe.resize(got);
            break;
        }
        exe.resize(exe.size() * 2);
    }
    return fs::path(exe).parent_path() / L"fonty";
#else
    return "/usr/share/fonts/truetype/dejavu";
#endif
}

// --- the figures ---

RowReader::RowReader(const MeasurementStore& rows) : rows_(rows) {}

// The full parse runs only for rows the quick read refuses; both fill the same `values_`.
void RowReader::Read(std::size_t row) {
    if (!rows_.UsualValues(row, values_))
        ReadSensorValues(rows_, row, MeasurementStore::kColumns, values_);
}

// `request.rows` must be set, while receipts may be null. What the row lacks stays unset in the
// moment.
ReportMoment MomentOf(const ReportRequest& request, std::size_t row) {
    ReportMoment moment;
    moment.row = row;
    ReceiptTime time;
    if (request.receipts && request.receipts->Get(row, time))
        moment.received = time;
    std::string cell = request.rows->Cell(row, 1);
    std::string_view t = FieldValue(cell, "Time:");
    moment.deviceTime = std::string(t);
    cell = request.rows->Cell(row, 0);
    std::string_view n = FieldValue(cell, "N:");
    // At most 17 digits, which a long long holds without overflow.
    if (!n.empty() && n.size() < 18 &&
        std::all_of(n.begin(), n.end(), [](char c) { return c >= '0' && c <= '9'; }))
        moment.number = std::strtoll(std::string(n).c_str(), nullptr, 10);
    return moment;
}

// False means only that `progress` asked to stop, with `figures` left at defaults. An empty table
// or a range outside it gives default figures and true.
bool ComputeFiguresInto(const ReportRequest& request, ReportFigures& figures,
                        const ReportProgress& progress, double progressShare) {
    figures = ReportFigures();
    const MeasurementStore* store = request.rows;
    if (!store || store->RowCount() == 0 || request.firstRow > request.lastRow ||
        request.lastRow >= store->RowCount())
        return true;
    const std::size_t first = request.firstRow, last = request.lastRow;
    const std::size_t count = last - first + 1;
    ReportScan scan(request);
    RowReader reader(*store);
    for (std::size_t row = first; row <= last; ++row) {
        // Asked once per 65536 rows, first at the 65536th, so a shorter range never calls it.
        if (progress && (row - first) % 65536 == 65535 &&
            !progress(progressShare * static_cast<double>(row - first) /
                      static_cast<double>(count)))
            return false;
        ScanRow scanRow;
        ReceiptTime time;
        if (request.receipts && request.receipts->Get(row, time))
            scanRow.received = &time;
        // Bit n of `has` marks sensor n as having a value; the slower path rebuilds the mask from
        // zero.
        if (!store->UsualFirstValues(row, scanRow.values, scanRow.has)) {
            reader.Read(row);
            scanRow.has = 0;
            for (int n = 0; n < kSensors; ++n)
                if (reader.Value(n, scanRow.values[static_cast<std::size_t>(n)]))
                    scanRow.has |= static_cast<std::uint8_t>(1u << n);
        }
        scanRow.store = store;
        scanRow.storeRow = row;
        scan.Add(scanRow);
    }
    figures = scan.Finish();
    // Moments name the table's rows.
    auto shift = [&](ReportMoment& m) { m.row += first; };
    // The scan counts from 0 at the first row given to it: with `first` 500, its row 20 is the
    // table's row 520.
    shift(figures.first);
    shift(figures.last);
    for (SensorReportFigures& f : figures.sensors) {
        shift(f.minAt);
        shift(f.maxAt);
    }
    for (ReportExcursion& e : figures.excursions) {
        shift(e.from);
        shift(e.to);
    }
    for (ReportDropout& d : figures.dropouts) {
        shift(d.from);
        shift(d.to);
    }
    for (ReportGap& g : figures.gaps)
        g.rowsBefore += first;
    return true;
}

ReportFigures ComputeFigures(const ReportRequest& request) {
    ReportFigures figures;
    ComputeFiguresInto(request, figures, {}, 0);
    return figures;
}

} // namespace dazod8o
