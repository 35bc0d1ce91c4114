#include "ChartTestSupport.h"
#include "pipeline/ChartFeed.h"

#include <array>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <tuple>

using namespace dazod8o;

namespace {

// A table whose rows hold sensor 1 (and optionally sensor 2) readings.
MeasurementStore Table(const std::vector<std::string>& sensor1,
                       const std::vector<std::string>& sensor2 = {}) {
    MeasurementStore table;
    table.AppendRows(std::max<std::size_t>(sensor1.size(), 20));
    for (std::size_t row = 0; row < sensor1.size(); ++row) {
        table.SetCell(row, 0, "N:" + std::to_string(row));
        table.SetCell(row, 2, sensor1[row]);
        if (row < sensor2.size())
            table.SetCell(row, 3, sensor2[row]);
    }
    return table;
}

std::vector<std::string> Texts(const std::vector<ChartLabel>& labels) {
    std::vector<std::string> texts;
    for (const ChartLabel& label : labels)
        texts.push_back(label.text);
    return texts;
}

} // namespace

TEST(ChartValue, ReadsCellsLikeTheDevicePrintsThem) {
    const struct {
        const char* cell;
        int sensor;
        SensorReading reading;
        float value;
    } cases[] = {
        {"T1=+23.5C", 1, SensorReading::Value, 23.5f},
        {"T1=-3.5C", 1, SensorReading::Value, -3.5f},
        {"T1=+ 21.5C", 1, SensorReading::Value, 21.5f}, // blank after the sign
        {"T1=  +21.5", 1, SensorReading::Value, 21.5f}, // leading blanks, no unit
        {"T1=21.5C", 1, SensorReading::Value, 21.5f},   // no sign
        {"T1=+0.0C", 1, SensorReading::Value, 0.0f},    // plus zero counts
        {"T1=-0.0C", 1, SensorReading::Value, 0.0f},
        {"T1=0C", 1, SensorReading::Value, 0.0f},
        {"T1=-----C", 1, SensorReading::Skipped, 0}, // dashes: no sensor
        {"T1=+abcC", 1, SensorReading::Skipped, 0},  // a sign and no digit
        {"T1=+", 1, SensorReading::TooShort, 0},     // sign alone
        {"T1=", 1, SensorReading::Skipped, 0},
        {"T1=nan", 1, SensorReading::Skipped, 0},
        {"T1=inf", 1, SensorReading::Skipped, 0},
        {"T1=0x1A", 1, SensorReading::Value, 0.0f},  // decimal only: reads the 0
        {"T1=+1e999", 1, SensorReading::Skipped, 0}, // overflows: not a temperature
        {"T1=+2.5e1C", 1, SensorReading::Value, 25.0f},
        {"T2=+23.5C", 1, SensorReading::NoLabel, 0},
        {"N:0001", 1, SensorReading::NoLabel, 0},
        {"", 1, SensorReading::NoLabel, 0},
        {"T8=+22.2C", 8, SensorReading::Value, 22.2f},
    };
    for (const auto& c : cases) {
        float value = -1;
        EXPECT_EQ(ReadSensorValue(c.cell, c.sensor, value), c.reading) << c.cell;
        if (c.reading == SensorReading::Value) {
            EXPECT_FLOAT_EQ(value, c.value) << c.cell;
        }
    }
}

