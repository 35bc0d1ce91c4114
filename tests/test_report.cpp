// The period report: its figures against ones computed here from the
// generated readings, the PDF's text and colours as poppler reads and draws
// them, and the dazod8o-raport command's arguments, inputs and exit codes.
#include "ReportTestData.h"
#include "alarms/AlarmActions.h"
#include "chart/ChartState.h"
#include "recording/Recorder.h"
#include "report/Report.h"
#include "report/ReportInput.h"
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
#include <sys/wait.h>

using namespace dazod8o;
using namespace dazod8o::report_data;
namespace fs = std::filesystem;

namespace {

struct Folder {
    fs::path path;
    Folder() {
        char name[] = "/tmp/dazod8o-report-XXXXXX";
        path = mkdtemp(name);
    }
    ~Folder() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteAll(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

struct Ran {
    int code = -1;
    std::string out, err;
};
// Runs a shell command line; its exit code, standard output and error.
Ran RunCommand(const std::string& command, const fs::path& folder) {
    const fs::path out = folder / "stdout.txt", err = folder / "stderr.txt";
    const std::string line = command + " >'" + out.string() + "' 2>'" + err.string() + "'";
    const int status = std::system(line.c_str());
    Ran ran;
    ran.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    ran.out = ReadAll(out);
    ran.err = ReadAll(err);
    return ran;
}

std::string Quote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// The report's text as poppler reads it; poppler finds nothing amiss (a
// ToUnicode map it rejects, a cross-reference it must rebuild).
std::string PdfText(const fs::path& pdf, const fs::path& folder) {
    const Ran ran = RunCommand("pdftotext -layout " + Quote(pdf.string()) + " -", folder);
    EXPECT_EQ(ran.code, 0) << ran.err;
    EXPECT_EQ(ran.err, "");
    return ran.out;
}

// Each entry of the cross-reference table points at its object.
void ExpectCrossReferenceRight(const std::string& pdf) {
    const std::size_t start = pdf.rfind("startxref\n");
    ASSERT_NE(start, std::string::npos);
    const auto xref = static_cast<std::size_t>(std::atoll(pdf.c_str() + start + 10));
    ASSERT_EQ(pdf.compare(xref, 5, "xref\n"), 0);
    unsigned first = 1, count = 0;
    ASSERT_EQ(std::sscanf(pdf.c_str() + xref + 5, "%u %u", &first, &count), 2);
    const std::size_t entries = pdf.find('\n', xref + 5) + 1;
    ASSERT_GT(count, 5u);
    for (unsigned i = 1; i < count; ++i) {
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
    if (s == "-0.0" || s == "-0.00")
        s.erase(0, 1);
    for (char& c : s)
        if (c == '.')
            c = ',';
    return s;
}

std::string LocalClock(std::int64_t localMs) {
    return ReceiptSpreadsheetText(ReceiptTime{localMs, 0}, false);
}

std::string Hms(std::int64_t ms) {
    char text[32];
    const long long s = ms / 1000;
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
    return text;
}

std::string RegexEscaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (std::string("()[]{}.*+?^$|\\").find(c) != std::string::npos)
            out += '\\';
        out += c;
    }
    return out;
}

const char* const kPolishTitle = "Chłodnia — ąćęłńóśźż ĄĆĘŁŃÓŚŹŻ";

AlarmSettings Limits() {
    AlarmSettings limits;
    limits.sensors[0].low = -40;  // the ramp's first ten rows are below
    limits.sensors[1].low = 160;  // the sine dips below ...
    limits.sensors[1].high = 240; // ... and peaks above
    limits.sensors[2].high = 80;  // rows 40..59
    limits.sensors[3].high = 80;  // rows 110..130, across the gap
    return limits;
}

std::vector<ReportAlarm> Alarms() {
    auto at = [](std::size_t row) { return LocalClock(kStartLocalMs + row * kStepMs) + ".000"; };
    std::vector<ReportAlarm> alarms = {
        {at(40), "0041", 2, "9.0", "8.0", "początek", "górna granica", true},
        {at(60), "0061", 2, "5.0", "8.0", "koniec", "górna granica", false},
        {at(110), "0111", 3, "10.0", "8.0", "początek", "górna granica", true},
        {LocalClock(kStartLocalMs + 121 * kStepMs) + ".500", "", -1, "", "", "początek",
         "termometr milczy", true},
        {"2027-01-05 10:00:00.000", "9999", 2, "9.5", "8.0", "początek", "górna granica", true},
    };
    return alarms;
}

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
    Expected e;
    double sum = 0, kinetic = 0;
    const SensorLimits& l = limits.sensors[static_cast<std::size_t>(n)];
    auto beyond = [&](int tenths) {
        return (l.low && tenths < *l.low) || (l.high && tenths > *l.high);
    };
    for (std::size_t i = first; i <= last; ++i) {
        const auto& t = table.tenths[i][static_cast<std::size_t>(n)];
        if (!t)
            continue;
        const double v = *t / 10.0;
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
        kinetic += std::exp(-10000.0 / (v + 273.15));
        if (beyond(*t)) {
            ++e.beyond;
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
    request.rows = &table.rows;
    request.receipts = &table.receipts;
    request.firstRow = 0;
    request.lastRow = table.count - 1;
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
    request.madeAt =
        ReceiptTime{kStartLocalMs + 86400000LL - kOffsetMinutes * 60000LL, kOffsetMinutes};
    return request;
}

TEST(ReportFigures, EachSensorsFiguresAreTheOnesComputedFromItsValues) {
    const Table table = MakeTable();
    const ReportRequest request = RequestFor(table);
    const ReportFigures figures = ComputeFigures(request);
    EXPECT_EQ(figures.rows, table.count);
    ASSERT_TRUE(figures.first.received && figures.last.received);
    EXPECT_EQ(LocalMs(*figures.first.received), kStartLocalMs);
    EXPECT_EQ(LocalMs(*figures.last.received), table.localMs.back());
    // The alarm of 5 January is outside; the others are the period's, one of
    // the thermometer's own. T6 is hidden, so none of its would count.
    ASSERT_EQ(figures.alarms.size(), 4u);
    ASSERT_EQ(figures.gaps.size(), 1u);
    const std::size_t alarmStarts[kSensors] = {0, 0, 1, 1, 0, 0, 0, 0};
    for (int n = 0; n < kSensors; ++n) {
        SCOPED_TRACE("T" + std::to_string(n + 1));
        const SensorReportFigures& f = figures.sensors[static_cast<std::size_t>(n)];
        const Expected e = ExpectedFigures(table, n, request.limits, 0, table.count - 1);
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
        EXPECT_DOUBLE_EQ(f.shareBeyond,
                         static_cast<double>(e.beyond) / static_cast<double>(e.readings));
        EXPECT_EQ(f.alarms, alarmStarts[n]);
    }
    // The cases the data were made for, spelled out.
    EXPECT_EQ(figures.sensors[0].readings, 200u);
    EXPECT_NEAR(figures.sensors[1].max, 25.0, 1e-5);
    EXPECT_EQ(figures.sensors[1].maxAt.row, 5u); // a quarter period
    EXPECT_NEAR(figures.sensors[1].min, 15.0, 1e-5);
    EXPECT_EQ(figures.sensors[1].minAt.row, 15u);
    EXPECT_EQ(figures.sensors[2].msBeyond, 20 * kStepMs);
    EXPECT_EQ(figures.sensors[3].readingsBeyond, 21u);
    EXPECT_EQ(figures.sensors[3].msBeyond, 20 * kStepMs); // 21 intervals, one across the gap
    EXPECT_EQ(figures.sensors[4].readings, 180u);         // a dash every tenth row
    EXPECT_EQ(figures.sensors[0].msBeyond, 10 * kStepMs);
}

TEST(ReportFigures, APeriodWithoutTimesGivesDeviceTimesAndRowNumbers) {
    const Table table = MakeTable();
    ReportRequest request = RequestFor(table);
    request.receipts = nullptr;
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
    const Expected e = ExpectedFigures(table, 1, request.limits, 30, 69);
    EXPECT_NEAR(figures.sensors[1].meanKinetic, e.mkt, 1e-5);
}

TEST(ReportPdf, TheTextHoldsTheHeaderEveryFigureTheAlarmsGapsAndSignatures) {
    Folder folder;
    const Table table = MakeTable();
    const ReportRequest request = RequestFor(table);
    const fs::path pdf = folder.path / "raport.pdf";
    std::string problem;
    ASSERT_TRUE(WriteReport(request, pdf, {}, problem)) << problem;
    const std::string text = PdfText(pdf, folder.path);
    ExpectCrossReferenceRight(ReadAll(pdf));

    for (const std::string& expected :
         {std::string(kPolishTitle), std::string("Dazod8O przy zamrażarce, nr 0421"),
          "od " + LocalClock(kStartLocalMs) + " do " + LocalClock(table.localMs.back()),
          std::string("200"), std::string("Dazod8O 9.8.7"), LocalClock(kStartLocalMs + 86400000LL),
          std::string("Sporządził:"), std::string("Anna Nowak"), std::string("Sprawdził:"),
          std::string("Zbigniew Żółkiewski"), std::string("data"), std::string("podpis"),
          std::string("Strona 1 z 1")})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
    EXPECT_NE(text.find("Liczba odczytów:"), std::string::npos);

    for (int n = 0; n < kSensors; ++n) {
        SCOPED_TRACE("T" + std::to_string(n + 1));
        const Expected e = ExpectedFigures(table, n, request.limits, 0, table.count - 1);
        const SensorLimits& l = request.limits.sensors[static_cast<std::size_t>(n)];
        std::string first = "T" + std::to_string(n + 1) + "\\s+" + std::to_string(e.readings) +
                            "\\s+" + Comma(e.min, 1) + "\\s+" + Comma(e.max, 1) + "\\s+" +
                            Comma(e.mean, 2) + "\\s+" + Comma(e.mkt, 2) + "\\s+";
        const std::size_t alarms = n == 2 || n == 3 ? 1 : 0;
        if (l.On())
            first += "min " + (l.low ? Comma(*l.low / 10.0, 1) : "–") + "\\s+" + Hms(e.msBeyond) +
                     "\\s+" + std::to_string(alarms);
        else
            first += "brak\\s+–\\s+" + std::to_string(alarms);
        std::string second = RegexEscaped(LocalClock(table.localMs[e.minRow])) + "\\s+" +
                             RegexEscaped(LocalClock(table.localMs[e.maxRow]));
        if (l.On())
            second +=
                "\\s+max " + (l.high ? Comma(*l.high / 10.0, 1) : "–") + "\\s+" +
                Comma(100.0 * static_cast<double>(e.beyond) / static_cast<double>(e.readings), 1) +
                " % \\(" + std::to_string(e.beyond) + "\\)";
        const bool shown = n != 5;
        EXPECT_EQ(std::regex_search(text, std::regex(first)), shown) << first << "\n" << text;
        if (shown) { // (a hidden sensor's times could be another's)
            EXPECT_TRUE(std::regex_search(text, std::regex(second))) << second;
        }
    }
    EXPECT_EQ(text.find("ukryty"), std::string::npos); // the hidden sensor's name

    // One line per alarm of the period, none of another day.
    for (const char* line : {"00:40:00\\s+T3 lodówka\\s+górna granica\\s+początek\\s+wartość 9,0 "
                             "°C, granica 8,0 °C\\s+nr 0041",
                             "01:00:00\\s+T3 lodówka\\s+górna granica\\s+koniec\\s+wartość 5,0 °C",
                             "01:50:00\\s+T4 zamrażarka\\s+górna granica\\s+początek",
                             "termometr\\s+termometr milczy\\s+początek"})
        EXPECT_TRUE(std::regex_search(text, std::regex(line))) << line;
    EXPECT_EQ(text.find("9999"), std::string::npos);
    // The gap: from, to and how long.
    const std::string gap = "od " + ReceiptSpreadsheetText(table.gap.from, false) + " do " +
                            ReceiptSpreadsheetText(table.gap.to, false) + "\\s+\\(" +
                            Hms(table.gap.to.unixMs - table.gap.from.unixMs) + "\\)";
    EXPECT_TRUE(std::regex_search(text, std::regex(gap))) << gap << "\n" << text;
}

TEST(ReportPdf, TheChartShowsEachShownSensorsColourAndNotAHiddenOnes) {
    Folder folder;
    const Table table = MakeTable();
    const ReportRequest request = RequestFor(table);
    const fs::path pdf = folder.path / "raport.pdf";
    std::string problem;
    ASSERT_TRUE(WriteReport(request, pdf, {}, problem)) << problem;
    const Ran ran = RunCommand("pdftoppm -r 50 -f 1 -l 1 " + Quote(pdf.string()) + " " +
                                   Quote((folder.path / "strona").string()),
                               folder.path);
    ASSERT_EQ(ran.code, 0) << ran.err;
    const std::string image = ReadAll(folder.path / "strona-1.ppm");
    // P6 width height 255, then RGB bytes.
    int width = 0, height = 0, most = 0, used = 0;
    ASSERT_EQ(std::sscanf(image.c_str(), "P6 %d %d %d%n", &width, &height, &most, &used), 3);
    const std::size_t start = static_cast<std::size_t>(used) + 1;
    ASSERT_EQ(image.size(), start + static_cast<std::size_t>(width * height * 3));
    // The chart takes the page's upper part: count there, apart from the
    // table's swatches further down.
    const int chartBottom = height * 45 / 100;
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
                const int pr = static_cast<unsigned char>(image[at]),
                          pg = static_cast<unsigned char>(image[at + 1]),
                          pb = static_cast<unsigned char>(image[at + 2]);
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
    request.alarms.clear();
    for (std::size_t i = 0; i < 150; ++i) {
        char number[16];
        std::snprintf(number, sizeof number, "%04zu", i + 1);
        request.alarms.push_back({LocalClock(table.localMs[i]) + ".000", number, 0, "1.0", "0.5",
                                  i % 2 ? "koniec" : "początek", "dolna granica", i % 2 == 0});
    }
    const fs::path pdf = folder.path / "raport.pdf";
    std::string problem;
    ASSERT_TRUE(WriteReport(request, pdf, {}, problem)) << problem;
    const std::string text = PdfText(pdf, folder.path);
    std::smatch m;
    ASSERT_TRUE(std::regex_search(text, m, std::regex("Strona 1 z (\\d+)")));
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
    const Table table = MakeTable(70000, 1000);
    ReportRequest request = RequestFor(table);
    const fs::path pdf = folder.path / "raport.pdf";
    std::string problem;
    int calls = 0;
    double lastDone = -1;
    bool rising = true;
    ASSERT_TRUE(WriteReport(
        request, pdf,
        [&](double done) {
            rising = rising && done >= lastDone && done <= 1;
            lastDone = done;
            ++calls;
            return true;
        },
        problem))
        << problem;
    EXPECT_GT(calls, 1);
    EXPECT_TRUE(rising);
    fs::remove(pdf);

    EXPECT_FALSE(WriteReport(
        request, pdf, [](double) { return false; }, problem));
    EXPECT_EQ(problem, "Raport przerwany.");
    EXPECT_FALSE(fs::exists(pdf));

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
        {{"a.txt", "b.txt", "-o", "r.pdf"}, ReportCommand::Bad, "więcej niż jeden plik"},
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
    EXPECT_EQ(options.sensors, (std::array<bool, kSensors>{true, true, false, false, true}));
    EXPECT_EQ(*options.from, kStartLocalMs);
    EXPECT_EQ(*options.to, kStartLocalMs + 86400000LL - 1); // a date alone: the whole day
    EXPECT_EQ(options.title, "T");
    EXPECT_EQ(options.checkedBy, "S");
    EXPECT_EQ(options.settings, "u.ini");
    EXPECT_EQ(options.alarmLog, "d.csv");
}

// A recording as the recorder leaves it: the rows, their times and the gap.
void WriteRecording(const Table& table, const fs::path& txt) {
    WriteAll(txt, BuildMeasurementFile(table.rows, static_cast<int>(table.count)));
    std::string times;
    for (std::size_t i = 0; i < table.count; ++i) {
        ReceiptTime t;
        table.receipts.Get(i, t);
        times += ReceiptIsoText(t) + "\r\n";
    }
    fs::path czasy = txt, przerwy = txt;
    WriteAll(czasy.replace_extension(kTimesExtension), times);
    WriteAll(przerwy.replace_extension(kGapsExtension),
             std::string(kGapsHeader) +
                 GapLine({table.gap.from, table.gap.to, 30}, kGapAfterRow + 1));
}

TEST(ReportCommand, ArgumentsInputsAndExitCodesAsATable) {
    Folder folder;
    const Table table = MakeTable();
    const fs::path recording = folder.path / "zapis.txt";
    WriteRecording(table, recording);
    // The CSV dazod8o-log writes, with its "odebrano" column.
    std::string csv = CsvHeader(true);
    for (std::size_t i = 0; i < table.count; ++i) {
        csv += std::to_string(i + 1) + ",12:00:00";
        for (int n = 0; n < kSensors; ++n) {
            const auto& t = table.tenths[i][static_cast<std::size_t>(n)];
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
        int code;
        const char* said;  // in standard error (or output, for 0)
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
        {Quote((folder.path / "brak.txt").string()) + " -o " + out, 3, "Nie ma pliku", nullptr},
        {Quote((folder.path / "katalog").string()) + " -o " + out, 3, "Nie można odczytać pliku",
         nullptr},
        {rec + " -o " + out + " --ustawienia /nie/ma/pliku.ini", 3,
         "Nie można odczytać pliku ustawień", nullptr},
        {rec + " -o " + out + " --dziennik-alarmow /nie/ma/alarmy.csv", 3, "Nie ma pliku", nullptr},
        {rec + " -o " + out + " --od '2027-01-05 00:00'", 3, "Brak pomiarów w wybranym okresie",
         nullptr},
        {rec + " -o /nie/ma/folderu/r.pdf", 4, "Nie można zapisać pliku", nullptr},
        {rec + " -o " + out + " --czcionki /nie/ma", 4, "Nie ma czcionki", nullptr},
        {rec + " -o " + out + " --tytul 'Zażółć ĄĆĘŁŃÓŚŹŻ'", 0, "", "Zażółć ĄĆĘŁŃÓŚŹŻ"},
        // The recording's gap beside it.
        {rec + " -o " + out, 0, "", "od 2027-01-02 02:00:30 do"},
        // No alarm log: the alarms are not known, not none.
        {rec + " -o " + out, 0, "", "Nie podano dziennika alarmów: alarmy okresu nie są znane"},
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
        fs::remove(out);
        const Ran ran = RunCommand(program + " " + c.arguments, folder.path);
        EXPECT_EQ(ran.code, c.code) << ran.err;
        const std::string& said = c.code == 0 ? ran.out : ran.err;
        EXPECT_NE(said.find(c.said), std::string::npos) << said;
        EXPECT_EQ(fs::exists(out), c.inPdf != nullptr);
        if (c.inPdf) {
            EXPECT_TRUE(std::regex_search(PdfText(out, folder.path), std::regex(c.inPdf)))
                << c.inPdf;
        }
    }
}

TEST(ReportInputs, ARecordingAndTheLoggersCsvGiveTheSameRowsAndTimes) {
    Folder folder;
    const Table table = MakeTable();
    WriteRecording(table, folder.path / "zapis.txt");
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
    for (const char* name : {"zapis.txt", "pl.csv"}) {
        SCOPED_TRACE(name);
        ReportInput input;
        std::string problem;
        ASSERT_TRUE(ReadReportInput(folder.path / name, input, problem)) << problem;
        ASSERT_EQ(input.count, table.count);
        ReportRequest request = RequestFor(table);
        request.rows = &input.rows;
        request.receipts = &input.receipts;
        const ReportFigures figures = ComputeFigures(request);
        for (int n = 0; n < kSensors; ++n) {
            const Expected e = ExpectedFigures(table, n, request.limits, 0, table.count - 1);
            EXPECT_EQ(figures.sensors[static_cast<std::size_t>(n)].readings, e.readings);
            EXPECT_NEAR(figures.sensors[static_cast<std::size_t>(n)].mean, e.mean, 1e-5);
        }
        ReceiptTime last;
        ASSERT_TRUE(input.receipts.Get(table.count - 1, last));
        EXPECT_EQ(LocalMs(last), table.localMs.back());
        EXPECT_EQ(input.gaps.size(), std::string(name) == "zapis.txt" ? 1u : 0u);
    }
}

} // namespace
