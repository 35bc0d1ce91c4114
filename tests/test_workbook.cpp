/*
 * Writes measurements to .xlsx workbooks and checks what another reader finds in them. Most tests
 * pass rows of cell text to the fixture's WriteAndRead, which fills a store, takes the rows from
 * it, writes the file and returns a description of it as lines of text, one for each sheet, row,
 * chart or series. The tests then compare those lines or cut them down to the part that matters.
 * Each write in the fixture goes to the same path, so a later read sees the last workbook written.
 * The two tests at the end need no such reader and are built on Windows too.
 */
#ifndef _WIN32
#include "WorkbookReading.h"
#endif

#include "chart/ChartState.h"
#include "readings/ReceiptText.h"
#include "store/Workbook.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <optional>
#include <set>
#include <unistd.h>
#include <vector>

using namespace dazod8o;
namespace fs = std::filesystem;

namespace {

// Gives each test an empty folder and takes it away afterwards. A test that needs its own times of
// receipt fills `receipts` before it calls WriteAndRead.
class WorkbookTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test programs running at the same time out of each other's folders.
        folder = fs::temp_directory_path() / ("dazod8o-workbook-" + std::to_string(getpid()));
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }

#ifndef _WIN32
    // `cells` rows of ten cells, with times of receipt on odd rows (or as
    // `receipts` says).
    std::vector<std::string> WriteAndRead(const std::vector<std::array<std::string, 10>>& cells,
                                          const WorkbookLayout& layout, int rows = 20) {
        MeasurementStore store;
        store.AppendRows(cells.size());
        std::array<bool, 10> present;
        // All ten cells are marked present, so an empty string is stored as an empty cell and not
        // passed over.
        present.fill(true);
        ReceiptTimes times;
        for (std::size_t row = 0; row < cells.size(); ++row) {
            store.SetCells(row, cells[row], present);
            // With `receipts` empty, rows 1, 3, 5 and so on get the fixed time and the others
            // none. Otherwise each row takes its own entry, and nullopt means no time.
            if (!receipts.empty() ? receipts[row].has_value() : row % 2 == 1)
                times.Set(row, receipts.empty() ? received : *receipts[row]);
        }
        const WorkbookRows taken =
            TakeWorkbookRows(store, static_cast<int>(cells.size()), nullptr, &times);
        std::string error;
        // A failed write is reported with its reason but does not end the helper, so the reading
        // still runs.
        EXPECT_TRUE(WriteWorkbook(file(), taken, layout, nullptr, error)) << error;
        return ReadWorkbook(file().string(), rows);
    }
#endif
    fs::path file() const {
        return folder / "pomiary.xlsx";
    }

    fs::path folder;
    // 2026-12-15 18:05:32.123 in a zone one hour east of UTC.
    const ReceiptTime received{1797354332123, 60};
    // Either empty or at least as long as the rows written, as it is indexed by row.
    std::vector<std::optional<ReceiptTime>> receipts;
};

#ifndef _WIN32
// The sensor cells cover awkward forms: T5 holds dashes and no number, T6 has a space after the
// sign and no unit, and T7 has two decimals. Only the first three columns vary between tests.
std::array<std::string, 10> Row(const std::string& number, const std::string& time,
                                const std::string& first = "T1=+21.5C") {
    return {number,       time,        first,       "T2=-0.5C",  "T3=-55.5C",
            "T4=+125.0C", "T5=-----C", "T6=+ 21.5", "T7=+21.53", "T8=+0.0C"};
}
#endif

} // namespace