// The device's usual cells are read on a short path: to the same bits as
// the general rules read them, and anything else still by those rules.
TEST(ChartValue, TheDevicesOwnCellsReadAsTheGeneralRulesReadThem) {
    std::array<std::string_view, kColumnCount> cells{};
    SensorValues row;
    std::string cell;
    for (int tenths = -1999; tenths <= 19999; ++tenths)
        for (const char* format : {"T%d=%+.1fC", "T%d=%+06.1fC"}) {
            char text[32];
            const int sensor = 1 + (tenths & 7);
            std::snprintf(text, sizeof text, format, sensor, tenths / 10.0);
            cell = text;
            cells[2] = cell;
            ReadSensorValues(cells, kColumnCount, row);
            float expected = 0;
            ASSERT_EQ(ReadSensorValue(cell, sensor, expected), SensorReading::Value) << cell;
            ASSERT_EQ(row.count[sensor - 1], 1) << cell;
            ASSERT_EQ(std::memcmp(&row.values[sensor - 1][0], &expected, sizeof expected), 0)
                << cell;
            ASSERT_TRUE(row.hasRange && row.rangeLow == expected && row.rangeHigh == expected);
        }
    // Near misses keep the general rules.
    for (const char* odd : {"T1=+.5C", "T1=+ 0.0C", "T1=-0.0C", "T1=+0.0C", "T1=+21.5CC",
                            "T1=+21.5", "T1=x21.5C", "T1=+21.55C", "T1=+1234.5C", "T1=++1.5C"}) {
        cells[2] = odd;
        ReadSensorValues(cells, kColumnCount, row);
        float expected = 0;
        const bool value = ReadSensorValue(odd, 1, expected) == SensorReading::Value;
        ASSERT_EQ(row.count[0], value ? 1 : 0) << odd;
        if (value) {
            EXPECT_EQ(std::memcmp(&row.values[0][0], &expected, sizeof expected), 0) << odd;
        }
    }
}

// Rows kept as numbers give their readings without their text: the same
// bits as the rules reading the text, or no answer at all.
TEST(ChartValue, RowsKeptAsNumbersReadAsTheirText) {
    MeasurementStore store;
    std::array<bool, 10> all;
    all.fill(true);
    std::array<std::string, 10> cells = {"N:1", "Time:12:00:00"};
    int answered = 0;
    for (int tenths = -16382; tenths <= 16382; tenths += 7) {
        for (int n = 1; n <= 8; ++n) {
            const int value = (tenths * n) % 10300;
            char text[32];
            std::snprintf(text, sizeof text, "T%d=%c%s%d.%dC", n, value < 0 ? '-' : '+',
                          tenths % 13 == 0 ? " " : "", std::abs(value) / 10, std::abs(value) % 10);
            cells[n + 1] = tenths % 11 == 0 && n == 4 ? "T4=-----C" : text;
        }
        store.AppendRows(1);
        const std::size_t row = store.RowCount() - 1;
        store.SetCells(row, cells, all);
        SensorValues fromNumbers, fromText;
        if (!store.UsualValues(row, fromNumbers))
            continue;
        ++answered;
        std::array<std::string_view, kColumnCount> views;
        for (int c = 0; c < 10; ++c)
            views[c] = cells[c];
        ReadSensorValues(views, kColumnCount, fromText);
        ASSERT_EQ(fromNumbers.count, fromText.count) << cells[2];
        for (int n = 0; n < 8; ++n)
            ASSERT_EQ(std::memcmp(&fromNumbers.values[n][0], &fromText.values[n][0], 4), 0)
                << cells[n + 2];
        ASSERT_EQ(fromNumbers.hasRange, fromText.hasRange);
        ASSERT_EQ(std::memcmp(&fromNumbers.rangeLow, &fromText.rangeLow, 4), 0) << cells[2];
        ASSERT_EQ(std::memcmp(&fromNumbers.rangeHigh, &fromText.rangeHigh, 4), 0) << cells[2];
    }
    EXPECT_GT(answered, 1000); // the usual rows do take the short way
}

