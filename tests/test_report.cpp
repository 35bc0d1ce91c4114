// The period report: its figures against ones computed here from the
// generated readings, the PDF's text and colours as poppler reads and draws
// them, and the dazod8o-raport command's arguments, inputs and exit codes.
#include "ReportTestData.h"
#include "alarms/AlarmActions.h"
#include "base/HashChain.h"
#include "chart/ChartState.h"
#include "recording/Recorder.h"
#include "report/Report.h"
#include "report/ReportInput.h"
#include "report/ReportScan.h"
#include "reporter/ReportOptions.h"
#include "store/CsvFile.h"
#include "store/MeasurementFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <regex>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>

using namespace dazod8o;
using namespace dazod8o::report_data;
namespace fs = std::filesystem;

namespace {

// The readings' times are of Warsaw's winter (+01:00); times given without
// a zone are read in the machine's zone.
const bool kInWarsaw = [] {
    // Runs during static initialisation, so before the tests, and tzset makes the C library take
    // up the new zone. Programs started later through std::system inherit the variable, so the
    // command reads times without a zone the same way the tests do.
    setenv("TZ", "Europe/Warsaw", 1);
    tzset();
    return true;
}();

// A scratch folder that lives as long as the object: each test declares it first, so it is removed
// last, after whatever was written into it has been read.
struct Folder {
    fs::path path;
    Folder() {
        // A writable array and not a literal's pointer, because mkdtemp fills in the six X's in
        // place and returns the same buffer.
        char name[] = "/tmp/dazod8o-report-XXXXXX";
        path = mkdtemp(name);
    }
    ~Folder() {
        // The overload with an error code does not report failures by throwing, which a destructor
        // must not let out.
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

// Binary, so that line ends and PDF offsets stay as they are on disk. A file that cannot be opened
// reads as an empty string, and the comparison that follows is what fails.
std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteAll(const fs::path& path, const std::string& text) {
    // The stream is a temporary, closed and flushed at the end of this statement, so a program
    // started on the next line finds the whole text. An existing file is replaced.
    std::ofstream(path, std::ios::binary) << text;
}

struct Ran {
    // Stays -1 for a command that did not exit by itself, for example one ended by a signal; no
    // expected code in the tables is negative.
    int code = -1;
    std::string out, err;
};
// Runs a shell command line; its exit code, standard output and error.
Ran RunCommand(const std::string& command, const fs::path& folder) {
    // The same two files serve every call with this folder, so a later command overwrites an
    // earlier one's output. That is why both are read into the result before returning.
    const fs::path out = folder / "stdout.txt", err = folder / "stderr.txt";
    const std::string line = command + " >'" + out.string() + "' 2>'" + err.string() + "'";
    const int status = std::system(line.c_str());
    Ran ran;
    // std::system returns a wait status and not the exit code itself; the code has to be taken out
    // of it, and is there only if the process exited.
    ran.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    ran.out = ReadAll(out);
    ran.err = ReadAll(err);
    return ran;
}

// Makes one shell word of the text. A single quote cannot stand inside single quotes, so it closes
// them, adds an escaped quote and opens them again: a'b becomes 'a'\''b'.
std::string Quote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// The report's text as poppler reads it; poppler finds nothing amiss (a
// ToUnicode map it rejects, a cross-reference it must rebuild).
std::string PdfText(const fs::path& pdf, const fs::path& folder) {
    // The dash as output file sends the text to standard output, and -layout keeps table cells of
    // one line on one line, which the patterns in the tests rely on. The expectations do not stop
    // the test, so the text is returned even after a complaint.
    const Ran ran = RunCommand("pdftotext -layout " + Quote(pdf.string()) + " -", folder);
    EXPECT_EQ(ran.code, 0) << ran.err;
    EXPECT_EQ(ran.err, "");
    return ran.out;
}

// Each entry of the cross-reference table points at its object.
void ExpectCrossReferenceRight(const std::string& pdf) {
    // The last occurrence counts, as a PDF is read from its end. The number after these ten
    // characters is the byte offset of the table.
    const std::size_t start = pdf.rfind("startxref\n");
    ASSERT_NE(start, std::string::npos);
    const auto xref = static_cast<std::size_t>(std::atoll(pdf.c_str() + start + 10));
    ASSERT_EQ(pdf.compare(xref, 5, "xref\n"), 0);
    unsigned first = 1, count = 0;
    // The line after "xref" gives the first object number and how many entries follow.
    ASSERT_EQ(std::sscanf(pdf.c_str() + xref + 5, "%u %u", &first, &count), 2);
    const std::size_t entries = pdf.find('\n', xref + 5) + 1;
    ASSERT_GT(count, 5u);
    for (unsigned i = 1; i < count; ++i) {
        // An entry is exactly 20 bytes and starts with a ten-digit offset, so object 3 is found 60
        // bytes into the entries. Entry 0 heads the list of free objects and points at none, hence
        // the loop from 1.
        const auto offset = static_cast<std::size_t>(std::atoll(pdf.c_str() + entries + i * 20));
        const std::string head = std::to_string(i) + " 0 obj";
        EXPECT_EQ(pdf.compare(offset, head.size(), head), 0) << i;
    }
}

// Decimal comma, as the report writes figures.
std::string Comma(double value, int decimals) {
    char text[48];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    std::string s = text;
    // A small negative value rounds to a signed zero: -0.04 with one decimal prints "-0.0" and has
    // to become "0,0".
    if (s == "-0.0" || s == "-0.00")
        s.erase(0, 1);
    for (char& c : s)
        if (c == '.')
            c = ',';
    return s;
}

std::string LocalClock(std::int64_t localMs) {
    // The local time is passed off as a moment with offset 0, so the text shows the clock's own
    // figures with no shift. The result has whole seconds; callers add ".000" where they need
    // milliseconds.
    return ReceiptSpreadsheetText(ReceiptTime{localMs, 0}, false);
}
// The same as the report writes it, with the offset.
std::string ZonedClock(std::int64_t localMs) {
    // The offset is fixed text, so this fits winter times alone. The tests across a change of
    // clock write their offsets out instead.
    return LocalClock(localMs) + " +01:00";
}

std::string Hms(std::int64_t ms) {
    char text[32];
    // Parts of a second are cut off and hours are neither padded nor wrapped at a day: 3600000
    // gives "1:00:00" and 25 hours give "25:00:00".
    const long long s = ms / 1000;
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
    return text;
}

std::string RegexEscaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        // Needed above all for the plus sign of "+01:00", which a pattern would read as a
        // repetition, and for brackets and dots.
        if (std::string("()[]{}.*+?^$|\\").find(c) != std::string::npos)
            out += '\\';
        out += c;
    }
    return out;
}

const char* const kPolishTitle = "Chłodnia — ąćęłńóśźż ĄĆĘŁŃÓŚŹŻ";

AlarmSettings Limits() {
    // Limits are in tenths of a degree and the index is one less than the sensor's number:
    // sensors[2].high = 80 is 8.0 °C for T3. A side not set here stays without a limit.
    AlarmSettings limits;
    limits.sensors[0].low = -40;  // the ramp's first ten rows are below
    limits.sensors[1].low = 160;  // the sine dips below ...
    limits.sensors[1].high = 240; // ... and peaks above
    limits.sensors[2].high = 80;  // rows 40..59
    limits.sensors[3].high = 80;  // rows 110..130, across the gap
    return limits;
}

std::vector<ReportAlarm> Alarms() {
    // Row numbers here count from 0 while the reading numbers in the alarms count from 1, so row
    // 40 goes with "0041". At a row a minute from midnight it is stamped 00:40:00.000.
    auto at = [](std::size_t row) { return LocalClock(kStartLocalMs + row * kStepMs) + ".000"; };
    // Two lines for T3, a start and its end, one start for T4, and one alarm of the thermometer
    // itself, with sensor -1 and no reading number, stamped half a second past a minute inside the
    // gap. The last one lies three days later and must be left out by the report.
    std::vector<ReportAlarm> alarms = {
        {at(40), "0041", 2, "9.0", "8.0", "początek", "górna granica", true, {}},
        {at(60), "0061", 2, "5.0", "8.0", "koniec", "górna granica", false, {}},
        {at(110), "0111", 3, "10.0", "8.0", "początek", "górna granica", true, {}},
        {LocalClock(kStartLocalMs + 121 * kStepMs) + ".500",
         "",
         -1,
         "",
         "",
         "początek",
         "termometr milczy",
         true,
         {}},
        {"2027-01-05 10:00:00.000", "9999", 2, "9.5", "8.0", "początek", "górna granica", true, {}},
    };
    return alarms;
}

// The answers worked out by the test itself from the table, so that an error in the report's
// arithmetic is not repeated on both sides of a comparison.
struct Expected {
    std::size_t readings = 0, beyond = 0, alarms = 0;
    double min = 0, max = 0, mean = 0, mkt = 0;
    std::size_t minRow = 0, maxRow = 0;
    std::int64_t msBeyond = 0;
};

// The figures computed here from the generated values, by the definitions
// the report states.
Expected ExpectedFigures(const Table& table, int n, const AlarmSettings& limits, std::size_t first,
                         std::size_t last) {
    // Both ends of the row range are included. The range needs at least one reading for the
    // sensor, since the means at the end divide by their number.
    Expected e;
    double sum = 0, kinetic = 0;
    const SensorLimits& l = limits.sensors[static_cast<std::size_t>(n)];
    auto beyond = [&](int tenths) {
        // Strict on both sides: a reading equal to its limit is within it. The comparison is made
        // in whole tenths, so no rounding of a double can tip it.
        return (l.low && tenths < *l.low) || (l.high && tenths > *l.high);
    };
    for (std::size_t i = first; i <= last; ++i) {
        const auto& t = table.tenths[i][static_cast<std::size_t>(n)];
        // A dash takes no part in the extremes, the means or the time beyond the limits.
        if (!t)
            continue;
        const double v = *t / 10.0;
        // Strictly less, so among equal values the earliest row is kept, and the report's minAt is
        // held to the same choice.
        if (e.readings == 0 || v < e.min) {
            e.min = v;
            e.minRow = i;
        }
        if (e.readings == 0 || v > e.max) {
            e.max = v;
            e.maxRow = i;
        }
        ++e.readings;
        sum += v;
        // Mean kinetic temperature: the mean is taken of the exponentials at absolute temperature
        // and turned back into degrees at the end. Warm readings weigh more, so 0 °C and 20 °C
        // give about 14.8 °C where the plain mean is 10.
        kinetic += std::exp(-10000.0 / (v + 273.15));
        if (beyond(*t)) {
            ++e.beyond;
            // A reading beyond its limit counts for the time up to the next row. What happened
            // while the port was away is not known, so the last row before the gap adds a reading
            // but no time, and neither does the last row of the range.
            const bool acrossGap = i == kGapAfterRow;
            if (i < last && !acrossGap)
                e.msBeyond += table.localMs[i + 1] - table.localMs[i];
        }
    }
    e.mean = sum / static_cast<double>(e.readings);
    e.mkt = 10000.0 / -std::log(kinetic / static_cast<double>(e.readings)) - 273.15;
    return e;
}

ReportRequest RequestFor(const Table& table) {
    ReportRequest request;
    // The request holds pointers into the table, so the table must outlive it and stay unmoved
    // while the request is in use.
    request.rows = &table.rows;
    request.receipts = &table.receipts;
    request.firstRow = 0;
    request.lastRow = table.count - 1;
    // The sixth is switched off: T6 is the hidden sensor of these tests. It still gets a name
    // below, so that a search for that name can show whether it leaked into the PDF.
    request.sensors = {true, true, true, true, true, false, true, true};
    request.title = kPolishTitle;
    request.preparedBy = "Anna Nowak";
    request.checkedBy = "Zbigniew Żółkiewski";
    request.deviceName = "Dazod8O przy zamrażarce";
    request.deviceNumber = "0421";
    std::string problem;
    for (auto [n, name] : {std::pair<int, const char*>{0, "rampa"},
                           {1, "sinus"},
                           {2, "lodówka"},
                           {3, "zamrażarka"},
                           {4, "kreski"},
                           {5, "ukryty"}})
        request.names.Set(n, name, problem);
    request.limits = Limits();
    request.alarms = Alarms();
    request.gaps = {table.gap};
    request.version = "9.8.7";
    // Midnight a day after the first reading by the local clock. The offset is taken off because
    // ReceiptTime counts from UTC, so the report prints 2027-01-03 00:00:00 +01:00.
    request.madeAt =
        ReceiptTime{kStartLocalMs + 86400000LL - kOffsetMinutes * 60000LL, kOffsetMinutes};
    return request;
}

TEST(ReportFigures, EachSensorsFiguresAreTheOnesComputedFromItsValues) {
    const Table table = MakeTable();
    const ReportRequest request = RequestFor(table);
    const ReportFigures figures = ComputeFigures(request);
    EXPECT_EQ(figures.rows, table.count);
    // An ASSERT and not an EXPECT, as the next lines dereference both times.
    ASSERT_TRUE(figures.first.received && figures.last.received);
    EXPECT_EQ(LocalMs(*figures.first.received), kStartLocalMs);
    EXPECT_EQ(LocalMs(*figures.last.received), table.localMs.back());
    // The alarm of 5 January is outside; the others are the period's, one of
    // the thermometer's own. T6 is hidden, so none of its would count.
    ASSERT_EQ(figures.alarms.size(), 4u);
    ASSERT_EQ(figures.gaps.size(), 1u);
    // Starts alone are counted: T3 has two lines in the period, a start and an end, but one alarm.
    // The thermometer's own alarm belongs to none of the eight.
    const std::size_t alarmStarts[kSensors] = {0, 0, 1, 1, 0, 0, 0, 0};
    for (int n = 0; n < kSensors; ++n) {
        SCOPED_TRACE("T" + std::to_string(n + 1));
        const SensorReportFigures& f = figures.sensors[static_cast<std::size_t>(n)];
        const Expected e = ExpectedFigures(table, n, request.limits, 0, table.count - 1);
        // Hiding T6 changes this flag but not the sums: the checks below hold its figures to the
        // same values as those of the shown sensors.
        EXPECT_EQ(f.shown, n != 5);
        EXPECT_EQ(f.readings, e.readings);
        EXPECT_NEAR(f.min, e.min, 1e-5);
        EXPECT_NEAR(f.max, e.max, 1e-5);
        EXPECT_EQ(f.minAt.row, e.minRow);
        EXPECT_EQ(f.maxAt.row, e.maxRow);
        EXPECT_NEAR(f.mean, e.mean, 1e-5);
        EXPECT_NEAR(f.meanKinetic, e.mkt, 1e-5);
        EXPECT_EQ(f.readingsBeyond, e.beyond);
        EXPECT_EQ(f.msBeyond, e.msBeyond);
        // The share is of readings and not of time, so a gap does not distort it.
        EXPECT_DOUBLE_EQ(f.shareBeyond,
                         static_cast<double>(e.beyond) / static_cast<double>(e.readings));
        EXPECT_EQ(f.alarms, alarmStarts[n]);
    }
    // The cases the data were made for, spelled out.
    EXPECT_EQ(figures.sensors[0].readings, 200u);
    EXPECT_NEAR(figures.sensors[1].max, 25.0, 1e-5);
    // The same height comes again a period later, at row 25, so this also holds the report to the
    // first of equal extremes.
    EXPECT_EQ(figures.sensors[1].maxAt.row, 5u); // a quarter period
    EXPECT_NEAR(figures.sensors[1].min, 15.0, 1e-5);
    EXPECT_EQ(figures.sensors[1].minAt.row, 15u);
    // Twenty readings, rows 40 to 59, and twenty intervals, because the last one runs on to row
    // 60.
    EXPECT_EQ(figures.sensors[2].msBeyond, 20 * kStepMs);
    EXPECT_EQ(figures.sensors[3].readingsBeyond, 21u);
    EXPECT_EQ(figures.sensors[3].msBeyond, 20 * kStepMs); // 21 intervals, one across the gap
    EXPECT_EQ(figures.sensors[4].readings, 180u);         // a dash every tenth row
    EXPECT_EQ(figures.sensors[0].msBeyond, 10 * kStepMs);
}

TEST(ReportFigures, APeriodWithoutTimesGivesDeviceTimesAndRowNumbers) {
    const Table table = MakeTable();
    ReportRequest request = RequestFor(table);
    // Without receipt times the report has just the rows and the device's own clock to go by.
    request.receipts = nullptr;
    // Rows 30 to 69, both included, make forty. In texts they are numbered from 1, hence "wiersz
    // 31" for the first and "wiersz 70" for the ramp's highest value in the last.
    request.firstRow = 30;
    request.lastRow = 69;
    const ReportFigures figures = ComputeFigures(request);
    EXPECT_EQ(figures.rows, 40u);
    EXPECT_FALSE(figures.first.received);
    EXPECT_EQ(ReportMomentText(figures.first), "00:30:00, wiersz 31");
    EXPECT_EQ(ReportMomentText(figures.sensors[0].maxAt), "01:09:00, wiersz 70");
    // Without times nothing is beyond for a time; the readings still are.
    EXPECT_EQ(figures.sensors[2].msBeyond, 0);
    EXPECT_EQ(figures.sensors[2].readingsBeyond, 20u);
    // Alarms chosen by the readings' numbers: T3's start (0041) and end (0061).
    ASSERT_EQ(figures.alarms.size(), 3u); // and the thermometer's, which has no number
    // The means need no times, so they must be the same with and without receipts.
    const Expected e = ExpectedFigures(table, 1, request.limits, 30, 69);
    EXPECT_NEAR(figures.sensors[1].meanKinetic, e.mkt, 1e-5);
}

TEST(ReportPdf, TheTextHoldsTheHeaderEveryFigureTheAlarmsGapsAndSignatures) {
    Folder folder;
    const Table table = MakeTable();
    const ReportRequest request = RequestFor(table);
    // The checks below go through the finished PDF: it is turned back into text and searched, so
    // they cover the fonts' character maps as well as the figures.
    const fs::path pdf = folder.path / "raport.pdf";
    std::string problem;
    ASSERT_TRUE(WriteReport(request, pdf, {}, problem)) << problem;
    const std::string text = PdfText(pdf, folder.path);
    ExpectCrossReferenceRight(ReadAll(pdf));

    // The request's madeAt is looked for as well, a day after the first reading, next to the
    // period's two ends.
    for (const std::string& expected :
         {std::string(kPolishTitle), std::string("Dazod8O przy zamrażarce, nr 0421"),
          "od " + ZonedClock(kStartLocalMs) + " do " + ZonedClock(table.localMs.back()),
          std::string("200"), std::string("Dazod8O 9.8.7"), ZonedClock(kStartLocalMs + 86400000LL),
          std::string("Sporządził:"), std::string("Anna Nowak"), std::string("Sprawdził:"),
          std::string("Zbigniew Żółkiewski"), std::string("data"), std::string("podpis"),
          std::string("Strona 1 z "), std::string("ID raportu: ")})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
    EXPECT_NE(text.find("Liczba odczytów:"), std::string::npos);

    for (int n = 0; n < kSensors; ++n) {
        SCOPED_TRACE("T" + std::to_string(n + 1));
        const Expected e = ExpectedFigures(table, n, request.limits, 0, table.count - 1);
        const SensorLimits& l = request.limits.sensors[static_cast<std::size_t>(n)];
        // A sensor takes three lines of text in the table, matched by three patterns. The first
        // has the count, the extremes with one decimal and the two means with two, and the gaps
        // between columns may be of any width.
        std::string first = "T" + std::to_string(n + 1) + "\\s+" + std::to_string(e.readings) +
                            "\\s+" + Comma(e.min, 1) + "\\s+" + Comma(e.max, 1) + "\\s+" +
                            Comma(e.mean, 2) + "\\s+" + Comma(e.mkt, 2) + "\\s+";
        const std::size_t alarms = n == 2 || n == 3 ? 1 : 0;
        // The lower limit is on the first line and the upper on the second. A side without a limit
        // prints a dash, and a sensor with neither prints "brak" and a dash for the time.
        if (l.On())
            first += "min " + (l.low ? Comma(*l.low / 10.0, 1) : "–") + "\\s+" + Hms(e.msBeyond) +
                     "\\s+" + std::to_string(alarms);
        else
            first += "brak\\s+–\\s+" + std::to_string(alarms);
        // Under the values: the extremes' dates, then their times and offsets.
        const std::string minAt = ZonedClock(table.localMs[e.minRow]),
                          maxAt = ZonedClock(table.localMs[e.maxRow]);
        // The first ten characters are the date; character 10 is the blank, so the time with its
        // offset starts at 11. For 2027-01-02 00:15:00 +01:00 the cell breaks into "2027-01-02"
        // and "00:15:00 +01:00".
        std::string second =
            RegexEscaped(minAt.substr(0, 10)) + "\\s+" + RegexEscaped(maxAt.substr(0, 10));
        const std::string third =
            RegexEscaped(minAt.substr(11)) + "\\s+" + RegexEscaped(maxAt.substr(11));
        // The share beyond the limits with the count in brackets: T1 has ten of its 200 readings
        // below -4.0, which reads "5,0 % (10)".
        if (l.On())
            second +=
                "\\s+max " + (l.high ? Comma(*l.high / 10.0, 1) : "–") + "\\s+" +
                Comma(100.0 * static_cast<double>(e.beyond) / static_cast<double>(e.readings), 1) +
                " % \\(" + std::to_string(e.beyond) + "\\)";
        // For T6 the first line must be missing, and so the pattern is expected to fail.
        const bool shown = n != 5;
        EXPECT_EQ(std::regex_search(text, std::regex(first)), shown) << first << "\n" << text;
        if (shown) { // (a hidden sensor's times could be another's)
            EXPECT_TRUE(std::regex_search(text, std::regex(second))) << second;
            EXPECT_TRUE(std::regex_search(text, std::regex(third))) << third;
        }
    }
    EXPECT_EQ(text.find("ukryty"), std::string::npos); // the hidden sensor's name

    // One line per alarm of the period, none of another day.
    for (const char* line : {"00:40:00\\s+T3 lodówka\\s+górna granica\\s+początek\\s+wartość 9,0 "
                             "°C, granica 8,0 °C\\s+nr 0041",
                             "01:00:00\\s+T3 lodówka\\s+górna granica\\s+koniec\\s+wartość 5,0 °C",
                             "01:50:00\\s+T4 zamrażarka\\s+górna granica\\s+początek",
                             "–\\s+termometr milczy\\s+początek"})
        EXPECT_TRUE(std::regex_search(text, std::regex(line))) << line;
    // The number of the alarm from 5 January, which lies outside the period.
    EXPECT_EQ(text.find("9999"), std::string::npos);
    // The gap: between the rows either side of the port's absence, and how long.
    const std::int64_t before = table.localMs[kGapAfterRow],
                       after = table.localMs[kGapAfterRow + 1];
    // The rows either side are 31 minutes apart, at 02:00 and 02:31, and so 30 readings of one a
    // minute are missing between them.
    const std::string gap = "od " + RegexEscaped(ZonedClock(before)) + " do " +
                            RegexEscaped(ZonedClock(after)) + "\\s+\\(" + Hms(after - before) +
                            "\\)\\s+brak około 30 odczytów\\s+\\(port odłączony\\)";
    EXPECT_TRUE(std::regex_search(text, std::regex(gap))) << gap << "\n" << text;
}

TEST(ReportPdf, TheChartShowsEachShownSensorsColourAndNotAHiddenOnes) {
    Folder folder;
    const Table table = MakeTable();
    const ReportRequest request = RequestFor(table);
    const fs::path pdf = folder.path / "raport.pdf";
    std::string problem;
    ASSERT_TRUE(WriteReport(request, pdf, {}, problem)) << problem;
    // Draws page 1 alone at 50 dots an inch, small enough to go through pixel by pixel. The
    // program adds the page number and the ending to the name it is given.
    const Ran ran = RunCommand("pdftoppm -r 50 -f 1 -l 1 " + Quote(pdf.string()) + " " +
                                   Quote((folder.path / "strona").string()),
                               folder.path);
    ASSERT_EQ(ran.code, 0) << ran.err;
    const std::string image = ReadAll(folder.path / "strona-1.ppm");
    // P6 width height 255, then RGB bytes.
    int width = 0, height = 0, most = 0, used = 0;
    // The %n stores how many characters the header took and is not counted in the result, so three
    // values read are a success.
    ASSERT_EQ(std::sscanf(image.c_str(), "P6 %d %d %d%n", &width, &height, &most, &used), 3);
    // One blank character separates the header from the pixels, hence the 1. The size check after
    // it makes sure that the loops below stay inside the image.
    const std::size_t start = static_cast<std::size_t>(used) + 1;
    ASSERT_EQ(image.size(), start + static_cast<std::size_t>(width * height * 3));
    // The chart takes the page's upper part: count there, apart from the
    // table's swatches further down.
    const int chartBottom = height * 54 / 100;
    // Colours are packed as red, green and blue from the top byte down, and are pulled apart by
    // shifting.
    const auto colours = WorkbookColours();
    for (int n = 0; n < kSensors; ++n) {
        SCOPED_TRACE("T" + std::to_string(n + 1));
        const int r = static_cast<int>(colours[static_cast<std::size_t>(n)] >> 16),
                  g = static_cast<int>(colours[static_cast<std::size_t>(n)] >> 8 & 0xFF),
                  b = static_cast<int>(colours[static_cast<std::size_t>(n)] & 0xFF);
        int near = 0;
        for (int y = 0; y < chartBottom; ++y)
            for (int x = 0; x < width; ++x) {
                const std::size_t at = start + static_cast<std::size_t>((y * width + x) * 3);
                // A plain char may be signed, and bright values above 127 would then come out
                // negative and match no colour.
                const int pr = static_cast<unsigned char>(image[at]),
                          pg = static_cast<unsigned char>(image[at + 1]),
                          pb = static_cast<unsigned char>(image[at + 2]);
                // Adds 1 for a match. The margin of 30 on each channel takes in pixels that
                // smoothing has mixed a little with the background.
                near += std::abs(pr - r) < 30 && std::abs(pg - g) < 30 && std::abs(pb - b) < 30;
            }
        // The legend's swatch alone gives some 30 pixels; the curves of the
        // ramp, the sine and the steady T7, which nothing covers, far more.
        if (n == 5)
            EXPECT_EQ(near, 0);
        else
            EXPECT_GT(near, n == 0 || n == 1 || n == 6 ? 150 : 20);
    }
}

TEST(ReportPdf, ManyAlarmsRunOverPagesEachNumberedOfTheTotal) {
    Folder folder;
    const Table table = MakeTable();
    ReportRequest request = RequestFor(table);
    // The usual alarms are replaced by 150 of T1, one for each of the first 150 rows, starts and
    // ends in turn, with numbers from 0001 to 0150 so that each can be searched for.
    request.alarms.clear();
    for (std::size_t i = 0; i < 150; ++i) {
        char number[16];
        std::snprintf(number, sizeof number, "%04zu", i + 1);
        request.alarms.push_back({LocalClock(table.localMs[i]) + ".000",
                                  number,
                                  0,
                                  "1.0",
                                  "0.5",
                                  i % 2 ? "koniec" : "początek",
                                  "dolna granica",
                                  i % 2 == 0,
                                  {}});
    }
    const fs::path pdf = folder.path / "raport.pdf";
    std::string problem;
    ASSERT_TRUE(WriteReport(request, pdf, {}, problem)) << problem;
    const std::string text = PdfText(pdf, folder.path);
    std::smatch m;
    ASSERT_TRUE(std::regex_search(text, m, std::regex("Strona 1 z (\\d+)")));
    // The total is read from page 1 and then demanded of the other pages, so the page numbers must
    // agree with one another and not with a count fixed here.
    const int pages = std::stoi(m[1]);
    EXPECT_GE(pages, 2);
    for (int p = 1; p <= pages; ++p)
        EXPECT_NE(text.find("Strona " + std::to_string(p) + " z " + std::to_string(pages)),
                  std::string::npos);
    for (std::size_t i = 0; i < 150; ++i) {
        char number[16];
        std::snprintf(number, sizeof number, "nr %04zu", i + 1);
        EXPECT_NE(text.find(number), std::string::npos) << number;
    }
    // The signatures come last, on the last page.
    EXPECT_GT(text.rfind("Sprawdził:"), text.find("nr 0150"));
}

TEST(ReportPdf, GivingUpOrAMissingFontLeavesNoFileAndSaysWhy) {
    Folder folder;
    // 70000 rows are enough work for the progress function to be called more than once, which the
    // check on calls depends on.
    const Table table = MakeTable(70000, 1000);
    ReportRequest request = RequestFor(table);
    const fs::path pdf = folder.path / "raport.pdf";
    std::string problem;
    int calls = 0;
    // Below the lowest possible share, so a first call with 0 still counts as rising.
    double lastDone = -1;
    bool rising = true;
    ASSERT_TRUE(WriteReport(
        request, pdf,
        [&](double done) {
            // Stays false once a value falls back or goes past 1; equal values in a row are
            // allowed.
            rising = rising && done >= lastDone && done <= 1;
            lastDone = done;
            ++calls;
            return true;
        },
        problem))
        << problem;
    EXPECT_GT(calls, 1);
    EXPECT_TRUE(rising);
    // The finished report has to go first: otherwise the checks that no file is left would find
    // this one.
    fs::remove(pdf);

    // Returning false from the progress function is how a caller gives up. The call then fails
    // with its own message and must not leave a half-written file behind.
    EXPECT_FALSE(WriteReport(
        request, pdf, [](double) { return false; }, problem));
    EXPECT_EQ(problem, "Raport przerwany.");
    EXPECT_FALSE(fs::exists(pdf));

    // A folder that does not exist, so the fonts cannot be found there.
    request.fontFolder = folder.path / "brak";
    EXPECT_FALSE(WriteReport(request, pdf, {}, problem));
    EXPECT_NE(problem.find("Nie ma czcionki"), std::string::npos) << problem;
    EXPECT_FALSE(fs::exists(pdf));
}

// --- the command ---

TEST(ReportArguments, EachOptionReadsAndBadOnesAreRefusedInPolish) {
    struct Case {
        std::vector<std::string> arguments;
        ReportCommand command;
        // A part of the message and not the whole, so its wording around this may change.
        const char* said; // for Bad
    };
    const Case cases[] = {
        {{"a.txt", "-o", "r.pdf"}, ReportCommand::Run, ""},
        {{"a.txt", "--wyjscie=r.pdf", "--od", "2027-01-02 08:00", "--do", "2027-01-02"},
         ReportCommand::Run,
         ""},
        {{"-h"}, ReportCommand::Help, ""},
        {{"a.txt", "--version"}, ReportCommand::Version, ""},
        {{"a.txt"}, ReportCommand::Bad, "nie podano pliku raportu"},
        {{"-o", "r.pdf"}, ReportCommand::Bad, "nie podano pliku wejściowego"},
        {{"a.txt", "b.txt", "-o", "r.pdf"}, ReportCommand::Run, ""},
        {{"a.txt", "-o", "r.pdf", "--od", "2027-10-31 02:30+01:00"}, ReportCommand::Run, ""},
        {{"a.txt", "-o", "r.pdf", "--od", "2027-10-31 02:30+1"}, ReportCommand::Bad, "zła data"},
        {{"a.txt", "-o", "r.pdf", "--od", "2027-01-02 09:00+01:00", "--do",
          "2027-01-02 07:30+00:00"},
         ReportCommand::Bad,
         "jest po jego końcu"},
        {{"a.txt", "-o", "r.pdf", "--szybko"}, ReportCommand::Bad, "nieznana opcja --szybko"},
        {{"a.txt", "-o"}, ReportCommand::Bad, "wymaga wartości"},
        {{"a.txt", "-o", "r.pdf", "--od", "jutro"}, ReportCommand::Bad, "zła data w opcji --od"},
        {{"a.txt", "-o", "r.pdf", "--od", "2027-02-30"}, ReportCommand::Bad, "zła data"},
        {{"a.txt", "-o", "r.pdf", "--od", "2027-01-03", "--do", "2027-01-02 08:00"},
         ReportCommand::Bad,
         "jest po jego końcu"},
        {{"a.txt", "-o", "r.pdf", "--ostatnie-24h", "--od", "2027-01-02"},
         ReportCommand::Bad,
         "nie łączy się"},
        {{"a.txt", "-o", "r.pdf", "--czujniki", "1,9"}, ReportCommand::Bad, "zła lista czujników"},
        {{"a.txt", "-o", "r.pdf", "--czujniki", ""}, ReportCommand::Bad, "zła lista czujników"},
        {{"a.txt", "-o", "r.pdf", "--ostatnie-24h=1"}, ReportCommand::Bad, "nie przyjmuje"},
    };
    // Two rows of the table show how dates work: --do with a date alone means the end of that day,
    // so it may share its day with an --od of 08:00; and 09:00+01:00 is 08:00 UTC, which is after
    // 07:30+00:00, so that period is refused.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.back());
        ReportOptions options;
        std::string problem;
        EXPECT_EQ(ParseReportArguments(c.arguments, options, problem), c.command);
        if (c.command == ReportCommand::Bad) {
            EXPECT_NE(problem.find(c.said), std::string::npos) << problem;
        }
    }
    ReportOptions options;
    std::string problem;
    ASSERT_EQ(
        ParseReportArguments({"a.csv", "-o", "r.pdf", "--czujniki", "1,2,5", "--od", "2027-01-02",
                              "--do", "2027-01-02", "--tytul", "T", "--sprawdzajacy", "S",
                              "--ustawienia", "u.ini", "--dziennik-alarmow", "d.csv"},
                             options, problem),
        ReportCommand::Run);
    // The list counts sensors from 1, the array from 0; the three places not written out are
    // false.
    EXPECT_EQ(options.sensors, (std::array<bool, kSensors>{true, true, false, false, true}));
    EXPECT_EQ(options.from->localMs, kStartLocalMs);
    EXPECT_FALSE(options.from->offsetMinutes);                      // the machine's zone
    EXPECT_EQ(options.to->localMs, kStartLocalMs + 86400000LL - 1); // a date alone: the whole day
    EXPECT_EQ(options.title, "T");
    EXPECT_EQ(options.checkedBy, "S");
    EXPECT_EQ(options.settings, "u.ini");
    EXPECT_EQ(options.alarmLog, "d.csv");
    // The same options object is used again, and the check below wants exactly two inputs, so a
    // parse must start afresh and not add to what an earlier one left.
    ASSERT_EQ(
        ParseReportArguments({"a.csv", "b.csv", "-o", "r.pdf", "--do", "2027-03-28T03:30:00Z"},
                             options, problem),
        ReportCommand::Run);
    EXPECT_EQ(options.inputs, (std::vector<std::string>{"a.csv", "b.csv"}));
    // The Z gives an offset of 0, which is not the same as the missing offset above: 0 means UTC
    // and none means the machine's zone.
    EXPECT_EQ(options.to->offsetMinutes, 0);
}

