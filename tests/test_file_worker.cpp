// Big measurement files read and written while the window goes on: it
// repaints, takes readings, and Escape or closing gives a load up.
#include "FrameFixture.h"
#include "ScriptedChoosers.h"

#include "FrameFixture.h"
#include "model/MeasurementModel.h"
#include "pipeline/ReadingPipeline.h"
#include "store/CsvFile.h"
#include "store/MeasurementFile.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <wx/filename.h>
#include <wx/gauge.h>
#include <wx/grid.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

using namespace dazod8o;

namespace {

std::string Reply(int number, double t1) {
    char text[200];
    std::snprintf(text, sizeof text,
                  "N:%04d Time:12:00:%02d T1=%+.1fC T2=+22.0C T3=+22.5C T4=+23.0C T5=+23.5C "
                  "T6=+24.0C T7=+24.5C T8=+25.0C\r\n",
                  number, number % 60, t1);
    return text;
}

std::string ReadFile(const wxString& path) {
    std::ifstream in(std::string(path.fn_str()), std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

void WriteFile(const wxString& path, const std::string& content) {
    std::ofstream(std::string(path.fn_str()), std::ios::binary) << content;
}

// Rows in the device's usual form, as the program writes them: enough that
// reading them takes this machine over a second.
constexpr int kBigFileRows = 4000000;

void WriteBigFile(const wxString& path) {
    std::ofstream out(std::string(path.fn_str()), std::ios::binary);
    std::string chunk;
    char row[200];
    for (int i = 0; i < kBigFileRows; ++i) {
        std::snprintf(row, sizeof row,
                      "N:%07d;Time:12:%02d:%02d;T1=%+.1fC;T2=+22.0C;T3=+22.5C;T4=+23.0C;"
                      "T5=+23.5C;T6=+24.0C;T7=+24.5C;T8=+25.0C;",
                      i, i / 60 % 60, i % 60, 20 + (i % 300) / 10.0);
        chunk += row;
        if (chunk.size() > (1u << 20)) {
            out << chunk;
            chunk.clear();
        }
    }
    out << chunk;
}

// The rows in use, cell by cell, as the grid shows them.
std::vector<std::string> TableCells(const MeasurementModel& model) {
    std::vector<std::string> cells;
    for (int row = 0; row < model.RowsInUse(); ++row)
        for (int col = 0; col < 10; ++col)
            cells.push_back(Utf8(Controls().grid->GetCellValue(row, col)));
    return cells;
}

class FileWorkerTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        folder = wxFileName::CreateTempFileName("dazod8o-worker");
        wxRemoveFile(folder);
        ASSERT_TRUE(wxMkdir(folder));
    }
    void TearDown() override {
        wxFileName::Rmdir(folder, wxPATH_RMDIR_RECURSIVE);
        MainWindowTest::TearDown();
    }
    wxString In(const wxString& name) const { return folder + wxT("/") + name; }
    // The big file, written once for the test's process.
    static void SetUpTestSuite() {
        bigFile = wxFileName::CreateTempFileName("dazod8o-big");
        WriteBigFile(bigFile);
    }
    static void TearDownTestSuite() { wxRemoveFile(bigFile); }
    static const wxString& BigFile() { return bigFile; }

    static wxString bigFile;
    wxString folder;
    ScriptedChoosers choosers;
};

wxString FileWorkerTest::bigFile;

} // namespace

// While a big file loads the window thread handles its timers and repaints,
// the gauge passes through the percents between, and readings arriving go
// to the table as it is; then the table is the file's.
TEST_F(FileWorkerTest, ABigFileLoadsWhileTheWindowRepaintsAndTakesReadings) {
    const wxString path = BigFile();
    ReceiveText(Reply(1, 21.0));
    int ticks = 0, paints = 0, readings = 0;
    std::set<int> gaugeValues;
    wxWindow* cells = Controls().grid->GetGridWindow();
    cells->Bind(wxEVT_PAINT, [&](wxPaintEvent& event) {
        if (frame->Files().Loading())
            ++paints;
        event.Skip();
    });
    wxTimer timer;
    timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        if (!frame->Files().Loading())
            return;
        ++ticks;
        gaugeValues.insert(Controls().gauge->GetValue());
        if (ticks % 5 == 0 && readings < 10) {
            ReceiveText(Reply(2 + readings, 22.0));
            ++readings;
        }
        cells->Refresh();
    });
    timer.Start(10);
    ModalAnswers answers;
    choosers.fileAnswer = {true, path};
    ClickToolOnly(1004);
    EXPECT_TRUE(frame->Files().Loading());
    WaitForFiles();
    timer.Stop();

    EXPECT_TRUE(answers.Seen().empty());
    EXPECT_GT(ticks, 10);
    EXPECT_GT(paints, 3);
    EXPECT_EQ(readings, 10) << "readings taken while the file loaded";
    int between = 0;
    for (int value : gaugeValues)
        between += value > 0 && value < Controls().gauge->GetRange();
    EXPECT_GT(between, 3);
    EXPECT_EQ(Controls().gauge->GetValue(), 0);
    EXPECT_EQ(Model().RowsInUse(), kBigFileRows);
    EXPECT_EQ(Utf8(Controls().grid->GetCellValue(kBigFileRows - 1, 0)), "N:3999999");
    EXPECT_EQ(Utf8(Controls().grid->GetCellValue(kBigFileRows - 1, 2)), "T1=+29.9C");
}