TEST(ChartPlanTest, GridAndScalesForTenRisingValues) {
    std::vector<std::string> rising;
    for (int i = 0; i < 10; ++i) {
        char text[16];
        std::snprintf(text, sizeof text, "T1=+%.1fC", 20.5 + 2.0 * i / 9);
        rising.push_back(text);
    }
    const ChartPlan plan = PlanChart(800, 500, Table(rising), 10, 10, 0x1);
    // Lines every 50 px: y 410 .. 60 (above 45), x 100 .. 700 (below 745).
    EXPECT_EQ(plan.horizontalLineCount, 8);
    EXPECT_EQ(plan.verticalLineCount, 13);
    EXPECT_EQ(plan.horizontalLines.front(), 410);
    EXPECT_EQ(plan.horizontalLines.back(), 60);
    EXPECT_EQ(plan.verticalLines.back(), 700);
    EXPECT_EQ(plan.minValue, 20);
    EXPECT_EQ(plan.maxValue, 23);
    EXPECT_EQ(plan.yStep, 1);
    ASSERT_FALSE(plan.temperatureLabels.empty());
    EXPECT_EQ(plan.temperatureLabels[0].text, "20.0");
    EXPECT_EQ(plan.temperatureLabels[0].y, 460 - 50 - 5); // at the first line above the axis
    EXPECT_EQ(Texts(plan.temperatureLabels),
              (std::vector<std::string>{"20.0", "22.0", "24.0", "26.0"}));
    // Ten rows, at least the eight horizontal lines: ceil(10 / 13) = 1 row per
    // division, labelled at the odd vertical lines.
    EXPECT_EQ(plan.xStep, 1);
    EXPECT_EQ(Texts(plan.rowLabels), (std::vector<std::string>{"1", "3", "5", "7", "9", "11"}));
    EXPECT_EQ(plan.rowLabels[0].x, 100);
    // Fewer rows than horizontal lines: labels 2, 4, 6 .. at the even lines.
    const ChartPlan few = PlanChart(800, 500, Table({"T1=+1C", "T1=+2C"}), 2, 10, 0x1);
    EXPECT_EQ(few.xStep, 1);
    EXPECT_EQ(Texts(few.rowLabels), (std::vector<std::string>{"2", "4", "6", "8", "10"}));
    EXPECT_EQ(few.rowLabels[0].x, 150);

    ASSERT_EQ(plan.curves[0].size(), 10u);
    EXPECT_EQ(plan.curves[0][0].x, 50);
    EXPECT_EQ(plan.curves[0][0].y, 410 - 25); // 20.5 is half a division above 20
    EXPECT_EQ(plan.curves[0][9].x, 50 + 9 * 50);
    EXPECT_EQ(plan.curves[0][9].y, 410 - 125);
    EXPECT_TRUE(plan.curves[1].empty()); // sensor 2 has no value, and is hidden
}

TEST(ChartPlanTest, ManyRowsShareDivisionsAndPixelColumns) {
    std::vector<std::string> values(1000);
    for (int i = 0; i < 1000; ++i)
        values[i] = "T1=+" + std::to_string(20 + i % 7) + ".0C";
    const ChartPlan plan = PlanChart(800, 500, Table(values), 1000, 10, 0x1);
    EXPECT_EQ(plan.xStep, 77);
    EXPECT_EQ(Texts(plan.rowLabels),
              (std::vector<std::string>{"77", "231", "385", "539", "693", "847"}));
    EXPECT_EQ(plan.rowLabels[1].x, 50 + 150);
    // 1000 rows over ~650 px: columns with several rows keep at most four points.
    EXPECT_LT(plan.curves[0].size(), 4u * 650);
    EXPECT_GT(plan.curves[0].size(), 600u);
    for (std::size_t i = 1; i < plan.curves[0].size(); ++i)
        ASSERT_GE(plan.curves[0][i].x, plan.curves[0][i - 1].x);
}

TEST(ChartPlanTest, UndefinedCasesDrawFromDefinedValues) {
    // All values the same whole number: one label, curves on the first line.
    const ChartPlan flat =
        PlanChart(800, 500, Table({"T1=+5.0C", "T1=+5.0C", "T1=+5.0C"}), 3, 10, 0x1);
    EXPECT_EQ(flat.minValue, flat.maxValue);
    EXPECT_EQ(Texts(flat.temperatureLabels), std::vector<std::string>{"5.0"});
    EXPECT_GT(flat.yStep, 0);
    for (const ChartPoint& p : flat.curves[0])
        EXPECT_EQ(p.y, 410);

    // A chart too small for any grid line still gets finite steps.
    const ChartPlan tiny =
        PlanChart(60, 60, Table({"T1=+1.0C", "T1=+9.0C", "T1=+4.0C"}), 3, 10, 0x1);
    EXPECT_EQ(tiny.horizontalLineCount, 0);
    EXPECT_EQ(tiny.verticalLineCount, 0);
    EXPECT_GE(tiny.xStep, 1);
    EXPECT_GT(tiny.yStep, 0);
    EXPECT_EQ(tiny.curves[0].size(), 3u);

    // No value at all: scales for rows only, no curve.
    const ChartPlan none = PlanChart(800, 500, Table({"T1=-----C", "T1=+"}), 2, 10, 0xFF);
    EXPECT_FALSE(none.hasValues);
    EXPECT_TRUE(none.temperatureLabels.empty());
    for (const auto& curve : none.curves)
        EXPECT_TRUE(curve.empty());
}