// A recording as the recorder leaves it: the rows, their times and the gap.
void WriteRecording(const Table& table, const fs::path& txt) {
    // Three files share a name and differ in their extension: the rows, a line of receipt time for
    // each row, and the gaps. The report finds the other two from the first, so their names have
    // to match.
    WriteAll(txt, BuildMeasurementFile(table.rows, static_cast<int>(table.count)));
    std::string times;
    for (std::size_t i = 0; i < table.count; ++i) {
        ReceiptTime t;
        table.receipts.Get(i, t);
        times += ReceiptIsoText(t) + "\r\n";
    }
    // Two copies, because replace_extension changes the path it is called on.
    fs::path czasy = txt, przerwy = txt;
    WriteAll(czasy.replace_extension(kTimesExtension), times);
    WriteAll(przerwy.replace_extension(kGapsExtension),
             std::string(kGapsHeader) +
                 GapLine({table.gap.from, table.gap.to, 30}, kGapAfterRow + 1));
}

TEST(ReportCommand, ArgumentsInputsAndExitCodesAsATable) {
    Folder folder;
    const Table table = MakeTable();
    // The table's period is the night of 2 January from midnight; the input files made here
    // describe the same rows and the same alarm, and the cases mix them.
    const fs::path recording = folder.path / "zapis.txt";
    WriteRecording(table, recording);
    // The CSV dazod8o-log writes, with its "odebrano" column.
    std::string csv = CsvHeader(true);
    for (std::size_t i = 0; i < table.count; ++i) {
        csv += std::to_string(i + 1) + ",12:00:00";
        for (int n = 0; n < kSensors; ++n) {
            const auto& t = table.tenths[i][static_cast<std::size_t>(n)];
            // A dash is written as an empty cell, so the number of columns stays the same in every
            // row.
            csv += "," + (t ? ReadingText(*t / 10.0f) : std::string());
        }
        csv += "," + LocalClock(table.localMs[i]) + ".000\r\n";
    }
    WriteAll(folder.path / "log.csv", csv);
    WriteAll(folder.path / "ustawienia.ini",
             "[Alarmy]\nT3_max=8.0\n[Czujniki]\nT3=lodówka leków\n");
    std::string log = kAlarmLogHeader;
    log += LocalClock(kStartLocalMs + 40 * kStepMs) +
           ".000,0041,T3,9.0,8.0,początek,górna granica\r\n";
    WriteAll(folder.path / "alarmy.csv", log);
    fs::create_directory(folder.path / "katalog");

    const std::string program = DAZOD8O_REPORT_PROGRAM;
    const std::string out = (folder.path / "r.pdf").string();
    struct Case {
        std::string arguments;
        // The table shows the codes apart: 2 for arguments, 3 for inputs that cannot be used or
        // have nothing in the period, 4 when the report cannot be written or a font is missing.
        int code;
        const char* said;  // in standard error (or output, for 0)
        // Null also means that no report may exist after the run, as for help, the version and the
        // refusals.
        const char* inPdf; // what the report's text holds (a pattern), for 0
    };
    const std::string rec = Quote(recording.string()),
                      log_ = Quote((folder.path / "log.csv").string());
    const Case cases[] = {
        {"--help", 0, "Użycie: dazod8o-raport", nullptr},
        {"-V", 0, "dazod8o-raport (Dazod8O) " DAZOD8O_VERSION, nullptr},
        {"--nie-ma-takiej", 2, "nieznana opcja --nie-ma-takiej", nullptr},
        {rec, 2, "nie podano pliku raportu", nullptr},
        {rec + " -o " + out + " --od wczoraj", 2, "zła data", nullptr},
        {Quote((folder.path / "brak.txt").string()) + " -o " + out, 3, "nie istnieje", nullptr},
        {Quote((folder.path / "katalog").string()) + " -o " + out, 3, "nie jest zwykłym plikiem",
         nullptr},
        {rec + " -o " + out + " --ustawienia /nie/ma/pliku.ini", 3,
         "Nie można odczytać pliku ustawień", nullptr},
        {rec + " -o " + out + " --dziennik-alarmow /nie/ma/alarmy.csv", 3, "nie istnieje", nullptr},
        {rec + " -o " + out + " --od '2027-01-05 00:00'", 3, "Brak pomiarów w wybranym okresie",
         nullptr},
        {rec + " -o /nie/ma/folderu/r.pdf", 4, "Nie można zapisać pliku", nullptr},
        {rec + " -o " + out + " --czcionki /nie/ma", 4, "Nie ma czcionki", nullptr},
        {rec + " -o " + out + " --tytul 'Zażółć ĄĆĘŁŃÓŚŹŻ'", 0, "", "Zażółć ĄĆĘŁŃÓŚŹŻ"},
        // The recording's gap beside it.
        {rec + " -o " + out, 0, "",
         "od 2027-01-02 02:00:00 \\+01:00 do 2027-01-02 02:31:00 \\+01:00"},
        // No alarm log: the alarms are not known, not none.
        {rec + " -o " + out, 0, "", "Alarmy nieznane: nie podano dziennika alarmów"},
        // A period: rows 00:30:00 .. 01:09:00 are forty.
        {rec + " -o " + out + " --od '2027-01-02 00:30' --do '2027-01-02 01:09'", 0, "",
         "Liczba odczytów:\\s+40\\s"},
        {log_ + " -o " + out + " --czujniki 3 --ustawienia " +
             Quote((folder.path / "ustawienia.ini").string()) + " --dziennik-alarmow " +
             Quote((folder.path / "alarmy.csv").string()) + " --sprawdzajacy 'Ewa Łęcka'",
         0, "", "T3 lodówka leków\\s+górna granica\\s+początek"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        // Cases share one output path. Without this a report from an earlier case would pass for
        // this one's.
        fs::remove(out);
        const Ran ran = RunCommand(program + " " + c.arguments, folder.path);
        EXPECT_EQ(ran.code, c.code) << ran.err;
        // Help and version go to standard output, refusals to standard error.
        const std::string& said = c.code == 0 ? ran.out : ran.err;
        EXPECT_NE(said.find(c.said), std::string::npos) << said;
        // Checked in both directions: a successful report must be there, and a failed run must not
        // leave one.
        EXPECT_EQ(fs::exists(out), c.inPdf != nullptr);
        if (c.inPdf) {
            EXPECT_TRUE(std::regex_search(PdfText(out, folder.path), std::regex(c.inPdf)))
                << c.inPdf;
        }
    }
}

// --- a week of a fridge across the spring's change of clock ---

// Warsaw in 2027, by the EU's rule: summer time from 01:00 UTC on the last
// Sunday of March to 01:00 UTC on the last Sunday of October.
constexpr std::int64_t kSpringUtcMs = 1806195600000LL; // 2027-03-28T01:00:00Z
constexpr std::int64_t kAutumnUtcMs = 1824944400000LL; // 2027-10-31T01:00:00Z
// Minutes to add to UTC. The start of summer time belongs to it and its end does not, so 01:00 UTC
// on 31 October is already winter time. Good for this one year's two changes.
int WarsawOffset(std::int64_t unixMs) {
    return unixMs >= kSpringUtcMs && unixMs < kAutumnUtcMs ? 120 : 60;
}

struct FridgeRow {
    ReceiptTime received;
    // An empty value is a dash in the recording and an empty cell in the CSV.
    std::optional<int> t1, t2; // tenths
};

// One reading a minute: T1 about 4 °C, 9.0–9.2 for the 60 real minutes
// around `excursionAt`, 10.0 in the last row before a 3-hour silence that
// starts `silenceAfter` minutes in; T2 2.0 with an hour of dashes on the
// third day; the other sensors not connected.
std::vector<FridgeRow> MakeFridge(std::int64_t startUtcMs, int minutes, std::int64_t excursionAt,
                                  int silenceAfter) {
    std::vector<FridgeRow> rows;
    for (int i = 0; i < minutes; ++i) {
        // The minutes are left out and not renumbered: the row before the silence and the next one
        // are 181 minutes apart, with 180 readings missing between them.
        if (i > silenceAfter && i <= silenceAfter + 180)
            continue;
        FridgeRow row;
        // The 123 ms show whether a file form keeps the fraction of a second. They also put the
        // rows just inside each minute, so the half-open bounds of the excursion take exactly 60
        // of them.
        row.received.unixMs = startUtcMs + std::int64_t{i} * 60000 + 123;
        // Worked out for each row from its own moment, so the rows change offset where the clock
        // does, while their distance in real time stays one minute.
        row.received.utcOffsetMinutes = WarsawOffset(row.received.unixMs);
        const std::int64_t t = row.received.unixMs;
        // Runs from 3.5 to 4.4 °C in a cycle of ten minutes, well below the limit of 8.0 used by
        // the tests. It is set for each row, which ExpectedOf relies on.
        row.t1 = 40 + (i % 10) - 5;
        if (t >= excursionAt - 30 * 60000 && t < excursionAt + 30 * 60000)
            row.t1 = 90 + i % 3;
        // Comes after the excursion's assignment, so it wins should both fall on one row.
        if (i == silenceAfter)
            row.t1 = 100;
        // From minute 600 of the third day for 60 rows T2 keeps no value, which makes the hour of
        // dashes.
        if (!(i >= 2 * 1440 + 600 && i < 2 * 1440 + 660))
            row.t2 = 20;
        rows.push_back(row);
    }
    return rows;
}

std::string TenthsText(const std::optional<int>& t, char decimal) {
    if (!t)
        return "";
    std::string text = ReadingText(*t / 10.0f);
    for (char& c : text)
        c = c == '.' ? decimal : c;
    return text;
}

// The logger's CSV: with its zone column, or (older files) without, in the
// Polish form.
std::string FridgeCsv(const std::vector<FridgeRow>& rows, std::size_t from, std::size_t to,
                      bool zone) {
    // A decimal comma cannot share a file with a comma between cells, so the two are chosen
    // together.
    const char sep = zone ? ',' : ';', decimal = zone ? '.' : ',';
    std::string csv =
        zone ? std::string("numer,czas,czujnik1,czujnik2,czujnik3,czujnik4,czujnik5,"
                           "czujnik6,czujnik7,czujnik8,odebrano,strefa\r\n")
             : std::string("\xEF\xBB\xBFnumer;czas;czujnik1;czujnik2;czujnik3;"
                           "czujnik4;czujnik5;czujnik6;czujnik7;czujnik8;odebrano\r\n");
    // Takes rows from "from" up to but not including "to", and numbers them by their place in the
    // whole week, so two part files carry on one numbering.
    for (std::size_t i = from; i < to; ++i) {
        const FridgeRow& r = rows[i];
        // After T2 come six empty cells for T3 to T8. They need seven separators, six from the
        // repeated string and one more before the receipt time.
        csv += std::to_string(i + 1) + sep + "12:00:00" + sep + TenthsText(r.t1, decimal) + sep +
               TenthsText(r.t2, decimal) + std::string(6, sep) + sep;
        csv += ReceiptSpreadsheetText(r.received, zone);
        if (zone)
            csv += sep + ReceiptOffsetText(r.received);
        csv += "\r\n";
    }
    return csv;
}

void WriteFridgeRecording(const std::vector<FridgeRow>& rows, const fs::path& txt) {
    std::string text, times;
    char cell[64];
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // The number has four digits and would go round to 0000 at row 10000; the spring week has
        // 9900 rows (7 × 1440 less the 180 of the silence) and stays under it. No gap file is
        // written, so the silence can be found from the times alone.
        std::snprintf(cell, sizeof cell, "N:%04zu;Time:12:00:00;", (i + 1) % 10000);
        text += cell;
        for (int n = 0; n < kSensors; ++n) {
            const std::optional<int> t = n == 0 ? rows[i].t1 : n == 1 ? rows[i].t2 : std::nullopt;
            text += SensorCell(n, t) + ";";
        }
        text += "\r\n";
        times += ReceiptIsoText(rows[i].received) + "\r\n";
    }
    WriteAll(txt, text);
    fs::path czasy = txt;
    WriteAll(czasy.replace_extension(kTimesExtension), times);
}