#ifndef _WIN32 // read back by Python's openpyxl, on Linux
// A cell that reads as a number or time is stored as one: "N:0001" becomes 1. "12a" and "25:00:00"
// fit neither and stay text, while a temperature without a number leaves its cell empty. The sheet
// counts 5 rows, the header and four of data.
TEST_F(WorkbookTest, ASpreadsheetFindsNumbersTimesDatesAndTextWhereNoNumberIs) {
    WorkbookLayout layout;
    // Each sensor gets a colour that can be told from the others: 100033 for the first, 600033 for
    // the sixth.
    for (int n = 0; n < kSensors; ++n)
        layout.colours[n] = 0x100000u * (n + 1) + 0x33;
    const std::vector<std::string> lines =
        WriteAndRead({Row("N:0001", "Time:12:00:01"), Row("N:2", "Time:7:05:09"),
                      Row("N:12a", "Time:25:00:00", "T1=\xB0"), Row("", "", "")},
                     layout);
    const std::vector<std::string> expected = {
        "sheet Pomiary|Worksheet|visible|freeze=A2|rows=5",
        "row text:numer|text:czas|text:czujnik1|text:czujnik2|text:czujnik3|text:czujnik4|"
        "text:czujnik5|text:czujnik6|text:czujnik7|text:czujnik8|text:odebrano|text:strefa",
        "row number:1|time:12:00:01|number:21.5|number:-0.5|number:-55.5|number:125|-|"
        "number:21.5|number:21.53|number:0|-|-",
        "row number:2|time:07:05:09|number:21.5|number:-0.5|number:-55.5|number:125|-|"
        "number:21.5|number:21.53|number:0|datetime:2026-12-15T18:05:32.123|text:+01:00",
        "row text:12a|text:25:00:00|-|number:-0.5|number:-55.5|number:125|-|"
        "number:21.5|number:21.53|number:0|-|-",
        "row -|-|-|number:-0.5|number:-55.5|number:125|-|"
        "number:21.5|number:21.53|number:0|datetime:2026-12-15T18:05:32.123|text:+01:00",
        "sheet Wykres|Chartsheet|visible",
        "chart LineChart",
    };
    // Stops here when the output is short, for instance after a failed read, as the loop indexes
    // `lines` by the expected count.
    ASSERT_GE(lines.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(lines[i], expected[i]) << i;
    // Few rows: each sensor with a value is drawn from the table's own cells,
    // in its colour; sensor 5 never had one.
    const std::vector<std::string> series = LinesStarting(lines, "series ");
    // Seven series for eight sensors, so the positions shift after the gap: series[4] is sensor 6.
    // Its values are in column H, because A and B hold number and time and sensor 1 starts at C.
    ASSERT_EQ(series.size(), 7u);
    EXPECT_EQ(series[0], "series czujnik 1|Pomiary!$A$2:$A$5|Pomiary!$C$2:$C$5|100033");
    EXPECT_EQ(series[4], "series czujnik 6|Pomiary!$A$2:$A$5|Pomiary!$H$2:$H$5|600033");
}

// Each time of receipt as the local date and time with its zone's offset
// beside it as text: the autumn's hour going back, a row without a time, and
// summer time again.
TEST_F(WorkbookTest, EachTimeOfReceiptHasItsZoneBesideIt) {
    std::vector<std::array<std::string, 10>> rows;
    for (const char* iso : {"2027-10-31T02:30:00.125+02:00", "", "2027-10-31T02:10:00.000+01:00",
                            "2028-07-01T12:00:00.000+02:00", "2028-07-01T13:00:00.000+02:00"}) {
        rows.push_back(Row("N:" + std::to_string(rows.size() + 1), "Time:12:00:00"));
        ReceiptTime time;
        // The empty text does not parse, which gives the row without a time.
        receipts.push_back(ReadReceiptIsoText(iso, time) ? std::optional(time) : std::nullopt);
    }
    const std::vector<std::string> lines = WriteAndRead(rows, WorkbookLayout{});
    std::vector<std::string> received;
    for (std::size_t i = 1; i < 7 && i < lines.size(); ++i) {
        std::size_t at = 0;
        // Passing ten bars skips number, time and the eight sensors, leaving the time of receipt
        // and its zone.
        for (int column = 0; column < 10; ++column)
            at = lines[i].find('|', at) + 1;
        received.push_back(lines[i].substr(at));
    }
    // 02:10 at +01:00 comes 40 minutes after 02:30 at +02:00 although its clock reads earlier;
    // only the zone column tells them apart.
    EXPECT_EQ(received,
              (std::vector<std::string>{"text:odebrano|text:strefa",
                                        "datetime:2027-10-31T02:30:00.125|text:+02:00", "-|-",
                                        "datetime:2027-10-31T02:10:00.000|text:+01:00",
                                        "datetime:2028-07-01T12:00:00.000|text:+02:00",
                                        "datetime:2028-07-01T13:00:00.000|text:+02:00"}));
}

// Named sensors head their columns and name their curves; the others read as
// ever. A name that would read as a formula is taken from its column's header.
TEST_F(WorkbookTest, NamedSensorsHeadTheirColumnsAndNameTheirCurves) {
    // Sensors are counted from 0 here, so the names go to sensors 1, 3 and 6.
    WorkbookLayout layout;
    std::string problem;
    ASSERT_TRUE(layout.names.Set(0, "zamrażarka", problem)) << problem;
    ASSERT_TRUE(layout.names.Set(2, "komora 2", problem)) << problem;
    ASSERT_TRUE(layout.names.Set(5, "=suma", problem)) << problem;
    const std::string header = "text:numer|text:czas|text:zamrażarka|text:czujnik2|"
                               "text:komora 2|text:czujnik4|text:czujnik5|text:=suma|"
                               "text:czujnik7|text:czujnik8";
    const std::vector<std::array<std::string, 10>> rows = {
        Row("N:1", "Time:12:00:01"), Row("N:2", "Time:12:00:02"), Row("N:3", "Time:12:00:03")};
    struct Case {
        // Three rows fit within 10 points, so the chart uses the table itself. With a limit of 2
        // they do not, and the curves come from a separate sheet of two points. That sheet has no
        // time column, so sensor 1 moves from C to B.
        std::size_t chartPoints;
        const char* dataSheet;
        std::vector<std::string> series; // name and values
    } cases[] = {
        {10,
         "sheet Pomiary|",
         {"series zamrażarka|Pomiary!$C$2:$C$4", "series czujnik 2|Pomiary!$D$2:$D$4",
          "series komora 2|Pomiary!$E$2:$E$4", "series czujnik 4|Pomiary!$F$2:$F$4",
          "series =Pomiary!$H$1|Pomiary!$H$2:$H$4", "series czujnik 7|Pomiary!$I$2:$I$4",
          "series czujnik 8|Pomiary!$J$2:$J$4"}},
        // Thinned: the chart's own sheet is headed the same way.
        {2,
         "sheet Dane wykresu|",
         {"series zamrażarka|'Dane wykresu'!$B$2:$B$3", "series czujnik 2|'Dane wykresu'!$C$2:$C$3",
          "series komora 2|'Dane wykresu'!$D$2:$D$3", "series czujnik 4|'Dane wykresu'!$E$2:$E$3",
          "series ='Dane wykresu'!$G$1|'Dane wykresu'!$G$2:$G$3",
          "series czujnik 7|'Dane wykresu'!$H$2:$H$3",
          "series czujnik 8|'Dane wykresu'!$I$2:$I$3"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dataSheet);
        layout.chartPoints = c.chartPoints;
        const std::vector<std::string> lines = WriteAndRead(rows, layout, 1);
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines[1], "row " + header + "|text:odebrano|text:strefa");
        // Each series' name and values (not its categories nor its colour).
        std::vector<std::string> series;
        // Taken by value because the line is cut: first from the last bar on, the colour, then
        // from the first bar up to the second, the categories. What is left is "series czujnik
        // 2|Pomiary!$D$2:$D$4".
        for (std::string line : LinesStarting(lines, "series ")) {
            line.erase(line.rfind('|'));
            const std::size_t categories = line.find('|');
            line.erase(categories, line.find('|', categories + 1) - categories);
            series.push_back(line);
        }
        EXPECT_EQ(series, c.series);
    }
    // The thinned points' own header row.
    std::vector<std::string> points = ReadWorkbook(file().string(), 1);
    const auto sheet = std::find(points.begin(), points.end(),
                                 "sheet Dane wykresu|Worksheet|hidden|freeze=None|rows=3");
    ASSERT_NE(sheet, points.end());
    ASSERT_NE(sheet + 1, points.end());
    // The table's header from its first sensor on, as the time column is missing here.
    EXPECT_EQ(sheet[1], "row text:numer|" + header.substr(header.find("text:zam")));
}

// Ten rows at four a sheet make sheets of 4, 4 and 2, each one longer with its header. The chart
// does not split with them: sensor 1 keeps a single series, drawn from the hidden sheet.
TEST_F(WorkbookTest, RowsPastASheetContinueOnTheNextAndTheChartIsThinned) {
    std::vector<std::array<std::string, 10>> rows;
    for (int i = 1; i <= 10; ++i)
        rows.push_back(Row("N:" + std::to_string(i), "Time:12:00:00"));
    WorkbookLayout layout;
    layout.rowsPerSheet = 4;
    layout.chartPoints = 3;
    const std::vector<std::string> lines = WriteAndRead(rows, layout, 1);
    EXPECT_EQ(LinesStarting(lines, "sheet "),
              (std::vector<std::string>{"sheet Pomiary|Worksheet|visible|freeze=A2|rows=5",
                                        "sheet Pomiary 2|Worksheet|visible|freeze=A2|rows=5",
                                        "sheet Pomiary 3|Worksheet|visible|freeze=A2|rows=3",
                                        "sheet Wykres|Chartsheet|visible",
                                        "sheet Dane wykresu|Worksheet|hidden|freeze=None|rows=4"}));
    const std::vector<std::string> series = LinesStarting(lines, "series czujnik 1|");
    ASSERT_EQ(series.size(), 1u);
    EXPECT_EQ(series[0].substr(0, series[0].rfind('|')),
              "series czujnik 1|'Dane wykresu'!$A$2:$A$4|'Dane wykresu'!$B$2:$B$4");
    // Every third row of ten: 1, 5, 9 (each fourth, so three points at most).
    const std::vector<std::string> all = ReadWorkbook(file().string(), 10);
    std::vector<std::string> points;
    bool inPoints = false;
    // Each "sheet " line switches the collecting on or off, so only rows of the hidden sheet are
    // kept, each cut to its first cell.
    for (const std::string& line : all) {
        if (line.rfind("sheet ", 0) == 0)
            inPoints = line.rfind("sheet Dane wykresu", 0) == 0;
        else if (inPoints)
            points.push_back(line.substr(0, line.find('|')));
    }
    EXPECT_EQ(points, (std::vector<std::string>{"row text:numer", "row number:1", "row number:5",
                                                "row number:9"}));
}

// Below zero the curves stay clear of the numbers under them, the eight
// curves differ, temperatures show their tenths and the file names its writer.
TEST_F(WorkbookTest, TheChartReadsWellAndTheFileNamesThisProgram) {
    WorkbookLayout layout;
    layout.colours = WorkbookColours();
    const std::array<std::string, 10> cold = {"N:1",      "Time:06:00:00", "T1=-12.5C", "T2=+22.0C",
                                              "T3=-0.5C", "T4=+1.0C",      "T5=-30.0C", "T6=+5.5C",
                                              "T7=-7.0C", "T8=+0.0C"};
    // Called only to write the file; its description is not used, since the chart's details come
    // from the reader's --parts run below.
    WriteAndRead({cold, cold}, layout, 0);
    // Error output is joined to the lines, so a failing script shows its last message in the
    // assertion.
    const std::vector<std::string> lines =
        OutputLines(std::string("/usr/bin/python3 '") + DAZOD8O_WORKBOOK_READER + "' --parts '" +
                    file().string() + "' 2>&1");
    std::string screen; // sensors 1-7 keep the screen's colours
    for (int n = 0; n < 7; ++n) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "%06X|", static_cast<unsigned>(sensorColours[n]));
        screen += hex;
    }
    const std::string tenths = "0.0|0.0|0.0|0.0|0.0|0.0|0.0|0.0";
    const std::vector<std::string> expected = {
        "labels low",
        "colours " + screen + "7030A0",
        "formats General|hh:mm:ss|" + tenths + "|General|General",
        // The library writes its own name there and has no way to change it.
        "app Application=Microsoft Excel",
        "core dc:title=Pomiary temperatury",
        "core dc:creator=Dazod8O",
        "core dc:description=Zapisano programem Dazod8O " DAZOD8O_VERSION,
    };
    ASSERT_EQ(lines.size(), expected.size()) << (lines.empty() ? "" : lines.back());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(lines[i], expected[i]) << i;
    const std::array<std::uint32_t, 8> colours = WorkbookColours();
    EXPECT_EQ(std::set<std::uint32_t>(colours.begin(), colours.end()).size(), 8u);
}