TEST(ChartPlanTest, RowsWithoutAValueAreBridgedAndHiddenSensorsHaveNoCurve) {
    const ChartPlan plan =
        PlanChart(800, 500, Table({"T1=+1.0C", "T1=-----C", "T1=+3.0C"}, {"T2=+5.0C", "T2=+6.0C"}),
                  3, 10, 0x1);
    ASSERT_EQ(plan.curves[0].size(), 2u); // row 1 gives no point
    EXPECT_EQ(plan.curves[0][1].x, 150);
    EXPECT_TRUE(plan.curves[1].empty()); // sensor 2 is hidden, but in the range
    EXPECT_EQ(plan.maxValue, 6);
}

namespace {

// Every field of two plans; the picture is drawn from nothing else.
void ExpectSamePlan(const ChartPlan& fast, const ChartPlan& slow, const std::string& name) {
    const auto labels = [](const std::vector<ChartLabel>& all) {
        std::vector<std::tuple<std::string, int, int>> out;
        for (const ChartLabel& label : all)
            out.emplace_back(label.text, label.x, label.y);
        return out;
    };
    const auto points = [](const std::vector<ChartPoint>& curve) {
        std::vector<std::pair<int, int>> out;
        for (const ChartPoint& point : curve)
            out.emplace_back(point.x, point.y);
        return out;
    };
    EXPECT_EQ(fast.firstRow, slow.firstRow) << name;
    EXPECT_EQ(fast.chartRowCount, slow.chartRowCount) << name;
    EXPECT_EQ(fast.rowAxisTitle, slow.rowAxisTitle) << name;
    EXPECT_EQ(fast.hasValues, slow.hasValues) << name;
    EXPECT_EQ(std::memcmp(&fast.minValue, &slow.minValue, sizeof(float)), 0) << name;
    EXPECT_EQ(std::memcmp(&fast.maxValue, &slow.maxValue, sizeof(float)), 0) << name;
    EXPECT_EQ(fast.xStep, slow.xStep) << name;
    EXPECT_EQ(fast.yStep, slow.yStep) << name;
    EXPECT_EQ(fast.horizontalLines, slow.horizontalLines) << name;
    EXPECT_EQ(fast.verticalLines, slow.verticalLines) << name;
    EXPECT_EQ(labels(fast.rowLabels), labels(slow.rowLabels)) << name;
    EXPECT_EQ(labels(fast.temperatureLabels), labels(slow.temperatureLabels)) << name;
    for (int n = 0; n < 8; ++n)
        EXPECT_EQ(points(fast.curves[n]), points(slow.curves[n])) << name << " sensor " << n + 1;
}

// The whole table, and zoomed ranges that start and end inside blocks of
// rows, at block edges, and at the newest row; with and without times.
// `index`: the index kept in step with the table; by default one read afresh.
void ExpectSameAsReadingCells(const MeasurementStore& table, int rows, const std::string& name,
                              const ChartIndex* index = nullptr) {
    const ChartIndex fresh = index ? ChartIndex() : IndexOf(table);
    const ChartShown ranges[] = {
        {},
        {1, rows - 1, false},
        {rows / 3, rows / 3 + 2, true},
        {64, 64 * 3, false},
        {rows / 2 + 5, -1, true},
    };
    for (std::uint32_t mask : {0xFFu, 0x81u, 0x02u})
        for (auto [width, height] : {std::pair{800, 500}, std::pair{333, 260}, std::pair{90, 60}})
            for (const ChartShown& shown : ranges)
                ExpectSamePlan(
                    PlanChart(width, height, table, index ? *index : fresh, rows, 10, mask, shown),
                    PlanChartByReadingCells(width, height, table, rows, 10, mask, shown),
                    name + " " + std::to_string(width) + " rows " + std::to_string(shown.first) +
                        ".." + std::to_string(shown.end));
}

// Rows written by hand, the chart's index kept in step by its feed as the
// program's table keeps it.
struct FedTable : ReadingTable {
    MeasurementStore rows;
    ChartFeed feed{*this};
    std::int64_t Place(const Reading&) override { return -1; }
    void ClearRows() override { rows.ClearCells(); }
    void LoadRows(MeasurementStore&& loaded, int) override { rows = std::move(loaded); }
    const MeasurementStore& Rows() const override { return rows; }