struct FridgeExpected {
    std::size_t rows = 0, t1 = 0, t2 = 0, t1Beyond = 0;
    double min = 0, max = 0, mean = 0;
    std::int64_t msBeyond = 0;
};
// By the report's definitions, from the rows themselves.
FridgeExpected ExpectedOf(const std::vector<FridgeRow>& rows) {
    FridgeExpected e;
    e.rows = rows.size();
    double sum = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].t2)
            ++e.t2;
        // Read without a test for emptiness, since MakeFridge gives T1 a value in each row.
        const double v = *rows[i].t1 / 10.0;
        e.min = e.t1 == 0 ? v : std::min(e.min, v);
        e.max = e.t1 == 0 ? v : std::max(e.max, v);
        sum += v;
        ++e.t1;
        // Strictly above 8.0 °C in tenths, the same limit that the tests set in their requests.
        if (*rows[i].t1 > 80) {
            ++e.t1Beyond;
            // The last row has no next one and adds no time.
            const std::int64_t step =
                i + 1 < rows.size() ? rows[i + 1].received.unixMs - rows[i].received.unixMs : 0;
            // The 10.0 °C reading before the silence is followed by a step of 181 minutes. It
            // counts as a reading beyond the limit but adds nothing to the time, so a week has 61
            // such readings and 60 minutes.
            if (step <= 3 * 60000) // not across the silence
                e.msBeyond += step;
        }
    }
    e.mean = sum / static_cast<double>(e.t1);
    return e;
}