// Escape pressed on the display mid-load, and closing the window, give the
// load up: the old table stays as it was, row for row, and no box shows.
TEST_F(FileWorkerTest, EscapeOrClosingGivesALoadUpAndKeepsTheOldTable) {
    const wxString path = BigFile();
    for (const bool closing : {false, true}) {
        SCOPED_TRACE(closing ? "closing the window" : "Escape");
        if (!frame) {
            frame = ShowMainWindow();
            RunFor(20);
        }
        frame->Raise();
        Controls().grid->SetFocus();
        RunFor(100);
        std::string replies;
        for (int i = 1; i <= 3; ++i)
            replies += Reply(i, 20.0 + i);
        ReceiveText(replies);
        const std::vector<std::string> before = TableCells(Model());
        ASSERT_EQ(before.size(), 30u);

        ModalAnswers answers;
        answers.Queue(wxID_NO); // closing: without saving
        choosers.fileAnswer = {true, path};
        ClickToolOnly(1004);
        // Under way: the gauge has moved.
        ASSERT_TRUE(RunUntil([] { return Controls().gauge->GetValue() > 0; }, 60000));
        ASSERT_TRUE(frame->Files().Loading());
        wxWeakRef<wxWindow> window(frame.get());
        if (closing) {
            frame->Close();
            EXPECT_TRUE(answers.Seen().empty()) << "asked before the load was given up";
            ASSERT_TRUE(RunUntil([&] { return !window; }, 60000)) << "never closed";
            frame = nullptr;
            // Only the question about the unsaved readings, nothing of the file.
            ASSERT_EQ(answers.Seen().size(), 1u);
            EXPECT_EQ(answers.Seen()[0].caption, "Pytanie");
            continue;
        }
        wxUIActionSimulator keyboard;
        keyboard.Char(WXK_ESCAPE);
        WaitForFiles();
        RunFor(100);
        EXPECT_TRUE(answers.Seen().empty());
        EXPECT_EQ(Controls().gauge->GetValue(), 0);
        EXPECT_EQ(Model().RowsInUse(), 3);
        EXPECT_EQ(TableCells(Model()), before);
        // The next file loads as ever.
        WriteFile(In("small.txt"), "N:7;T8=+1C;N:8;T8=+2C;");
        choosers.fileAnswer = {true, In("small.txt")};
        ClickTool(1004);
        EXPECT_EQ(Model().RowsInUse(), 2);
        frame->Readings().Clear();
    }
}

// While a file loads, whatever would start another file or change the
// table waits, said once in a box for each press; nothing else happens.
TEST_F(FileWorkerTest, PressesWhileAFileLoadsAreRefusedOnceEach) {
    const wxString path = BigFile();
    ReceiveText(Reply(1, 21.0));
    choosers.fileAnswer = {true, path};
    ClickToolOnly(1004);
    const struct {
        const char* name;
        int tool;
    } presses[] = {{"load", 1004}, {"save", 1003}, {"clear", 1002}, {"search", 1000}};
    for (const auto& press : presses) {
        SCOPED_TRACE(press.name);
        ASSERT_TRUE(frame->Files().Loading());
        ModalAnswers answers;
        const std::size_t filesAsked = choosers.fileAsked.size();
        const std::size_t foldersAsked = choosers.folderAsked.size();
        ClickToolOnly(press.tool);
        RunFor(20);
        ASSERT_EQ(answers.Seen().size(), 1u);
        EXPECT_EQ(Utf8(answers.Seen()[0].message), "Plik jest jeszcze wczytywany.");
        EXPECT_EQ(choosers.fileAsked.size(), filesAsked);
        EXPECT_EQ(choosers.folderAsked.size(), foldersAsked);
        EXPECT_EQ(Model().RowsInUse(), 1);
    }
    frame->Files().CancelLoad();
    WaitForFiles();
    EXPECT_EQ(Model().RowsInUse(), 1);
}

// A file saved on the worker holds what the writers make of the rows at the
// press, byte for byte, though readings arrive while it is written.
TEST_F(FileWorkerTest, ASaveOnTheWorkerWritesTheRowsOfThePressWhileReadingsArrive) {
    constexpr int kRows = 20000;
    std::string replies;
    for (int i = 1; i <= kRows; ++i)
        replies += Reply(i, 20.0 + i % 100 / 10.0);
    ReceiveText(replies);
    ASSERT_EQ(Model().RowsInUse(), kRows);
    const struct {
        const char* name;
        int type;
    } cases[] = {{"wynik.txt", 0}, {"wynik.csv", 1}, {"polski.csv", 3}};
    int next = kRows + 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const MeasurementModel& table = Model();
        const int rows = Model().RowsInUse();
        std::string expected;
        if (c.type == 0) {
            expected = BuildMeasurementFile(table.Store(), rows);
        } else {
            CsvFileWriter writer(table.Store(), rows);
            writer.UseStyle(c.type == 3 ? kPolishCsv : kPlainCsv);
            writer.TakeValuesFrom(table.FirstValues());
            writer.TakeReceiptTimesFrom(&table.Receipts());
            for (std::string_view piece = writer.Next(); !piece.empty(); piece = writer.Next())
                expected += piece;
        }
        ModalAnswers answers;
        choosers.folderAnswer = {true, folder};
        choosers.fileAnswer = {true, In(c.name), c.type};
        ClickToolOnly(1003);
        EXPECT_TRUE(frame->Files().Saving());
        // Readings while it is written: the table grows under the writer.
        std::string more;
        for (int i = 0; i < 2000; ++i)
            more += Reply(next++, 30.0);
        ReceiveText(more);
        WaitForFiles();
        EXPECT_TRUE(answers.Seen().empty());
        EXPECT_EQ(Model().RowsInUse(), next - 1);
        const std::string written = ReadFile(In(c.name));
        EXPECT_EQ(written.size(), expected.size());
        EXPECT_TRUE(written == expected);
    }
}
