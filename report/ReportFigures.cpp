// The report's figures and the files it takes its alarms and gaps from.
#include "report/Report.h"
#include "report/ReportRows.h"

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

std::int64_t DaysFromCivil(long long year, int month, int day) {
    year -= month <= 2;
    const long long era = (year >= 0 ? year : year - 399) / 400;
    const long long yearOfEra = year - era * 400;
    const long long dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const long long dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

} // namespace

std::int64_t LocalMs(const ReceiptTime& time) {
    return time.unixMs + std::int64_t{time.utcOffsetMinutes} * 60000;
}

bool ReadLocalTime(const std::string& text, std::int64_t& localMs) {
    int year, month, day, hour = 0, minute = 0, second = 0, milli = 0;
    auto part = [&](std::size_t at, std::size_t count, int& value) {
        return at + count <= text.size() && Number(std::string_view(text).substr(at, count), value);
    };
    if (!part(0, 4, year) || text.size() < 10 || text[4] != '-' || !part(5, 2, month) ||
        text[7] != '-' || !part(8, 2, day))
        return false;
    std::size_t at = 10;
    if (text.size() > at) {
        if ((text[at] != ' ' && text[at] != 'T') || !part(at + 1, 2, hour) ||
            text.size() < at + 6 || text[at + 3] != ':' || !part(at + 4, 2, minute))
            return false;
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
    if (month < 1 || month > 12 || day < 1 || day > kDays[month - 1] || hour > 23 || minute > 59 ||
        second > 59)
        return false;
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

bool ReadAlarmLog(const fs::path& path, std::vector<ReportAlarm>& alarms, std::string& problem) {
    std::string text;
    if (!ReadReportFile(path, text, problem))
        return false;
    alarms.clear();
    // The Polish form starts with a byte order mark and parts its fields by ";".
    const char separator = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? ';' : ',';
    for (std::string_view line : CsvLines(text)) {
        std::vector<std::string> f = SplitCsvLine(line, separator);
        std::int64_t ms;
        if (f.size() != 7 || !ReadLocalTime(f[0], ms))
            continue; // the header, or a line that is not the log's
        ReportAlarm alarm;
        alarm.time = f[0];
        alarm.number = f[1];
        int sensor;
        if (f[2].size() == 2 && f[2][0] == 'T' && Number(f[2].substr(1), sensor) && sensor >= 1 &&
            sensor <= kSensors)
            alarm.sensor = sensor - 1;
        alarm.value = f[3];
        alarm.limit = f[4];
        alarm.event = f[5];
        alarm.kind = f[6];
        alarm.start = f[5] == "początek";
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
        if (f.size() != 4 || !ReadReceiptIsoText(f[0], gap.from) ||
            !ReadReceiptIsoText(f[1], gap.to))
            continue;
        gap.expected = std::strtoll(f[2].c_str(), nullptr, 10);
        gap.rowsBefore = std::strtoull(f[3].c_str(), nullptr, 10);
        gaps.push_back(gap);
    }
    return true;
}

bool RowsOfPeriod(const ReceiptTimes& receipts, std::size_t rowCount, std::int64_t fromLocalMs,
                  std::int64_t toLocalMs, std::size_t& firstRow, std::size_t& lastRow) {
    bool any = false;
    for (std::size_t row = 0; row < rowCount; ++row) {
        ReceiptTime time;
        if (!receipts.Get(row, time))
            continue;
        const std::int64_t ms = LocalMs(time);
        if (ms < fromLocalMs || ms > toLocalMs)
            continue;
        if (!any)
            firstRow = row;
        lastRow = row;
        any = true;
    }
    return any;
}

fs::path DefaultReportFontFolder() {
#ifdef _WIN32
    std::wstring exe(MAX_PATH, L'\0');
    for (;;) {
        const DWORD got = GetModuleFileNameW(nullptr, exe.data(), static_cast<DWORD>(exe.size()));
        if (got == 0)
            return fs::path(L"fonty");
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

GapWalk::GapWalk(const std::vector<ReportGap>& gaps) {
    for (const ReportGap& gap : gaps)
        gaps_.emplace_back(LocalMs(gap.from), LocalMs(gap.to));
    std::sort(gaps_.begin(), gaps_.end());
}

bool GapWalk::Between(std::int64_t fromMs, std::int64_t toMs) {
    while (next_ < gaps_.size() && gaps_[next_].first < fromMs)
        ++next_;
    for (std::size_t i = next_; i < gaps_.size() && gaps_[i].first <= toMs; ++i)
        if (gaps_[i].second <= toMs)
            return true;
    return false;
}

RowReader::RowReader(const MeasurementStore& rows) : rows_(rows) {}

void RowReader::Read(std::size_t row) {
    if (!rows_.UsualValues(row, values_))
        ReadSensorValues(rows_, row, MeasurementStore::kColumns, values_);
}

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
    if (!n.empty() && n.size() < 18 &&
        std::all_of(n.begin(), n.end(), [](char c) { return c >= '0' && c <= '9'; }))
        moment.number = std::strtoll(std::string(n).c_str(), nullptr, 10);
    return moment;
}

bool ComputeFiguresInto(const ReportRequest& request, ReportFigures& figures,
                        const ReportProgress& progress, double progressShare) {
    figures = ReportFigures();
    const MeasurementStore* store = request.rows;
    if (!store || store->RowCount() == 0 || request.firstRow > request.lastRow ||
        request.lastRow >= store->RowCount())
        return true;
    const std::size_t first = request.firstRow, last = request.lastRow;
    figures.rows = last - first + 1;
    figures.first = MomentOf(request, first);
    figures.last = MomentOf(request, last);

    // The period's span in local time, when its ends have times of receipt.
    const bool timed = figures.first.received && figures.last.received;
    const std::int64_t fromMs = timed ? LocalMs(*figures.first.received) : 0;
    const std::int64_t toMs = timed ? LocalMs(*figures.last.received) : 0;

    std::optional<std::int64_t> firstNumber = figures.first.number,
                                lastNumber = figures.last.number;
    for (const ReportAlarm& alarm : request.alarms) {
        if (alarm.sensor >= 0 && !request.sensors[static_cast<std::size_t>(alarm.sensor)])
            continue;
        bool in = true;
        std::int64_t ms;
        if (timed) {
            in = AlarmLocalMs(alarm, ms) && ms >= fromMs && ms <= toMs;
        } else if (firstNumber && lastNumber && !alarm.number.empty()) {
            const long long number = std::strtoll(alarm.number.c_str(), nullptr, 10);
            in = number >= *firstNumber && number <= *lastNumber;
        }
        if (in)
            figures.alarms.push_back(alarm);
    }
    for (const ReportGap& gap : request.gaps) {
        const bool in = timed ? LocalMs(gap.to) >= fromMs && LocalMs(gap.from) <= toMs
                              : gap.rowsBefore > first && gap.rowsBefore <= last;
        if (in)
            figures.gaps.push_back(gap);
    }

    struct Sums {
        double sum = 0, kinetic = 0;
        std::size_t minRow = 0, maxRow = 0;
    };
    std::array<Sums, kSensors> sums;
    RowReader reader(*store);
    GapWalk gaps(figures.gaps);
    std::optional<std::int64_t> previousMs;
    std::array<bool, kSensors> previousBeyond{};
    for (std::size_t row = first; row <= last; ++row) {
        if (progress && (row - first) % 65536 == 65535 &&
            !progress(progressShare * static_cast<double>(row - first) /
                      static_cast<double>(figures.rows)))
            return false;
        reader.Read(row);
        std::optional<std::int64_t> ms;
        ReceiptTime time;
        if (request.receipts && request.receipts->Get(row, time))
            ms = LocalMs(time);
        // The interval from the row before counts for a sensor beyond its
        // limit then, unless the link was gone in between.
        if (ms && previousMs && *ms > *previousMs) {
            if (!gaps.Between(*previousMs, *ms))
                for (int n = 0; n < kSensors; ++n)
                    if (previousBeyond[static_cast<std::size_t>(n)])
                        figures.sensors[static_cast<std::size_t>(n)].msBeyond += *ms - *previousMs;
        }
        for (int n = 0; n < kSensors; ++n) {
            const auto s = static_cast<std::size_t>(n);
            SensorReportFigures& f = figures.sensors[s];
            float value;
            if (!reader.Value(n, value)) {
                previousBeyond[s] = false;
                continue;
            }
            const double v = value;
            if (f.readings == 0 || v < f.min) {
                f.min = v;
                sums[s].minRow = row;
            }
            if (f.readings == 0 || v > f.max) {
                f.max = v;
                sums[s].maxRow = row;
            }
            ++f.readings;
            sums[s].sum += v;
            sums[s].kinetic += std::exp(-kMeanKineticActivationK / (v + 273.15));
            const bool beyond = SideOf(request.limits.sensors[s], value) != LimitSide::Inside;
            f.readingsBeyond += beyond;
            previousBeyond[s] = beyond;
        }
        previousMs = ms;
    }
    for (int n = 0; n < kSensors; ++n) {
        const auto s = static_cast<std::size_t>(n);
        SensorReportFigures& f = figures.sensors[s];
        f.shown = request.sensors[s];
        f.limits = request.limits.sensors[s];
        for (const ReportAlarm& alarm : figures.alarms)
            f.alarms += alarm.sensor == n && alarm.start;
        if (f.readings == 0)
            continue;
        const double count = static_cast<double>(f.readings);
        f.mean = sums[s].sum / count;
        f.meanKinetic = kMeanKineticActivationK / -std::log(sums[s].kinetic / count) - 273.15;
        f.shareBeyond = static_cast<double>(f.readingsBeyond) / count;
        f.minAt = MomentOf(request, sums[s].minRow);
        f.maxAt = MomentOf(request, sums[s].maxRow);
    }
    return true;
}

ReportFigures ComputeFigures(const ReportRequest& request) {
    ReportFigures figures;
    ComputeFiguresInto(request, figures, {}, 0);
    return figures;
}

} // namespace dazod8o