ReportFigures ScanFiles(const std::vector<std::string>& names, const ReportRequest& request,
                        const ReportTimeSpan& period, std::vector<ReportSource>& sources,
                        std::vector<std::string>& notes) {
    // Takes the same steps in the same order for each input form: open the files, gather the gaps
    // found beside them, stream the rows through one scan and close it for the figures.
    std::vector<ReportInputFile> files;
    std::string problem;
    EXPECT_TRUE(OpenReportInputs(names, files, problem)) << problem;
    // A copy, so that gaps from one set of files do not stay in the caller's request. They are
    // added before the scan is made from it.
    ReportRequest withGaps = request;
    for (const ReportInputFile& f : files)
        withGaps.gaps.insert(withGaps.gaps.end(), f.gaps.begin(), f.gaps.end());
    ReportScan scan(withGaps);
    EXPECT_TRUE(StreamReportInputs(files, period, scan, sources, notes, problem)) << problem;
    return scan.Finish();
}

TEST(ReportEvidence, EveryFormOfAFridgesWeekGivesTheSameFiguresGapsExcursionsAndDropouts) {
    Folder folder;
    // 2027-03-24 00:00 +01:00 on, a week; the excursion around the change.
    const std::int64_t start = 1805842800000LL;
    const std::vector<FridgeRow> rows = MakeFridge(start, 7 * 1440, kSpringUtcMs, 5 * 1440 + 700);
    const FridgeExpected e = ExpectedOf(rows);
    // The second half begins with the row after the first half's last, so the two files together
    // hold each row once.
    const std::size_t half = rows.size() / 2;
    WriteAll(folder.path / "strefa.csv", FridgeCsv(rows, 0, rows.size(), true));
    WriteAll(folder.path / "stary.csv", FridgeCsv(rows, 0, rows.size(), false));
    WriteAll(folder.path / "a.csv", FridgeCsv(rows, 0, half, true));
    WriteAll(folder.path / "b.csv", FridgeCsv(rows, half, rows.size(), true));
    WriteFridgeRecording(rows, folder.path / "zapis.txt");
    auto at = [&](const char* name) { return (folder.path / name).string(); };
    // The same rows ten times over where two files overlap.
    WriteAll(folder.path / "a-dalej.csv", FridgeCsv(rows, 0, half + 10, true));
    const struct {
        std::vector<std::string> names;
        std::size_t notes; // overlaps said
    } forms[] = {{{at("strefa.csv")}, 0},
                 {{at("stary.csv")}, 0},
                 {{at("zapis.txt")}, 0},
                 {{at("b.csv"), at("a.csv")}, 0},
                 {{at("b.csv"), at("a-dalej.csv")}, 1}};

    // Sensors and names are left as they come; the limit of 8.0 °C for T1 is all these figures
    // need.
    ReportRequest request;
    request.limits.sensors[0].high = 80;
    for (const auto& form : forms) {
        const std::vector<std::string>& names = form.names;
        SCOPED_TRACE(names.back());
        std::vector<ReportSource> sources;
        std::vector<std::string> notes;
        const ReportFigures f = ScanFiles(names, request, {}, sources, notes);
        // Also holds for the overlapping files: ten rows are in both, and they must be counted
        // once.
        ASSERT_EQ(f.rows, e.rows);
        // The older form has no zone, and its clock leaps from 01:59 to 03:00; neither this nor
        // files given out of order may look like time running backwards.
        EXPECT_EQ(f.backwards, 0u);
        ASSERT_EQ(notes.size(), form.notes);
        if (form.notes > 0) {
            EXPECT_NE(notes[0].find("(10)"), std::string::npos) << notes[0];
        }
        ASSERT_EQ(sources.size(), names.size());
        // The pairs are given with the later file first, so the first source must be the second
        // name.
        EXPECT_EQ(sources[0].name, names.size() == 2 ? names[1] : names[0]); // in time order
        const SensorReportFigures& t1 = f.sensors[0];
        EXPECT_EQ(t1.readings, e.t1);
        EXPECT_NEAR(t1.min, e.min, 1e-6);
        EXPECT_NEAR(t1.max, e.max, 1e-6);
        EXPECT_NEAR(t1.mean, e.mean, 1e-9);
        EXPECT_EQ(t1.readingsBeyond, e.t1Beyond);
        // 60 real minutes, though the clock went from 02:30 to 04:30.
        EXPECT_EQ(t1.msBeyond, 3600000);
        // Checks the test's own reckoning too, so that both cannot be wrong in the same way.
        EXPECT_EQ(e.msBeyond, 3600000);
        EXPECT_EQ(f.sensors[1].readings, e.t2);
        EXPECT_EQ(f.sensors[2].readings, 0u);
        // The silence, found from the rows alone.
        ASSERT_EQ(f.gaps.size(), 1u);
        // Measured between the two readings that enclose the silence, one minute more than the 180
        // readings that are missing.
        EXPECT_EQ(f.gaps[0].to.unixMs - f.gaps[0].from.unixMs, 181 * 60000);
        EXPECT_EQ(f.gaps[0].expected, 180);
        EXPECT_EQ(f.usualIntervalMs, 60000);
        // Two excursions: the hour, and the reading before the silence.
        ASSERT_EQ(f.excursions.size(), 2u);
        EXPECT_EQ(f.excursions[0].ms, 3600000);
        EXPECT_EQ(f.excursions[0].readings, 60u);
        EXPECT_FLOAT_EQ(f.excursions[0].peak, 9.2f);
        // (The older Polish form keeps whole seconds.)
        EXPECT_EQ(f.excursions[0].from.received->unixMs / 1000, (kSpringUtcMs - 30 * 60000) / 1000);
        EXPECT_EQ(f.excursions[0].to.received->unixMs / 1000, (kSpringUtcMs + 30 * 60000) / 1000);
        // No time can be given for it, because the next reading is hours away, yet it must be
        // listed with its peak and as ended by the gap.
        EXPECT_EQ(f.excursions[1].ms, 0);
        EXPECT_TRUE(f.excursions[1].endedByGap);
        EXPECT_FLOAT_EQ(f.excursions[1].peak, 10.0f);
        // T2's hour of dashes; the sensors never connected are no dropout.
        ASSERT_EQ(f.dropouts.size(), 1u);
        // Index 1 is T2.
        EXPECT_EQ(f.dropouts[0].sensor, 1);
        EXPECT_EQ(f.dropouts[0].rows, 60u);
        // The change of offset, and the local days: the 28th had 23 hours.
        ASSERT_EQ(f.offsetChanges.size(), 1u);
        EXPECT_EQ(f.offsetChanges[0].at.utcOffsetMinutes, 120);
        // Seven times 24 hours from midnight in winter time end at 00:59 of
        // the eighth day in summer time.
        ASSERT_EQ(f.days.size(), 8u);
        EXPECT_EQ(f.days[7].sensors[0].readings, 60u);
        // The day is a count of local days, turned back into a date by way of its midnight. The
        // first is 24 March, so index 4 is the 28th.
        EXPECT_EQ(LocalClock(f.days[4].day * 86400000LL).substr(0, 10), "2027-03-28");
        EXPECT_EQ(f.days[4].sensors[0].readings, 23u * 60);
        // The whole excursion falls on that day, on both sides of the change.
        EXPECT_EQ(f.days[4].sensors[0].msBeyond, 3600000);
    }
}