    // A whole reading written to `row`, as the pipeline hands it on.
    void Write(std::size_t row, const std::array<std::string, 10>& cells) {
        MeasurementReply reply;
        reply.cells = cells;
        reply.present.fill(true);
        rows.SetCells(row, reply.cells, reply.present);
        feed.Take(MakeReading(reply, {}), static_cast<std::int64_t>(row));
    }
};

} // namespace

TEST(FastChartPlan, DrawsWhatReadingEveryCellDraws) {
    const std::vector<std::pair<std::string, std::vector<std::array<std::string, 10>>>> tables = {
        {"one row", {DeviceRow(1, 20)}},
        {"all equal", std::vector<std::array<std::string, 10>>(300, DeviceRow(1, 20))},
        {"odd cells",
         {
             {"N:1", "", "T1=---", "T2=+ 21.5", "T3=+0.0", "T4=+1e999C", "T5=nan", "T6=", "", ""},
             {"N:2", "", "T1=+21.53", "T2=-0", "T3=-0.0C", "T4=+21.5C T4=+30.5C", "", "T7=+1C",
              "T1=+4.0C", "T8=+2.2C"},
             {"N:3", "Time:1", "21.5", "T2=+", "T3=+7.25C", "T9=+5C", "T5=+5", "T6=-3.3C",
              "T7=+1C T1=+9", "T8=+2.1C"},
             {"", "", "", "", "", "", "", "", "", ""},
             {"N:5", "", "T1=+21.6C", "T2=+21.6C", "", "", "", "", "", "T8=-40.0C"},
         }},
    };
    for (const auto& [name, rows] : tables) {
        MeasurementStore table;
        for (const auto& row : rows)
            Append(table, row);
        table.AppendRows(20);
        ExpectSameAsReadingCells(table, static_cast<int>(rows.size()), name);
    }

    MeasurementStore step;
    for (int row = 0; row < 5000; ++row)
        Append(step, DeviceRow(row, row < 2500 ? 18.0 : 26.5));
    ExpectSameAsReadingCells(step, 5000, "a step");
    ExpectSameAsReadingCells(step, 4321, "fewer rows than the table holds");

    // Jumps in every pixel column: each keeps its first, lowest, highest and
    // last point, in that order.
    MeasurementStore noisy;
    for (int row = 0; row < 20000; ++row)
        Append(noisy, DeviceRow(row, 20 + (row * 7919 % 41) / 10.0 + (row % 5000 < 20 ? 9 : 0)));
    ExpectSameAsReadingCells(noisy, 20000, "noisy");
}

TEST(FastChartPlan, AMillionRowsOfASlowWave) {
    MeasurementStore table;
    for (int row = 0; row < 1000000; ++row)
        Append(table, DeviceRow(row, 21.5 + 3 * std::sin(row / 20000.0)));
    ExpectSamePlan(PlanChart(800, 500, table, 1000000, 10, 0xFF),
                   PlanChartByReadingCells(800, 500, table, 1000000, 10, 0xFF), "a million rows");
}