#endif

// The library names files in the system's code page on Windows: a folder
// named in Polish must work all the same.
TEST_F(WorkbookTest, AFolderNamedInPolishTakesTheWorkbook) {
    const fs::path polish = folder / fs::u8path(u8"pomiary \u0142\u00f3d\u017a");
    fs::create_directories(polish);
    WorkbookRows rows;
    WorkbookRows::Values values;
    // Only the first sensor gets a value here; the rest stay as the type leaves them.
    values[0] = 21.5f;
    rows.Add("N:1", "Time:12:00:00", values, nullptr);
    std::string error;
    ASSERT_TRUE(WriteWorkbook(polish / "wynik.xlsx", rows, {}, nullptr, error)) << error;
    std::ifstream in(polish / "wynik.xlsx", std::ios::binary);
    // The extra brackets round the first iterator keep the line from being read as a function
    // declaration.
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // An .xlsx file is a ZIP archive, which starts with these four bytes. Its entry names are
    // stored uncompressed, so a plain search finds the sheet and the chart.
    EXPECT_EQ(bytes.substr(0, 4), std::string("PK\x03\x04", 4));
    EXPECT_NE(bytes.find("xl/worksheets/sheet1.xml"), std::string::npos);
    EXPECT_NE(bytes.find("xl/charts/chart1.xml"), std::string::npos);
}

TEST_F(WorkbookTest, AFileThatCannotBeMadeIsSaid) {
    WorkbookRows rows;
    rows.Add("N:1", "Time:12:00:00", {}, nullptr);
    std::string error;
    // The folder "no" does not exist, so the file cannot be created; the call must return false
    // and give a reason.
    EXPECT_FALSE(WriteWorkbook(folder / "no" / "such.xlsx", rows, {}, nullptr, error));
    EXPECT_FALSE(error.empty());
    // The ending counts in either case and needs its dot: a bare ".xlsx" passes, "xlsx" does not.
    EXPECT_TRUE(IsWorkbookName("a.XLSX"));
    EXPECT_TRUE(IsWorkbookName(".xlsx"));
    EXPECT_FALSE(IsWorkbookName("a.xlsx.txt"));
    EXPECT_FALSE(IsWorkbookName("xlsx"));
}