TEST(ReportEvidence, TheAutumnsRepeatedHourIsTakenWholeAndItsExcursionLastsItsRealTime) {
    Folder folder;
    // 2027-10-30 12:00 +02:00 for a day; the excursion around the change.
    const std::int64_t start = 1824890400000LL;
    // A silence set to start after minute 100000 of 1440 does not come, so the repeated hour is
    // the one irregularity here. The CSV below has no zone, so the two passes of 02:00 to 02:59
    // can be told apart by the order of the rows alone.
    const std::vector<FridgeRow> rows = MakeFridge(start, 1440, kAutumnUtcMs, 100000);
    WriteAll(folder.path / "stary.csv", FridgeCsv(rows, 0, rows.size(), false));
    // The calibration ran out on the last day of 2026, before these readings, which brings out the
    // warning looked for below.
    WriteAll(folder.path / "u.ini",
             "[Alarmy]\nT1_max=8.0\n[Kalibracja]\nT1=ŚW/123/2026;2026-01-10;2026-12-31\n");
    const std::string out = (folder.path / "r.pdf").string();
    // Bounds without a zone fall in the hour that comes twice. The start is taken in its first
    // pass and the end in its second, which gives 2 × 60 = 120 readings; from the first to the
    // last is 1:59:00 of real time.
    const Ran ran = RunCommand(std::string(DAZOD8O_REPORT_PROGRAM) + " " +
                                   Quote((folder.path / "stary.csv").string()) + " -o " + out +
                                   " --ustawienia " + Quote((folder.path / "u.ini").string()) +
                                   " --od '2027-10-31 02:00' --do '2027-10-31 02:59:59'",
                               folder.path);
    ASSERT_EQ(ran.code, 0) << ran.err;
    const std::string text = PdfText(out, folder.path);
    // Both passes of 02:00–02:59, an hour in summer time and one in winter time.
    for (const char* expected :
         {"Liczba odczytów:\\s+120\\s",
          "od 2027-10-31 02:00:00 \\+02:00 do 2027-10-31 02:59:00 \\+01:00", "godzinie powtórzonej",
          "Wybrany okres:\\s+od 2027-10-31 02:00:00 \\+02:00 do 2027-10-31 02:59:59 \\+01:00",
          "Czas trwania:\\s+1:59:00",
          "T1: powyżej 8,0 °C od 2027-10-31 02:30:00 \\+02:00 do 2027-10-31 02:30:00 \\+01:00",
          "1:00:00, najwyżej 9,2 °C", "UTC\\+01:00",
          "UWAGA:\\s+termin\\s+ważności\\s+wzorcowania\\s+minął\\s+2026-12-31"})
        EXPECT_TRUE(std::regex_search(text, std::regex(expected))) << expected << "\n" << text;
}