TEST(FastChartPlan, SummariesStayRightAcrossEditsClearsAndLoads) {
    FedTable table;
    // Spans over whole blocks and whole super blocks give what the rows give
    // one by one.
    const auto expectRuns = [&](int rows, const std::string& name) {
        const ChartIndex& index = table.feed.Index();
        const std::size_t all = static_cast<std::size_t>(rows);
        const std::pair<std::size_t, std::size_t> spans[] = {
            {0, all}, {1, all - 1}, {4095, std::min<std::size_t>(8193, all)}, {64, 4160}};
        for (const auto& [first, end] : spans) {
            std::array<ChartRun, kSensors> all8;
            index.Runs(first, end, all8);
            for (int sensor = 0; sensor < kSensors; ++sensor) {
                ChartRun expected;
                for (std::size_t row = first; row < end; ++row) {
                    const ChartRun one = index.Run(sensor, row, row + 1);
                    if (one.count == 0)
                        continue;
                    if (expected.count == 0) {
                        expected = one;
                        continue;
                    }
                    expected.low = std::min(expected.low, one.low);
                    expected.high = std::max(expected.high, one.high);
                    expected.last = one.last;
                    expected.count += one.count;
                }
                const ChartRun run = index.Run(sensor, first, end);
                EXPECT_EQ(run.count, expected.count)
                    << name << " " << first << ".." << end << " sensor " << sensor;
                if (run.count == 0)
                    continue;
                EXPECT_EQ(run.first, expected.first) << name << " " << first << " " << sensor;
                EXPECT_EQ(run.last, expected.last) << name << " " << first << " " << sensor;
                EXPECT_EQ(run.low, expected.low) << name << " " << first << " " << sensor;
                EXPECT_EQ(run.high, expected.high) << name << " " << first << " " << sensor;
                // All eight sensors in one walk give the same.
                const ChartRun& together = all8[static_cast<std::size_t>(sensor)];
                EXPECT_TRUE(together.count == run.count && together.first == run.first &&
                            together.last == run.last && together.low == run.low &&
                            together.high == run.high)
                    << name << " " << first << " " << sensor;
            }
        }
    };
    const auto expectSame = [&](int rows, const std::string& name) {
        ExpectSameAsReadingCells(table.rows, rows, name, &table.feed.Index());
        if (rows > 8193)
            expectRuns(rows, name);
    };
    for (int row = 0; row < 9000; ++row) {
        table.rows.AppendRows(1);
        table.Write(static_cast<std::size_t>(row), DeviceRow(row, 20 + row % 37 / 10.0));
    }
    expectSame(9000, "appended");
    table.rows.SetCell(130, 4, "T3=+99.9C"); // a row written again, inside a block
    table.feed.RowWritten(130);
    table.rows.SetCell(640, 2, "");
    table.feed.RowWritten(640);
    table.rows.SetCell(5000, 9, "T8=-40.0C"); // in the second super block
    table.feed.RowWritten(5000);
    expectSame(9000, "rewritten");
    table.rows.SetCell(130, 4, "T3=+21.0C"); // the spike taken back
    table.feed.RowWritten(130);
    expectSame(9000, "written back");
    // Values between tenths are kept aside: rows holding them, among rows
    // read together, keep their place in first, last, lowest and highest.
    table.rows.SetCell(133, 4, "T3=+30.05C");
    table.feed.RowWritten(133);
    table.rows.SetCell(8192, 4, "T3=+10.05C");
    table.feed.RowWritten(8192);
    expectSame(9000, "between tenths");
    table.rows.DeleteRows(10, 100);
    table.rows.InsertRows(5, 3);
    table.feed.Reread();
    expectSame(8903, "rows moved");
    table.ClearRows();
    table.feed.Reread();
    expectSame(8903, "cleared");
    for (int row = 0; row < 70; ++row)
        table.Write(static_cast<std::size_t>(row), DeviceRow(row, -5 + row / 7.0));
    expectSame(70, "filled again");
    MeasurementStore loaded = std::move(table.rows);
    table.LoadRows(std::move(loaded), 70);
    table.feed.Reread();
    expectSame(70, "replaced, as a load replaces the table");
}
