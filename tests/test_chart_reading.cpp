/*
 * Checks the chart's arithmetic and the CSV export without opening a window. Tests fill a
 * MeasurementStore with device cells through Append, then pass it with an explicit count of
 * measurements to PlanChart or a CSV builder and compare the result with values worked out by
 * hand. A ChartShown range, the form in which ChartZoom answers, goes into PlanChart; RowAtX, RowX
 * and FiguresOfShownRows then work from that plan and speak of table rows, not of offsets into the
 * range. Ranges are half open, and an end of -1 stands for the whole table. The rows in kCsvRows
 * serve both the plain CSV test and the one that reads the file with Python.
 */
#include "ChartTestSupport.h"
#include "ZoneForTest.h"
#include "chart/ChartPlan.h"
#include "chart/ChartReading.h"
#include "chart/ChartZoom.h"
#include "readings/ReceiptText.h"
#include "readings/SensorNames.h"
#include "store/CsvFile.h"
#include "store/MeasurementStore.h"

#include <array>
#include <cstdio>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

using namespace dazod8o;
using namespace dazod8o::testing_support;

namespace {

// The format must take exactly one double; an int row passed in is converted by the parameter.
// Text longer than 47 characters would be cut off, not overflow the buffer.
std::string Format(const char* format, double value) {
    char text[48];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// Rows 0 .. count - 1: sensor 1 reads row / 10, the rest nothing.
MeasurementStore Ramp(int count) {
    MeasurementStore table;
    for (int row = 0; row < count; ++row)
        Append(table, {"N:" + std::to_string(row), "Time:12:00:00", Format("T1=%+.1fC", row / 10.0),
                       "", "", "", "", "", "", ""});
    // One spare row beyond the measurements, so the table's size differs from the count. Callers
    // pass `count` themselves, and the spare row must not show up in any result.
    table.AppendRows(1);
    return table;
}

// Reduces the answer to a pair, which EXPECT_EQ can compare and print. The whole table comes out
// as {0, -1}, not as {0, rows}.
std::pair<int, int> Range(const ChartZoom& zoom, int rows) {
    const ChartShown shown = zoom.Shown(rows);
    return {shown.first, shown.end};
}

} // namespace

TEST(ChartZoomTest, WheelDragPanAndDoubleClickStayInsideTheTable) {
    // A const int with a constant initialiser, so the lambdas below can use it with an empty
    // capture list.
    const int rows = 1000;
    const auto zoomedTo = [](int first, int last) {
        // Captures by copy because the returned function outlives this call's parameters. Both row
        // numbers are inclusive while the shown end is exclusive: 200 to 300 gives {200, 301}.
        return [=](ChartZoom& zoom) { zoom.ZoomTo(1000, first, last); };
    };
    // Zooming keeps the given row at the same fraction of the view. Around 500 with 0.8, both
    // sides of 500 rows shrink to 400, giving {100, 900}; around 0 the left side has nothing to
    // give, so {0, 800}. A row past the table counts as its end. Ranges never get narrower than
    // two rows: row 5 alone becomes {5, 7}, and row 999, with no room after it, {998, 1000}.
    const struct {
        const char* name;
        std::function<void(ChartZoom&)> act;
        std::pair<int, int> shown; // {0, -1}: the whole table
    } cases[] = {
        {"nothing done", [](ChartZoom&) {}, {0, -1}},
        {"wheel in, middle", [](ChartZoom& z) { z.ZoomAround(rows, 500, 0.8); }, {100, 900}},
        {"wheel in, first row", [](ChartZoom& z) { z.ZoomAround(rows, 0, 0.8); }, {0, 800}},
        {"wheel in, newest row", [](ChartZoom& z) { z.ZoomAround(rows, 1000, 0.8); }, {200, 1000}},
        {"wheel in past the table",
         [](ChartZoom& z) { z.ZoomAround(rows, 5000, 0.8); },
         {200, 1000}},
        {"wheel out of the whole table",
         [](ChartZoom& z) { z.ZoomAround(rows, 500, 1.25); },
         {0, -1}},
        {"wheel in then out",
         [](ChartZoom& z) {
             z.ZoomAround(rows, 500, 0.8);
             // 400 rows on either side times 1.25 is 500 again, so the range reaches both ends and
             // must turn back into the whole table, not stay a fixed {0, 1000}.
             z.ZoomAround(rows, 500, 1.25);
         },
         {0, -1}},
        {"wheel in a hundred times",
         [](ChartZoom& z) {
             // 0.8 to the hundredth power would leave far less than one row of 1000, so this run
             // ends at the two-row minimum.
             for (int i = 0; i < 100; ++i)
                 z.ZoomAround(rows, 333.3, 0.8);
         },
         {333, 335}},
        {"drag left to right", zoomedTo(200, 300), {200, 301}},
        {"drag right to left", zoomedTo(300, 200), {200, 301}},
        {"drag over one row", zoomedTo(5, 5), {5, 7}},
        {"drag over the newest row", zoomedTo(999, 999), {998, 1000}},
        {"drag over every row", zoomedTo(-40, 4000), {0, -1}},
        {"pan back past the first row",
         [](ChartZoom& z) {
             z.ZoomAround(rows, 500, 0.8);
             // Panning stops at the table's edge with the width kept: {100, 900} moved by -500
             // becomes {0, 800}, not a range cut short.
             z.PanBy(rows, -500);
         },
         {0, 800}},
        {"pan on past the newest row",
         [](ChartZoom& z) {
             z.ZoomAround(rows, 500, 0.8);
             z.PanBy(rows, 500);
         },
         {200, 1000}},
        {"pan the whole table", [](ChartZoom& z) { z.PanBy(rows, 100); }, {0, -1}},
        {"double click",
         [](ChartZoom& z) {
             z.ZoomTo(rows, 10, 20);
             z.ShowWhole();
         },
         {0, -1}},
    };
    for (const auto& c : cases) {
        // A new zoom for each case, since each action starts from the whole table and must not see
        // the range left by the one before.
        ChartZoom zoom;
        c.act(zoom);
        EXPECT_EQ(Range(zoom, rows), c.shown) << c.name;
        // Whole() has to agree with the -1 end, including where a zoom or drag merely grew to
        // cover every row.
        EXPECT_EQ(zoom.Whole(), c.shown.second < 0) << c.name;
    }
}

TEST(ChartZoomTest, ARangeEndingAtTheNewestRowMovesWithNewRows) {
    ChartZoom newest, earlier;
    // Ends at 1000, the table's end at that moment, so the range keeps its 100 rows and follows
    // the end: {950, 1050} once there are 1050 rows. The other range stops at 200 and stays where
    // it is.
    newest.ZoomTo(1000, 900, 999);
    earlier.ZoomTo(1000, 100, 199);
    EXPECT_EQ(Range(newest, 1050), std::make_pair(950, 1050));
    EXPECT_EQ(Range(earlier, 1050), std::make_pair(100, 200));
    // Rows the table no longer holds (it was cleared): the whole table.
    EXPECT_EQ(Range(earlier, 150), std::make_pair(0, -1));
    // The following range wants 100 rows and only 60 exist, so it shrinks to all of them. It is
    // still a range with a real end, hence 60 and not -1.
    EXPECT_EQ(Range(newest, 60), std::make_pair(0, 60));
}

TEST(ChartZoomTest, TheScaleFollowsTheValuesOfTheRowsShown) {
    const MeasurementStore table = Ramp(1000); // row r reads r / 10
    // Bit 0 of the mask is sensor 1. Rows 100 to 199 read 10.0 to 19.9, and the scale must come
    // from these alone, not from the table's full 0.0 to 99.9.
    const ChartPlan plan = PlanChart(800, 500, table, 1000, 10, 0x1, {100, 200, false});
    EXPECT_EQ(plan.firstRow, 100);
    EXPECT_EQ(plan.chartRowCount, 100);
    EXPECT_EQ(plan.minValue, 10); // floor(10.0)
    EXPECT_EQ(plan.maxValue, 20); // ceil(19.9)
    // Steps are rounded up so that the divisions hold everything: 100 / 13 is 7.7, so 8 rows, and
    // 10 / 7 is 1.4, so 2 degrees.
    EXPECT_EQ(plan.xStep, 8);     // 100 rows over 13 divisions
    EXPECT_EQ(plan.yStep, 2);     // 10 degrees over 7
    ASSERT_FALSE(plan.rowLabels.empty());
    // Labels stand on every second division, beginning with the first: 100 + 8 = 108, then 100 + 3
    // * 8 = 124.
    EXPECT_EQ(plan.rowLabels[0].text, "108");
    EXPECT_EQ(plan.rowLabels[1].text, "124");
    EXPECT_EQ(plan.temperatureLabels[0].text, "10.0");
    // Row 100 stands at the axis, its value on the lowest grid line.
    ASSERT_FALSE(plan.curves[0].empty());
    EXPECT_EQ(plan.curves[0][0].x, 50);
    EXPECT_EQ(plan.curves[0][0].y, 410);

    // Fewer rows than grid lines: one per division, numbered from the first.
    const ChartPlan few = PlanChart(800, 500, table, 1000, 10, 0x1, {500, 504, false});
    EXPECT_EQ(few.xStep, 1);
    EXPECT_EQ(few.rowLabels[0].text, "502");
    // The axis is at x 50 and a division is 50 pixels wide, so x 150 lies two divisions along, at
    // row 500 + 2.
    EXPECT_EQ(few.rowLabels[0].x, 150);
}

TEST(ChartHover, TheRowUnderAPixelColumnAtSeveralZoomLevels) {
    const MeasurementStore million = [] {
        MeasurementStore table;
        // One row more than the million measurements the cases pass, the same spare row that Ramp
        // adds. The cells stay empty because finding a row needs only the plan's geometry.
        table.AppendRows(1000001);
        return table;
    }();
    const MeasurementStore thousand = Ramp(1000);
    const struct {
        const char* name;
        // A reference, so that the cases don't copy a million rows; both tables are declared
        // before the array and outlive it.
        const MeasurementStore& table;
        int rows;
        // An empty {} is the whole table. The row under a pixel is the nearest one: with 100 rows
        // from 100 on, x 100 is one division of 8 rows along, so row 108. For the day's 86400 rows
        // a division holds 6647, giving 506647. At one row per division the border lies 25 pixels
        // from each row, so x 74 is still row 0, x 76 is row 1, and x 276 is nearest to a row 5
        // that does not exist.
        ChartShown shown;
        int x, row;
    } cases[] = {
        {"whole, at the axis", thousand, 1000, {}, 50, 0},
        {"whole, left of the axis", thousand, 1000, {}, 49, -1},
        {"whole, first division", thousand, 1000, {}, 100, 77},     // 77 rows per division
        {"whole, the newest column", thousand, 1000, {}, 698, 998}, // rows 998 and 999 share it
        {"whole, past the newest row", thousand, 1000, {}, 702, -1},
        {"zoomed, at the axis", thousand, 1000, {100, 200, false}, 50, 100},
        {"zoomed, first division", thousand, 1000, {100, 200, false}, 100, 108},
        {"five rows, nearer the first", thousand, 1000, {0, 5, false}, 74, 0},
        {"five rows, nearer the second", thousand, 1000, {0, 5, false}, 76, 1},
        {"five rows, just past the last", thousand, 1000, {0, 5, false}, 270, 4},
        {"five rows, half a division past", thousand, 1000, {0, 5, false}, 276, -1},
        {"a million rows, first division", million, 1000000, {}, 100, 76924},
        {"a million rows zoomed to a day", million, 1000000, {500000, 586400, false}, 100, 506647},
    };
    for (const auto& c : cases) {
        const ChartPlan plan = PlanChart(800, 500, c.table, c.rows, 10, 0, c.shown);
        const int row = RowAtX(plan, c.x);
        EXPECT_EQ(row, c.row) << c.name;
        if (row >= 0) {
            // Going back from the row to its column may miss by half the pixels between two rows:
            // 25 at one row per division, 3 at eight. At 77 rows the division gives 0, so one
            // pixel is allowed for rounding.
            EXPECT_LE(std::abs(RowX(plan, row) - c.x), std::max(1, 25 / plan.xStep)) << c.name;
        }
    }
}

TEST(ChartHover, ReadingsAreWrittenWithTheFewestDecimalsThatGiveThemBack) {
    // The values are floats on purpose: 21.53f is not exactly 21.53, yet two decimals lead back to
    // the same float, so no more are written. Whole numbers keep one decimal, and minus zero keeps
    // its sign. The text for 1e-5f has nine significant digits, enough to identify any float.
    const std::pair<float, const char*> cases[] = {
        {21.5f, "21.5"},          {22.0f, "22.0"},   {-3.5f, "-3.5"},     {0.0f, "0.0"},
        {-0.0f, "-0.0"},          {-40.0f, "-40.0"}, {1234.5f, "1234.5"}, {21.53f, "21.53"},
        {0.05f, "0.05"},          {-0.25f, "-0.25"}, {0.125f, "0.125"},   {1e-5f, "9.99999975e-06"},
        {1e10f, "10000000000.0"}, {0.1f, "0.1"},     {-999.9f, "-999.9"},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(ReadingText(value), text) << text;
}

TEST(ChartHover, TheBoxNamesTheRowAndEachShownSensor) {
    MeasurementStore table;
    Append(table, {"N:0001", "Time:12:00:01", "T1=+21.5C", "T2=+22.0C", "T3=-----C", "", "", "", "",
                   "T8=-0.25C"});
    Append(table, {"", "", "T1=+ 7C", "", "", "", "", "", "", ""});
    // Flattens the hover lines into pairs so that a whole box can be compared at once. Sensor is
    // the zero-based index, or -1 for the number and time lines, which belong to no sensor.
    const auto texts = [&](int row, std::uint32_t mask) {
        std::vector<std::pair<std::string, int>> out;
        for (const HoverLine& line : HoverLines(table, row, mask))
            out.emplace_back(line.text, line.sensor);
        return out;
    };
    // 0x85 has bits 0, 2 and 7 set: sensors 1, 3 and 8. T2 has a reading but is not in the mask,
    // so it gets no line, while T3 is in the mask and is listed as missing. The degree byte and
    // "C" are separate literals because C is a hex digit and would be taken into the \xB0 escape.
    EXPECT_EQ(texts(0, 0x85), (std::vector<std::pair<std::string, int>>{
                                  {"N:0001", -1},
                                  {"Time:12:00:01", -1},
                                  {"T1: 21.5 \xB0"
                                   "C",
                                   0},
                                  {"T3: brak", 2},
                                  {"T8: -0.25 \xB0"
                                   "C",
                                   7},
                              }));
    // Empty number and time cells still get their lines. A space between sign and digits, as in "+
    // 7", does not spoil the reading.
    EXPECT_EQ(texts(1, 0x3), (std::vector<std::pair<std::string, int>>{
                                 {"N: brak", -1},
                                 {"Time: brak", -1},
                                 {"T1: 7.0 \xB0"
                                  "C",
                                  0},
                                 {"T2: brak", 1},
                             }));
    // Only rows 0 and 1 were appended, so a row past the end gives no lines at all, not a box full
    // of missing values.
    EXPECT_TRUE(HoverLines(table, 2, 0xFF).empty());
}

TEST(ChartTimeAxis, TimesStandForNumbersWhereTheRowsHaveThem) {
    MeasurementStore table;
    for (int row = 0; row < 30; ++row)
        Append(table, {"N:" + std::to_string(row),
                       row == 9 ? "Time:" : "Time: 12:00:" + Format("%02.0f", row) + " ",
                       "T1=+20.0C", "", "", "", "", "", "", ""});
    // The last field of the range asks for times on the row axis. 30 rows over 13 divisions give a
    // step of 3, so labels fall on rows 3, 9, 15, 21, 27 and 33. Where no time can be had, the row
    // number stands in.
    const ChartPlan plan = PlanChart(800, 500, table, 30, 10, 0x1, {0, -1, true});
    std::vector<std::string> labels;
    for (const ChartLabel& label : plan.rowLabels)
        labels.push_back(label.text);
    // Three rows a division; row 9 has no time, row 33 does not exist.
    EXPECT_EQ(labels, (std::vector<std::string>{"12:00:03", "9", "12:00:15", "12:00:21", "12:00:27",
                                                "33"}));
    EXPECT_EQ(plan.rowAxisTitle, "czas");
    // Without a range argument the axis goes back to row numbers, even though the rows have times.
    EXPECT_EQ(PlanChart(800, 500, table, 30, 10, 0x1).rowAxisTitle, "nr.pomiaru");
}

TEST(ChartFigures, LowestHighestMeanAndCountOfTheRowsShown) {
    MeasurementStore table;
    // The first value, 99.0, lies outside the range used below; it would show up at once as the
    // highest value if the figures ignored the range.
    const char* const sensor1[] = {"T1=+99.0C", "T1=+20.0C", "T1=-----C", "T1=+21.0C", "T1=+22.5C"};
    for (const char* cell : sensor1)
        Append(table, {"N:1", "", cell, "", "", "", "", "", "", ""});
    const ChartPlan plan = PlanChart(800, 500, table, 5, 10, 0x3, {1, 5, false});
    const std::vector<SensorFigures> figures = FiguresOfShownRows(table, plan, 0x3);
    ASSERT_EQ(figures.size(), 2u);
    EXPECT_EQ(figures[0].count, 3u); // row 0 is not shown, row 2 has no reading
    EXPECT_EQ(figures[0].low, 20.0f);
    EXPECT_EQ(figures[0].high, 22.5f);
    // (20.0 + 21.0 + 22.5) / 3: the dashes count neither as zero nor in the divisor.
    EXPECT_DOUBLE_EQ(figures[0].mean, 21.166666666666668);
    EXPECT_EQ(figures[1].count, 0u);
    // The text numbers rows from 1, so rows 1 to 4 read as 2 to 5, with the count of rows, not of
    // readings, in brackets.
    EXPECT_EQ(FiguresText(plan, figures),
              "Pomiary nr 2 – 5 (4)\n" // the table's own row numbers
              "\nT1: najniższa 20.0 °C, najwyższa 22.5 °C, średnia 21.17 °C, odczytów 3"
              "\nT2: brak odczytów");
    EXPECT_EQ(FiguresText(plan, {}), "Pomiary nr 2 – 5 (4)\n\nŻaden czujnik nie jest pokazany.");
    // Named sensors keep their number beside the name; the others read as ever.
    SensorNames names;
    std::string problem;
    // The index is zero-based: 1 names T2.
    ASSERT_TRUE(names.Set(1, "komora – 2", problem)) << problem;
    EXPECT_EQ(FiguresText(plan, figures, &names),
              "Pomiary nr 2 – 5 (4)\n"
              "\nT1: najniższa 20.0 °C, najwyższa 22.5 °C, średnia 21.17 °C, odczytów 3"
              "\nT2 komora – 2: brak odczytów");

    // A saved picture's title: the same rows, and when they came where known.
    EXPECT_EQ(PictureTitle(plan, nullptr, nullptr), "Pomiary nr 2 – 5 (4)");
    // Milliseconds since 1970 in UTC, then the zone's offset in minutes: 17:05:32 UTC plus 60
    // minutes is written as 18:05:32. The second time ends in 999 ms and still reads 19:05:32, so
    // fractions are dropped, not rounded.
    const ReceiptTime first{1797354332123, 60}, last{1797357932999, 60};
    EXPECT_EQ(PictureTitle(plan, &first, &last),
              "Pomiary nr 2 – 5 (4), odebrane 2026-12-15 18:05:32 – 2026-12-15 19:05:32");
}

namespace {

const char* const kCsvHeader =
    "numer,czas,czujnik1,czujnik2,czujnik3,czujnik4,czujnik5,czujnik6,czujnik7,czujnik8\r\n";

// Each row pairs raw device cells with the exact CSV line they must become. Prefixes, units and
// outer spaces go; a cell without a usable number leaves its field empty, so the column count
// stays at ten. Of two readings in one cell the first counts, and "+1e1" is 10.0. Fields holding a
// comma, quote or line end are quoted, with inner quotes doubled, and the single byte \xB0 becomes
// its two-byte UTF-8 form.
const struct {
    const char* name;
    std::array<std::string, 10> cells;
    const char* line;
} kCsvRows[] = {
    {"a device row",
     {"N:0001", "Time:12:00:01", "T1=+21.5C", "T2=+22.0C", "T3=-3.5C", "T4=+0.0C", "T5=+23.5C",
      "T6=+24.0C", "T7=+24.5C", "T8=+25.0C"},
     "0001,12:00:01,21.5,22.0,-3.5,0.0,23.5,24.0,24.5,25.0\r\n"},
    {"sensors missing",
     {"N:0002", "Time:12:00:02", "T1=-----C", "", "T3=+ 21.53C", "T4=---", "", "", "", "T8=+7"},
     "0002,12:00:02,,,21.53,,,,,7.0\r\n"},
    {"odd cells",
     {"N: 3,5 ", "Time:12\"00", "T1=+21.5C T1=+30.0C", "x", "T3=+1e1", "T4=+", "", "", "T7=\xB0",
      "T8=-0.0C"},
     "\"3,5\",\"12\"\"00\",21.5,,10.0,,,,,-0.0\r\n"},
    {"a line end in a cell",
     {"N:4\r\nX",
      "Time:\xB0"
      "C",
      "", "", "", "", "", "", "", ""},
     "\"4\r\nX\",\xC2\xB0"
     "C,,,,,,,,\r\n"},
    {"markers only",
     {"N:", "Time:", "T1=", "T2=", "T3=", "T4=", "T5=", "T6=", "T7=", "T8="},
     ",,,,,,,,,\r\n"},
};

} // namespace

TEST(CsvFile, EachRowBecomesOneLineOfPlainNumbers) {
    MeasurementStore table;
    std::string expected = kCsvHeader;
    for (const auto& row : kCsvRows) {
        Append(table, row.cells);
        expected += row.line;
        // Each row is also written from a table of its own, so a failure names the row at fault
        // instead of only showing that the whole file differs.
        MeasurementStore one;
        Append(one, row.cells);
        EXPECT_EQ(BuildCsvFile(one, 1), std::string(kCsvHeader) + row.line) << row.name;
    }
    table.AppendRows(1); // the spare row is not a measurement
    EXPECT_EQ(BuildCsvFile(table, 5), expected);

    // In small pieces, the same bytes.
    CsvFileWriter writer(table, 5, 1);
    std::string pieces;
    // An empty piece marks the end. Each view is copied into `pieces` before the next call, so
    // nothing depends on it staying valid afterwards.
    for (std::string_view piece = writer.Next(); !piece.empty(); piece = writer.Next())
        pieces += piece;
    EXPECT_EQ(pieces, expected);
    // The count decides, not the table: with 0 measurements the file is the header alone, although
    // rows are there.
    EXPECT_EQ(BuildCsvFile(table, 0), kCsvHeader);
}

// The same rows for a spreadsheet with Polish settings: ";" between fields,
// decimal commas, a byte order mark; a comma in a cell no longer needs quotes,
// a semicolon does.
TEST(CsvFile, ThePolishFormHasSemicolonsDecimalCommasAndAByteOrderMark) {
    const struct {
        std::array<std::string, 10> cells;
        const char* line;
    } rows[] = {
        {{"N:0001", "Time:12:00:01", "T1=+21.5C", "T2=+22.0C", "T3=-3.5C", "T4=+0.0C", "T5=+23.5C",
          "T6=+24.0C", "T7=+24.5C", "T8=+25.0C"},
         "0001;12:00:01;21,5;22,0;-3,5;0,0;23,5;24,0;24,5;25,0\r\n"},
        {{"N:0002", "Time:12:00:02", "T1=-----C", "", "T3=+ 21.53C", "T4=---", "", "", "", "T8=+7"},
         "0002;12:00:02;;;21,53;;;;;7,0\r\n"},
        {{"N: 3,5 ", "Time:12;00", "T1=+21.5C", "", "", "", "", "", "", ""},
         "3,5;\"12;00\";21,5;;;;;;;\r\n"},
    };
    MeasurementStore table;
    std::string expected = "\xEF\xBB\xBFnumer;czas;czujnik1;czujnik2;czujnik3;czujnik4;czujnik5;"
                           "czujnik6;czujnik7;czujnik8\r\n";
    for (const auto& row : rows) {
        Append(table, row.cells);
        expected += row.line;
    }
    EXPECT_EQ(BuildCsvFile(table, 3, kPolishCsv), expected);

    // The time of receipt to the second: a fraction after a point is no number
    // where the comma is the decimal sign.
    ReceiptTime time;
    ASSERT_TRUE(ReadReceiptIsoText("2026-12-16T15:00:36.789+00:00", time));
    // Only the length is compared here; the next check ties these 19 characters to the start of
    // the longer form with milliseconds.
    EXPECT_EQ(ReceiptSpreadsheetText(time, false).size(),
              std::string("2026-12-16 15:00:36").size());
    EXPECT_EQ(ReceiptSpreadsheetText(time, true).substr(0, 19),
              ReceiptSpreadsheetText(time, false));
}

// Each time of receipt with its zone's offset beside it, two offsets in one
// file (the autumn's hour going back); a row without a time leaves both
// empty. The same file without "strefa", as earlier versions wrote it, reads
// back to the same times in the machine's zone.
TEST(CsvFile, EachTimeOfReceiptHasItsZoneAndOldFilesReadToTheSameTimes) {
    // The wall clock steps back from 02:30 to 02:00 while time moves on: in UTC these are 00:30,
    // 01:00 and 01:45. The null leaves row 2 without a time.
    const char* const received[] = {"2027-10-31T02:30:00.125+02:00",
                                    "2027-10-31T02:00:00.250+01:00", nullptr,
                                    "2027-10-31T02:45:00.500+01:00"};
    MeasurementStore table;
    // Receipt times live apart from the table and are joined to it by the zero-based row number,
    // so a row without a time is simply never set.
    ReceiptTimes times;
    for (std::size_t row = 0; row < std::size(received); ++row) {
        const std::string n = std::to_string(row + 1);
        Append(table, {"N:000" + n, "Time:12:00:0" + n, "T1=+21.5C", "", "", "", "", "", "", ""});
        ReceiptTime time;
        if (received[row]) {
            ASSERT_TRUE(ReadReceiptIsoText(received[row], time));
            times.Set(row, time);
        }
    }
    const struct {
        const char* name;
        CsvStyle style;
        std::string text;
    } files[] = {
        {"plain", kPlainCsv,
         "numer,czas,czujnik1,czujnik2,czujnik3,czujnik4,czujnik5,czujnik6,czujnik7,czujnik8,"
         "odebrano,strefa\r\n"
         "0001,12:00:01,21.5,,,,,,,,2027-10-31 02:30:00.125,+02:00\r\n"
         "0002,12:00:02,21.5,,,,,,,,2027-10-31 02:00:00.250,+01:00\r\n"
         "0003,12:00:03,21.5,,,,,,,,,\r\n"
         "0004,12:00:04,21.5,,,,,,,,2027-10-31 02:45:00.500,+01:00\r\n"},
        {"Polish", kPolishCsv,
         "\xEF\xBB\xBFnumer;czas;czujnik1;czujnik2;czujnik3;czujnik4;czujnik5;czujnik6;czujnik7;"
         "czujnik8;odebrano;strefa\r\n"
         "0001;12:00:01;21,5;;;;;;;;2027-10-31 02:30:00;+02:00\r\n"
         "0002;12:00:02;21,5;;;;;;;;2027-10-31 02:00:00;+01:00\r\n"
         "0003;12:00:03;21,5;;;;;;;;;\r\n"
         "0004;12:00:04;21,5;;;;;;;;2027-10-31 02:45:00;+01:00\r\n"},
    };
    for (const auto& file : files) {
        SCOPED_TRACE(file.name);
        CsvFileWriter writer(table, static_cast<int>(std::size(received)));
        // Style and receipt times are set before the first Next(), since the header it begins with
        // already depends on both.
        writer.UseStyle(file.style);
        writer.TakeReceiptTimesFrom(&times);
        std::string written;
        for (std::string_view piece = writer.Next(); !piece.empty(); piece = writer.Next())
            written += piece;
        ASSERT_EQ(written, file.text);

        // Every line without its last field: the file an earlier version wrote.
        std::string old = file.style.byteOrderMark ? "\xEF\xBB\xBF" : "";
        // Cutting at the last separator drops "strefa" from the header and the offset from each
        // row. A row without a time loses only its empty last field and keeps the empty receipt
        // column.
        for (std::string_view line : CsvLines(written))
            old += std::string(line.substr(0, line.rfind(file.style.separator))) + "\r\n";
        // Read by the columns its header names, each row after the one before.
        const auto readBack = [&](const std::string& text) {
            std::vector<std::string> read;
            const std::vector<std::string_view> lines = CsvLines(text);
            const CsvReceiptColumns columns =
                FindCsvReceiptColumns(SplitCsvLine(lines[0], file.style.separator));
            // The number, the time and eight sensors take columns 0 to 9, so the receipt time is
            // at index 10 with or without the zone column.
            EXPECT_EQ(columns.receipt, 10u);
            // Settles the doubled hour when a file has no offsets. After 00:30 UTC, 02:00 at
            // +02:00 would be 00:00 UTC and go backwards, so it must be +01:00. The first row has
            // nothing before it and is read as the earlier of its two possible times.
            std::optional<std::int64_t> previous;
            for (std::size_t i = 1; i < lines.size(); ++i) {
                ReceiptTime time;
                if (!ReadCsvReceipt(SplitCsvLine(lines[i], file.style.separator), columns, previous,
                                    time)) {
                    read.push_back("-");
                    continue;
                }
                // Reached only for rows with a time, so row 3 is measured against row 1 across the
                // gap.
                previous = time.unixMs;
                read.push_back(ReceiptIsoText(time));
            }
            return read;
        };
        std::vector<std::string> expected;
        // The null is tested first because a std::string cannot be made from it. Without
        // milliseconds in the style, characters 20 to 22, the fraction's digits, are expected back
        // as "000".
        for (const char* time : received)
            expected.push_back(!time                     ? "-"
                               : file.style.milliseconds ? time
                                                         : std::string(time).replace(20, 3, "000"));
        EXPECT_EQ(readBack(written), expected);
        // The old text carries no offsets, so they have to come from the machine's zone; each zone
        // is put in place before reading and kept in scope until the comparison is done.
        for (const char* zone : WarsawZones()) {
            SCOPED_TRACE(zone);
            ZoneForTest inZone(zone);
            EXPECT_EQ(readBack(old), expected);
        }
    }
}

// Rows are appended in the columns the file began with.
TEST(CsvFile, AFileIsContinuedInTheColumnsItBeganWith) {
    const std::string rows = "0001,12:00:01,21.5,,,,,,,,2027-01-15 12:00:00.000\r\n";
    // The start of an existing file decides: an empty one is new and gets the zone column, a
    // header counts only if it names the zone, and rows without a header keep the columns they
    // have.
    const struct {
        std::string start;
        bool zone;
    } cases[] = {
        {"", true},
        {CsvHeader(true), true},
        {CsvHeader(true, kPolishCsv), true},
        {CsvHeader(true, kPlainCsv, false) + rows, false},
        {CsvHeader(true, kPolishCsv, false), false},
        {CsvHeader(false), false},
        {rows, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CsvContinuesWithZone(c.start), c.zone) << c.start;
    EXPECT_EQ(CsvHeader(true, kPolishCsv, false),
              "\xEF\xBB\xBFnumer;czas;czujnik1;czujnik2;czujnik3;czujnik4;czujnik5;czujnik6;"
              "czujnik7;czujnik8;odebrano\r\n");
}

TEST(CsvFile, PythonsCsvModuleReadsBackTheSameValues) {
    MeasurementStore table;
    for (const auto& row : kCsvRows)
        Append(table, row.cells);
    // A writable array, because mkstemp replaces the six X characters in place. It also creates
    // the file, so the descriptor can be closed and only the name used.
    char path[] = "/tmp/dazod8o-csv-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    // Binary mode keeps every "\r\n" as written. The stream is a temporary, closed at the end of
    // this statement, so the whole file is on disk before Python opens it.
    std::ofstream(path, std::ios::binary) << BuildCsvFile(table, 5);
    // Each field as Python reads it, joined by "|", one row per line.
    const std::string command =
        std::string("python3 -c \"import csv,sys\n"
                    "with open(sys.argv[1], newline='', encoding='utf-8') as f:\n"
                    "    for row in csv.reader(f): print('|'.join(row).encode('unicode_escape')"
                    ".decode())\" ") +
        path;
    FILE* python = popen(command.c_str(), "r");
    ASSERT_NE(python, nullptr);
    std::string output;
    char buffer[512];
    // Reads to the end before pclose waits for the process; a line longer than the buffer arrives
    // in parts and is joined again.
    while (std::fgets(buffer, sizeof buffer, python))
        output += buffer;
    // A nonzero status covers a missing python3 as well as an error in the script, which the
    // output alone would not explain.
    EXPECT_EQ(pclose(python), 0);
    unlink(path);
    EXPECT_EQ(output,
              "numer|czas|czujnik1|czujnik2|czujnik3|czujnik4|czujnik5|czujnik6|czujnik7|czujnik8\n"
              "0001|12:00:01|21.5|22.0|-3.5|0.0|23.5|24.0|24.5|25.0\n"
              "0002|12:00:02|||21.53|||||7.0\n"
              "3,5|12\"00|21.5||10.0|||||-0.0\n"
              "4\\r\\nX|\\xb0C||||||||\n"
              "|||||||||\n");
}