TEST(ReportEvidence, ARefusedFileIsLeftAsItWasAndTheReportSaysWhy) {
    Folder folder;
    const Table table = MakeTable();
    const fs::path recording = folder.path / "zapis.txt";
    WriteRecording(table, recording);
    // Kept to compare with after each case, as some of them name the recording itself as the
    // output.
    const std::string before = ReadAll(recording);
    // Leads to the input under another name: comparing names would miss that writing here would
    // destroy the recording.
    fs::create_symlink(recording, folder.path / "link.pdf");
    WriteAll(folder.path / "inny.txt", "nie ruszać");
    // Leads to a file that is not an input, so it is allowed as the output.
    fs::create_symlink(folder.path / "inny.txt", folder.path / "do-innego.pdf");
    // Nobody writes to this pipe, so a program that opened it for reading would wait for ever.
    ASSERT_EQ(mkfifo((folder.path / "potok").c_str(), 0600), 0);
    // Eight megabytes with no reading in them, twice the 4 MB after which the message says the
    // search is given up.
    WriteAll(folder.path / "zera.txt", std::string(8u << 20, '\0'));
    const std::string rec = Quote(recording.string());
    auto at = [&](const char* name) { return Quote((folder.path / name).string()); };
    struct Case {
        std::string arguments;
        int code;
        const char* said;
    };
    const Case cases[] = {
        {rec + " -o " + rec, 2, "jest plikiem wejściowym"},
        {rec + " -o " + at("link.pdf"), 2, "jest plikiem wejściowym"},
        {rec + " -o " + at("zapis.czasy"), 2, "jest plikiem wejściowym"},
        {at("potok") + " -o " + at("r.pdf"), 3, "(to potok)"},
        {"/dev/zero -o " + at("r.pdf"), 3, "(to urządzenie)"},
        {at("zera.txt") + " -o " + at("r.pdf"), 3, "w pierwszych 4 MB nie ma żadnego odczytu"},
        // A link as the output is replaced, its target left alone.
        {rec + " -o " + at("do-innego.pdf"), 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        // Ends a run that hangs on the pipe or the endless device after 20 seconds, with a code of
        // its own that matches no case.
        const Ran ran = RunCommand(
            "timeout 20 " + std::string(DAZOD8O_REPORT_PROGRAM) + " " + c.arguments, folder.path);
        EXPECT_EQ(ran.code, c.code) << ran.err;
        // An empty text is found anywhere, so for the case that succeeds the exit code is what
        // counts.
        EXPECT_NE(ran.err.find(c.said), std::string::npos) << ran.err;
        EXPECT_EQ(ReadAll(recording), before);
        EXPECT_TRUE(fs::is_symlink(folder.path / "link.pdf"));
    }
    // The old link's target still has its text, and the name is now a plain file holding the PDF:
    // the report took the link's place and was not written through it.
    EXPECT_EQ(ReadAll(folder.path / "inny.txt"), "nie ruszać");
    EXPECT_FALSE(fs::is_symlink(folder.path / "do-innego.pdf"));
    EXPECT_EQ(ReadAll(folder.path / "do-innego.pdf").substr(0, 5), "%PDF-");
}

TEST(ReportEvidence, ThePdfIsPdfANamesItsSourcesByHashAndEachPageHasItsHead) {
    Folder folder;
    const Table table = MakeTable();
    const fs::path recording = folder.path / "zapis.txt";
    WriteRecording(table, recording);
    const std::string out = (folder.path / "r.pdf").string();
    // Reused for each program in turn, so what a later check needs, such as the hash, is copied
    // out before the next run.
    Ran ran =
        RunCommand(std::string(DAZOD8O_REPORT_PROGRAM) + " " + Quote(recording.string()) + " -o " +
                       Quote(out) + " --tytul 'Chłodnia 2' --sporzadzajacy 'Anna Nowak'" +
                       " --urzadzenie 'lodówka A'",
                   folder.path);
    ASSERT_EQ(ran.code, 0) << ran.err;
    // PDFBox's PDF/A-1b validator.
    ran = RunCommand("java -cp /usr/share/java/preflight.jar:/usr/share/java/pdfbox2.jar:"
                     "/usr/share/java/fontbox2.jar:/usr/share/java/xmpbox.jar:"
                     "/usr/share/java/commons-logging.jar:/usr/share/java/javax.activation.jar:"
                     "/usr/share/java/jaxb-api.jar org.apache.pdfbox.preflight.Validator_A1b " +
                         Quote(out),
                     folder.path);
    // Judged by what the validator says and not by its exit code; both outputs are shown if the
    // sentence is missing.
    EXPECT_NE(ran.out.find("is a valid PDF/A-1b file"), std::string::npos) << ran.out << ran.err;
    ran = RunCommand("qpdf --check " + Quote(out), folder.path);
    EXPECT_EQ(ran.code, 0) << ran.out;
    ran = RunCommand("pdfinfo -meta " + Quote(out), folder.path);
    EXPECT_EQ(ran.err, "");
    for (const char* expected :
         {"pdfaid:part", "pdfaid:conformance", "Anna Nowak", "xmp:CreateDate"})
        EXPECT_NE(ran.out.find(expected), std::string::npos) << expected << "\n" << ran.out;
    ran = RunCommand("pdffonts " + Quote(out), folder.path);
    std::size_t fonts = 0;
    // The lines are views into ran.out, so ran must not be assigned again inside this loop.
    for (std::string_view line : CsvLines(ran.out))
        if (line.find("CID TrueType") != std::string_view::npos) {
            ++fonts;
            // The three columns say that a font is embedded, that it is a subset and that it has a
            // map back to Unicode.
            EXPECT_TRUE(std::regex_search(std::string(line), std::regex("yes\\s+yes\\s+yes")))
                << line;
        }
    EXPECT_EQ(fonts, 2u);
    ran = RunCommand("sha256sum " + Quote(recording.string()), folder.path);
    // The program prints the 64 hexadecimal digits first and the file's name after them.
    const std::string hash = ran.out.substr(0, 64);
    const std::string text = PdfText(out, folder.path);
    EXPECT_NE(text.find(hash), std::string::npos) << text;
    ran = RunCommand("pdfinfo " + Quote(out), folder.path);
    const int pages = std::atoi(ran.out.substr(ran.out.find("Pages:") + 6).c_str());
    // With a single page the loop below could not show that the head is repeated.
    ASSERT_GE(pages, 2);
    std::smatch id;
    // The identifier is taken from the text as a whole and then demanded on each page, so one
    // report cannot carry two.
    ASSERT_TRUE(std::regex_search(text, id, std::regex("ID raportu: ([0-9a-f-]{19})")));
    for (int page = 1; page <= pages; ++page) {
        SCOPED_TRACE(page);
        // First and last page are the same number, so the text is that of one page and a head on
        // its neighbour cannot stand in for a missing one.
        ran = RunCommand("pdftotext -f " + std::to_string(page) + " -l " + std::to_string(page) +
                             " -layout " + Quote(out) + " -",
                         folder.path);
        for (const std::string& expected :
             {std::string("Chłodnia 2"), "ID raportu: " + id[1].str(),
              std::string("Urządzenie: lodówka A"), "Okres: od " + ZonedClock(kStartLocalMs),
              "Strona " + std::to_string(page) + " z " + std::to_string(pages)})
            EXPECT_NE(ran.out.find(expected), std::string::npos) << expected;
    }
}

// --sprawdz: a file with its chain, one changed, one without a chain, one
// missing, and reports against their sources, each with its exit code.
TEST(ReportCheck, EachFileIsWholeChangedUnverifiableOrUnreadable) {
    Folder folder;
    // Writes a file and the chain beside it. The chain's text is built up line by line in the same
    // order as the file, and it takes the lines without their line ends, while the file has them.
    auto chained = [&](const char* name, const std::vector<std::string>& lines) {
        std::string text, chain;
        ChainAppender appender;
        appender.Begin(ChainRecords::Lines, Sha256Digest{}, "", chain);
        for (const std::string& line : lines) {
            text += line + "\r\n";
            appender.Add(line, chain);
        }
        WriteAll(folder.path / name, text);
        WriteAll(ChainPathOf(folder.path / name), chain);
        return (folder.path / name).string();
    };
    const std::vector<std::string> rows = {
        "numer,czas,czujnik1,czujnik2,czujnik3,czujnik4,czujnik5,czujnik6,czujnik7,czujnik8,"
        "odebrano,strefa",
        "1,12:00:00,4.1,,,,,,,,2027-01-02 00:00:00.000,+01:00",
        "2,12:01:00,4.2,,,,,,,,2027-01-02 00:01:00.000,+01:00",
        "3,12:02:00,4.3,,,,,,,,2027-01-02 00:02:00.000,+01:00"};
    const std::string whole = chained("caly.csv", rows);
    const std::string changed = chained("zmieniony.csv", rows);
    std::string text = ReadAll(changed);
    text[text.find("4.2")] = '9';
    WriteAll(changed, text);
    WriteAll(folder.path / "stary.csv", ReadAll(whole)); // no chain beside it
    const std::string out = (folder.path / "r.pdf").string();
    // Made while caly.csv is still whole, so that the report can be checked first against a sound
    // source and later against a changed one.
    ASSERT_EQ(
        RunCommand(std::string(DAZOD8O_REPORT_PROGRAM) + " " + Quote(whole) + " -o " + Quote(out),
                   folder.path)
            .code,
        0);
    const struct {
        std::string files;
        // 0 for whole, 5 for changed, 6 where no chain makes a check possible and 3 for a missing
        // file. Of two files, one whole and one changed, the 5 is what the command returns.
        int code;
        const char* said;
    } cases[] = {
        {Quote(whole), 0, "caly.csv: nienaruszony"},
        {Quote(changed), 5, "zmieniony.csv: zmieniony wiersz 3"},
        {Quote((folder.path / "stary.csv").string()), 6, "nie do sprawdzenia"},
        {Quote((folder.path / "brak.csv").string()), 3, "nie istnieje"},
        {Quote(out), 0, "r.pdf: nienaruszony (pliki źródłowe zgodne: 1)"},
        {Quote(whole) + " " + Quote(changed), 5, "zmieniony wiersz 3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.files);
        const Ran ran =
            RunCommand(std::string(DAZOD8O_REPORT_PROGRAM) + " --sprawdz " + c.files, folder.path);
        EXPECT_EQ(ran.code, c.code) << ran.out << ran.err;
        // The findings go to standard output even when the exit code is not 0.
        EXPECT_NE(ran.out.find(c.said), std::string::npos) << ran.out;
    }
    // The source changed after the report: the report says so.
    WriteAll(whole, ReadAll(changed));
    // Same report, same command as in the table, but the source now has the changed text: the code
    // goes from 0 to 5.
    const Ran ran =
        RunCommand(std::string(DAZOD8O_REPORT_PROGRAM) + " --sprawdz " + Quote(out), folder.path);
    EXPECT_EQ(ran.code, 5);
    EXPECT_NE(ran.out.find("zmieniony po sporządzeniu raportu"), std::string::npos) << ran.out;
}

// --dziennik: the audit trail's settings changes, acknowledgements and a lost
// device of the period are listed; what lies outside it, or is of another
// kind, is not.
TEST(ReportCommand, TheTrailsEventsOfThePeriodAreListed) {
    Folder folder;
    const Table table = MakeTable();
    WriteRecording(table, folder.path / "zapis.txt");
    // Builds one line of the trail with fixed user and program columns, so the cases below differ
    // in time, kind and details.
    auto line = [](const char* time, const char* event, const char* details) {
        return AuditLineText({time, "Dazod8O", "2.3.0", "anowak", event, details}) + "\r\n";
    };
    // Five events, of which three belong in the report. The first comes an hour before the first
    // reading, and the saved file is inside the period but of a kind that is not listed. The lost
    // device falls in the recording's gap, which is still within the period.
    WriteAll(
        folder.path / "dziennik.csv",
        std::string(kAuditHeader) + "\r\n" +
            line("2027-01-01T23:00:00.000+01:00", audit::kSetting, "alarmy: T3_max: – → 9.0") +
            line("2027-01-02T00:30:00.000+01:00", audit::kSetting, "alarmy: T3_max: 9.0 → 8.0") +
            line("2027-01-02T00:41:00.000+01:00", audit::kFileSaved, "a.txt") +
            line("2027-01-02T00:45:00.000+01:00", audit::kAlarmAcknowledged,
                 "T3, górna granica; kto: anowak") +
            line("2027-01-02T02:00:30.000+01:00", audit::kDeviceLost, "COM1"));
    const std::string out = (folder.path / "r.pdf").string();
    const Ran ran = RunCommand(
        std::string(DAZOD8O_REPORT_PROGRAM) + " " + Quote((folder.path / "zapis.txt").string()) +
            " -o " + Quote(out) + " --dziennik " + Quote((folder.path / "dziennik.csv").string()),
        folder.path);
    ASSERT_EQ(ran.code, 0) << ran.err;
    const std::string text = PdfText(out, folder.path);
    // The heading is looked for as well, so the three texts below are not the only sign of the
    // list.
    EXPECT_NE(text.find("Zdarzenia okresu"), std::string::npos);
    for (const char* in :
         {"zmiana ustawienia: alarmy: T3_max: 9.0 → 8.0",
          "alarm: potwierdzenie: T3, górna granica; kto: anowak", "termometr utracony: COM1"})
        EXPECT_NE(text.find(in), std::string::npos) << in << "\n" << text;
    EXPECT_EQ(text.find("– → 9.0"), std::string::npos);       // before the period
    EXPECT_EQ(text.find("plik zapisany"), std::string::npos); // not a kind listed
}

TEST(ReportInputs, ARecordingAndTheLoggersCsvGiveTheSameRowsAndTimes) {
    Folder folder;
    const Table table = MakeTable();
    WriteRecording(table, folder.path / "zapis.txt");
    // The Polish form this time, with semicolons, decimal commas and receipt times in whole
    // seconds.
    std::string csv = CsvHeader(true, kPolishCsv);
    for (std::size_t i = 0; i < table.count; ++i) {
        csv += std::to_string(i + 1) + ";12:00:00";
        for (int n = 0; n < kSensors; ++n) {
            const auto& t = table.tenths[i][static_cast<std::size_t>(n)];
            std::string v = t ? ReadingText(*t / 10.0f) : std::string();
            for (char& c : v)
                c = c == '.' ? ',' : c;
            csv += ";" + v;
        }
        csv += ";" + LocalClock(table.localMs[i]) + "\r\n";
    }
    WriteAll(folder.path / "pl.csv", csv);
    // Worked out straight from the table in memory, as the measure for both files.
    const ReportFigures fromTable = ComputeFigures(RequestFor(table));
    for (const char* name : {"zapis.txt", "pl.csv"}) {
        SCOPED_TRACE(name);
        ReportRequest request = RequestFor(table);
        // Otherwise the gap taken from the table would be found even if neither file yielded one.
        request.gaps.clear(); // the recording's own gap file is found beside it
        std::vector<ReportSource> sources;
        std::vector<std::string> notes;
        const ReportFigures figures =
            ScanFiles({(folder.path / name).string()}, request, {}, sources, notes);
        ASSERT_EQ(figures.rows, table.count);
        for (int n = 0; n < kSensors; ++n) {
            const Expected e = ExpectedFigures(table, n, request.limits, 0, table.count - 1);
            const SensorReportFigures& f = figures.sensors[static_cast<std::size_t>(n)];
            EXPECT_EQ(f.readings, e.readings);
            EXPECT_NEAR(f.mean, e.mean, 1e-5);
            // The time beyond the limits depends on where the gap is, so equal values here show
            // that both ways of finding it agree.
            EXPECT_EQ(f.msBeyond, fromTable.sensors[static_cast<std::size_t>(n)].msBeyond);
        }
        EXPECT_EQ(LocalMs(*figures.last.received), table.localMs.back());
        // The gap, from the gap file or from the rows alone.
        ASSERT_EQ(figures.gaps.size(), 1u);
        // True where the gap was deduced from the distance between rows, as for the CSV, which has
        // no gap file beside it.
        EXPECT_EQ(figures.gaps[0].fromData, std::string(name) == "pl.csv");
    }
}

} // namespace
