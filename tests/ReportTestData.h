// Readings with figures known in advance, for the report's tests, its
// benchmark and the sample in docs/: a ramp, a sine with known extremes, a
// period beyond a limit, a gap of the link, dashes and a hidden sensor.
#pragma once

#include "readings/ReceiptText.h"
#include "report/Report.h"
#include "store/MeasurementFile.h"

#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace dazod8o::report_data {

// 2027-01-02 00:00:00 local time, one hour east of UTC.
constexpr std::int64_t kStartLocalMs = 1798848000000LL;
constexpr int kOffsetMinutes = 60;
constexpr std::int64_t kStepMs = 60000;
constexpr int kGapAfterRow = 120;           // the link was gone after this row
constexpr std::int64_t kGapMs = 30 * 60000; // ... for half an hour more
constexpr double kPi = 3.14159265358979323846;

struct Table {
    MeasurementStore rows;
    ReceiptTimes receipts;
    std::size_t count = 0;
    // Each sensor's value per row, tenths; none for a dash.
    std::vector<std::array<std::optional<int>, kSensors>> tenths;
    std::vector<std::int64_t> localMs;
    ReportGap gap;
};

// T1 a ramp from -5.0 by 0.1; T2 20.0 + 5.0 sin(2πi/period): 25.0 at a
// quarter period, 15.0 at three quarters; T3 5.0, but 9.0 for rows 40..59;
// T4 4.0, but 10.0 for rows 110..130, across the gap; T5 3.0 + i % 7 with a
// dash every tenth row; T6 12.3 (hidden in the tests); T7 0.0; T8 -10.5.
inline std::array<std::optional<int>, kSensors> RowTenths(std::size_t i, std::size_t period) {
    std::array<std::optional<int>, kSensors> t;
    const auto n = static_cast<int>(i);
    t[0] = -50 + n;
    t[1] =
        static_cast<int>(std::lround(200 + 50 * std::sin(2 * kPi * static_cast<double>(i % period) /
                                                         static_cast<double>(period))));
    t[2] = n >= 40 && n <= 59 ? 90 : 50;
    t[3] = n >= 110 && n <= 130 ? 100 : 40;
    if (i % 10 != 5)
        t[4] = 30 + (n % 7) * 10;
    t[5] = 123;
    t[6] = 0;
    t[7] = -105;
    return t;
}

inline std::string SensorCell(int sensor, const std::optional<int>& tenths) {
    char text[32];
    if (!tenths) {
        std::snprintf(text, sizeof text, "T%d=-----C", sensor + 1);
    } else {
        const int v = *tenths;
        std::snprintf(text, sizeof text, "T%d=%c%d.%dC", sensor + 1, v < 0 ? '-' : '+',
                      std::abs(v) / 10, std::abs(v) % 10);
    }
    return text;
}

inline Table MakeTable(std::size_t count = 200, std::size_t period = 20) {
    Table table;
    table.count = count;
    table.rows.AppendRows(count);
    std::array<std::string, MeasurementStore::kColumns> cells;
    std::array<bool, MeasurementStore::kColumns> present;
    present.fill(true);
    std::int64_t local = kStartLocalMs;
    for (std::size_t i = 0; i < count; ++i) {
        if (i == kGapAfterRow + 1)
            local += kGapMs;
        const auto t = RowTenths(i, period);
        char head[48];
        std::snprintf(head, sizeof head, "N:%04zu", (i + 1) % 10000);
        cells[0] = head;
        const std::int64_t inDay = (local / 1000) % 86400;
        std::snprintf(head, sizeof head, "Time:%02lld:%02lld:%02lld",
                      static_cast<long long>(inDay / 3600), static_cast<long long>(inDay / 60 % 60),
                      static_cast<long long>(inDay % 60));
        cells[1] = head;
        for (int n = 0; n < kSensors; ++n)
            cells[static_cast<std::size_t>(2 + n)] = SensorCell(n, t[static_cast<std::size_t>(n)]);
        table.rows.SetCells(i, cells, present);
        table.receipts.Set(i, ReceiptTime{local - kOffsetMinutes * 60000LL, kOffsetMinutes});
        table.tenths.push_back(t);
        table.localMs.push_back(local);
        local += kStepMs;
    }
    if (count > kGapAfterRow + 1) {
        const std::int64_t before = table.localMs[kGapAfterRow],
                           after = table.localMs[kGapAfterRow + 1];
        table.gap.from = ReceiptTime{before + 30000 - kOffsetMinutes * 60000LL, kOffsetMinutes};
        table.gap.to = ReceiptTime{after - 30000 - kOffsetMinutes * 60000LL, kOffsetMinutes};
        table.gap.expected = 30;
        table.gap.rowsBefore = kGapAfterRow + 1;
    }
    return table;
}

} // namespace dazod8o::report_data
