/*
 * Drives the main window's chart, saving and loading as a user would, with scripted answers in
 * place of the dialogs. Readings enter as reply text through ReceiveText; toolbar tool 1003 saves
 * and 1004 loads, and the tests then compare the files on disk with the model, the grid and the
 * message boxes seen. Chooser and message-box answers must be set before the click that needs
 * them. Workbooks are written in the background, so a test has to run the event loop until the
 * writing ends before it reads the file. The chart tests draw into a bitmap and look at its
 * pixels.
 */
#include "FrameFixture.h"
#include "LinkTestSupport.h"
#include "ScreenGrab.h"
#include "ScriptedChoosers.h"
#include "WorkbookReading.h"

#include "FrameFixture.h"
#include "base/Sha256.h"
#include "chart/ChartPlan.h"
#include "readings/ReceiptText.h"
#include "services/WorkbookSaving.h"
#include "sim/PtyThermometer.h"
#include "store/MeasurementFile.h"
#include "toolkit/Choosers.h"
#include "toolkit/Timery.h"
#include "views/Wykresy.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
#include <wx/button.h>
#include <wx/dcmemory.h>
#include <wx/dir.h>
#include <wx/filedlg.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/gauge.h>
#include <wx/grid.h>
#include <wx/msgdlg.h>
#include <wx/notebook.h>
#include <wx/textctrl.h>
#include <wx/weakref.h>

using namespace dazod8o;

namespace {

// Builds one thermometer reply in which T1 alone is free and T2 to T8 are fixed. The seconds are
// number % 60, so reply 61 again says 12:00:01, and a number above 9999 simply takes five digits.
std::string Reply(int number, double t1) {
    char text[200];
    std::snprintf(text, sizeof text,
                  "N:%04d Time:12:00:%02d T1=%+.1fC T2=+22.0C T3=+22.5C T4=+23.0C T5=+23.5C "
                  "T6=+24.0C T7=+24.5C T8=+25.0C\r\n",
                  number, number % 60, t1);
    return text;
}

// Reads in binary so that line ends and a byte order mark are compared exactly. A missing file
// gives an empty string, the same as an empty one, so a test that must tell them apart checks for
// existence as well.
std::string ReadFile(const wxString& path) {
    std::ifstream in(std::string(path.fn_str()), std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

// The stream is a temporary that ends with the statement, so the content is written out before the
// next line runs. An existing file is truncated first.
void WriteFile(const wxString& path, const std::string& content) {
    std::ofstream(std::string(path.fn_str()), std::ios::binary) << content;
}

// The colour within two pixels of (x, y) vertically: a 2-pixel pen.
bool NearPixel(const wxImage& image, int x, int y, const wxColour& colour) {
    for (int dy = -2; dy <= 2; ++dy)
        if (PixelAt(image, x, y + dy) == colour)
            return true;
    return false;
}

// Searches the whole picture, because a curve's absence cannot be shown by looking at single
// points.
bool AnyPixelOf(const wxImage& image, const wxColour& colour) {
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x)
            if (PixelAt(image, x, y) == colour)
                return true;
    return false;
}

// The chart drawn into an 800 x 500 picture that starts magenta.
wxImage Chart(const MeasurementModel& model) {
    wxBitmap bitmap(800, 500);
    {
        // The inner scope ends the DC before the conversion, which releases the bitmap from it.
        // Magenta is none of the colours the tests look for, so a pixel still magenta was not
        // drawn on.
        wxMemoryDC dc(bitmap);
        dc.SetBackground(wxBrush(wxColour(255, 0, 255)));
        dc.Clear();
        Wykresy(model).DrawChart(dc);
    }
    return bitmap.ConvertToImage();
}

// The order matters: a filter's position is the type number used in the scripted answers, 0 for
// TXT, 1 for CSV, 2 for a workbook and 3 for the Polish CSV. The tests also expect the save dialog
// to get this exact text.
const char* const kSaveTypes = "format TXT (*.txt)|*.txt|CSV (*.csv)|*.csv|Excel (*.xlsx)|*.xlsx|"
                               "Plik CSV dla arkusza po polsku (;) (*.csv)|*.csv";

class ChartTest : public MainWindowTest {};

// Gives each test a temporary folder of its own and scripted choosers. The window is set up first
// and torn down last, so the folder comes and goes while the window exists.
class FileTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        // wxWidgets reserves the unique name by creating a file, which has to go before a
        // directory can take its place.
        folder = wxFileName::CreateTempFileName("dazod8o-files");
        wxRemoveFile(folder);
        ASSERT_TRUE(wxMkdir(folder));
    }
    void TearDown() override {
        wxFileName::Rmdir(folder, wxPATH_RMDIR_RECURSIVE);
        MainWindowTest::TearDown();
    }
    wxString In(const wxString& name) const { return folder + wxT("/") + name; }
    // Saving asks for a folder and then for a file, so both answers are prepared from the one
    // path. For a workbook the click returns while the file is still being written.
    void Save(const wxString& path) {
        choosers.folderAnswer = {true, wxFileName(path).GetPath()};
        choosers.fileAnswer = {true, path};
        ClickTool(1003);
    }
    void Load(const wxString& path) {
        choosers.fileAnswer = {true, path};
        ClickTool(1004);
    }
    // Joins the ten cells N, Time and T1 to T8, with a "|" after each. An empty cell still leaves
    // its mark, so a value that slips into a neighbouring column changes the text.
    std::string CellsOf(int row) {
        std::string cells;
        for (int col = 0; col < 10; ++col)
            cells += std::string(Controls().grid->GetCellValue(row, col).utf8_str()) + "|";
        return cells;
    }

    wxString folder;
    ScriptedChoosers choosers;
};

} // namespace

TEST_F(ChartTest, DrawsTheShownSensorsOverTheGrid) {
    std::string replies;
    // T1 climbs from 20.5 to 22.5 over the ten rows. Reply rounds to tenths, 20.72 to 20.7 for row
    // 1, which can shift a point by a pixel or so; NearPixel's tolerance takes that up.
    for (int i = 0; i < 10; ++i)
        replies += Reply(i + 1, 20.5 + 2.0 * i / 9);
    ReceiveText(replies);

    // Bit 0 of the mask is sensor 1 and bit 1 is sensor 2, so 0x3 further down shows both.
    Model().SetSensorMask(0x1);
    wxImage image = Chart(Model());
    const wxColour grey(192, 192, 192), black(0, 0, 0), sensor1(0, 148, 255), sensor2(59, 215, 0);
    EXPECT_EQ(PixelAt(image, 75, 410), grey);  // first horizontal line
    EXPECT_EQ(PixelAt(image, 100, 430), grey); // first vertical line
    EXPECT_EQ(PixelAt(image, 100, 40), black); // vertical lines end at the top line
    EXPECT_EQ(PixelAt(image, 780, 20), black);
    // Sensor 1: row r at x 50 + 50 r, value v at y 410 - trunc((v - 20) * 50).
    EXPECT_TRUE(NearPixel(image, 50 + 25, (385 + 374) / 2, sensor1));  // rows 0..1
    // The points are halfway between two rows, so they test the line and not just its ends: at x
    // 275 the middle of 341 and 330 is 335. The next check looks 45 pixels lower at the same x and
    // must find nothing.
    EXPECT_TRUE(NearPixel(image, 250 + 25, (341 + 330) / 2, sensor1)); // rows 4..5
    EXPECT_FALSE(NearPixel(image, 275, 380, sensor1));
    EXPECT_FALSE(AnyPixelOf(image, sensor2));

    Model().SetSensorMask(0x3);
    image = Chart(Model());
    EXPECT_TRUE(AnyPixelOf(image, sensor2));
    Model().SetSensorMask(0);
    image = Chart(Model());
    EXPECT_FALSE(AnyPixelOf(image, sensor1));
    EXPECT_FALSE(AnyPixelOf(image, sensor2));
    EXPECT_EQ(PixelAt(image, 75, 410), grey); // Controls().grid and scales all the same
}

TEST_F(ChartTest, AnEmptyTableLeavesTheTargetAsItWas) {
    Model().SetSensorMask(0xFF);
    const wxImage image = Chart(Model());
    EXPECT_EQ(PixelAt(image, 75, 410), wxColour(255, 0, 255));
    EXPECT_EQ(PixelAt(image, 400, 250), wxColour(255, 0, 255));
    // A row in use is not enough for a chart: none of these fields holds a temperature, so the
    // target must stay untouched just as with an empty table.
    ReceiveText("N:0001 Time:1 T1=-----C T2=----C T3=x T4=x T5=x T6=x T7=x T8=---C");
    EXPECT_EQ(Model().RowsInUse(), 1);
    EXPECT_EQ(PixelAt(Chart(Model()), 75, 410), wxColour(255, 0, 255));
}

TEST_F(FileTest, SavingWritesEveryCellOfTheRowsInUse) {
    ReceiveText(Reply(1, 21.5) + Reply(2, 21.6));
    Save(In("pomiary.txt"));
    ASSERT_EQ(choosers.folderAsked.size(), 1u);
    EXPECT_EQ(choosers.folderAsked[0].defaultPath, wxGetCwd()); // startDirectory at first
    EXPECT_EQ(choosers.folderAsked[0].message,
              wxString::FromUTF8("Wybór katalogu do zapisu\ndanych pliku z buforu"));
    ASSERT_EQ(choosers.fileAsked.size(), 1u);
    EXPECT_EQ(choosers.fileAsked[0].defaultFile, "Dazod8O_pomiary");
    EXPECT_EQ(choosers.fileAsked[0].wildcard, kSaveTypes);
    EXPECT_EQ(choosers.fileAsked[0].style, wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    // Ten fields a row, each closed by a semicolon, and no line break between rows.
    EXPECT_EQ(ReadFile(In("pomiary.txt")),
              "N:0001;Time:12:00:01;T1=+21.5C;T2=+22.0C;T3=+22.5C;T4=+23.0C;T5=+23.5C;T6=+24.0C;"
              "T7=+24.5C;T8=+25.0C;N:0002;Time:12:00:02;T1=+21.6C;T2=+22.0C;T3=+22.5C;T4=+23.0C;"
              "T5=+23.5C;T6=+24.0C;T7=+24.5C;T8=+25.0C;");
    EXPECT_EQ(frame->Folders().last, folder);
    wxArrayString left;
    EXPECT_EQ(wxDir::GetAllFiles(folder, &left), 1u); // no partial file behind
    // Once in the audit trail, with the file's SHA-256.
    const std::vector<std::string> saved = TrailSinceStart(dazod8o::audit::kFileSaved, 1);
    ASSERT_EQ(saved.size(), 1u);
    // The expected hash is worked out from the bytes on disk, so the trail entry must match the
    // file as it was finally written.
    EXPECT_EQ(saved[0], std::string(In("pomiary.txt").utf8_str()) + ", pomiarów: 2, SHA-256 " +
                            dazod8o::Sha256Hex(ReadFile(In("pomiary.txt"))));

    // The next dialog opens in the folder chosen last; a name without an
    // extension gets the filter's.
    Save(In("bez_rozszerzenia"));
    EXPECT_EQ(choosers.folderAsked[1].defaultPath, folder);
    EXPECT_TRUE(wxFileExists(In("bez_rozszerzenia.txt")));
}

TEST_F(FileTest, ACsvNameOrTheCsvTypeSavesForSpreadsheets) {
    ReceiveText(Reply(1, 21.5) + Reply(2, -0.5));
    // Live readings carry the PC's time of receipt, in a last column.
    ReceiptTime first, second;
    // The receipt times differ from run to run, so the expected files are put together from the
    // times the model holds for rows 0 and 1.
    ASSERT_TRUE(Model().Receipts().Get(0, first));
    ASSERT_TRUE(Model().Receipts().Get(1, second));
    // Names, units and plus signs are dropped: "T1=+21.5C" becomes 21.5 and "N:0001" becomes 0001.
    const std::string csv =
        "numer,czas,czujnik1,czujnik2,czujnik3,czujnik4,czujnik5,czujnik6,czujnik7,czujnik8,"
        "odebrano,strefa\r\n"
        "0001,12:00:01,21.5,22.0,22.5,23.0,23.5,24.0,24.5,25.0," +
        ReceiptSpreadsheetText(first) + "," + ReceiptOffsetText(first) +
        "\r\n"
        "0002,12:00:02,-0.5,22.0,22.5,23.0,23.5,24.0,24.5,25.0," +
        ReceiptSpreadsheetText(second) + "," + ReceiptOffsetText(second) + "\r\n";
    // Semicolons separate the fields because the comma is the decimal mark here. The byte order
    // mark can share a literal with the header since "n" is no hex digit; a header starting with a
    // digit or a letter from a to f would be swallowed by the \xBF escape.
    const std::string polish =
        "\xEF\xBB\xBFnumer;czas;czujnik1;czujnik2;czujnik3;czujnik4;czujnik5;czujnik6;czujnik7;"
        "czujnik8;odebrano;strefa\r\n"
        "0001;12:00:01;21,5;22,0;22,5;23,0;23,5;24,0;24,5;25,0;" +
        ReceiptSpreadsheetText(first, false) + ";" + ReceiptOffsetText(first) +
        "\r\n"
        "0002;12:00:02;-0,5;22,0;22,5;23,0;23,5;24,0;24,5;25,0;" +
        ReceiptSpreadsheetText(second, false) + ";" + ReceiptOffsetText(second) + "\r\n";
    const std::string text = BuildMeasurementFile(Model().Store(), 2);
    // A .csv name gives a CSV whatever type is picked, and type 3 then decides that it is the
    // Polish one. A .txt name gives way to a chosen CSV type, as e.txt becomes e.csv. An ending
    // that is none of the types', as in f.dane, keeps its name and holds the measurement file even
    // with the CSV type picked.
    const struct {
        const char* typed;
        int type; // 0: the measurement file, 1: CSV, 2: a workbook, 3: CSV in Polish
        const char* written;
        const std::string& content;
    } cases[] = {
        {"a.csv", 0, "a.csv", csv}, // the name decides
        {"b.CSV", 0, "b.CSV", csv},
        {"c", 1, "c.csv", csv}, // no extension: the type's
        {"d", 0, "d.txt", text},
        {"e.txt", 1, "e.csv", csv}, // the chosen type wins over the
                                    // default ".txt"
        {"f.dane", 1, "f.dane", text},
        {"h.txt", 0, "h.txt", text},
        {"i.csv", 2, "i.csv", csv},
        {"p", 3, "p.csv", polish},
        {"q.txt", 3, "q.csv", polish},
        {"r.csv", 3, "r.csv", polish},
    };
    for (const auto& c : cases) {
        choosers.folderAnswer = {true, folder};
        choosers.fileAnswer = {true, In(c.typed), c.type};
        ClickTool(1003);
        EXPECT_EQ(choosers.fileAsked.back().wildcard, kSaveTypes);
        EXPECT_EQ(ReadFile(In(c.written)), c.content) << c.typed;
    }
    // A spreadsheet with Polish settings reads numbers and a date and time.
    const std::vector<std::string> read = ReadPolishCsv(std::string(In("p.csv").utf8_str()));
    // Index 1 is the header and 2 and 3 are the two readings. The size is asserted because the
    // lines below index into the list.
    ASSERT_EQ(read.size(), 4u) << ::testing::PrintToString(read);
    EXPECT_EQ(read[1], "text:numer|text:czas|text:czujnik1|text:czujnik2|text:czujnik3|"
                       "text:czujnik4|text:czujnik5|text:czujnik6|text:czujnik7|text:czujnik8|"
                       "text:odebrano|text:strefa");
    for (const std::string& row : {read[2], read[3]}) {
        EXPECT_NE(row.find("|time:12:00:0"), std::string::npos) << row;
        EXPECT_NE(row.find("|number:22.5|number:23|"), std::string::npos) << row;
        EXPECT_NE(row.find("|datetime:"), std::string::npos) << row;
        // The zone is read as a length of time (+01:00 as 01:00:00), so
        // odebrano - strefa gives UTC.
        char zone[40];
        // An offset of 330 minutes gives 330 / 60 = 5 and 330 % 60 = 30, so "|time:05:30:00". For
        // a negative offset this text is not used: the check below then looks for a cell starting
        // with "-1 day".
        std::snprintf(zone, sizeof zone, "|time:%02d:%02d:00", first.utcOffsetMinutes / 60,
                      first.utcOffsetMinutes % 60);
        EXPECT_NE(row.find(first.utcOffsetMinutes >= 0 ? zone : "|text:-1 day"), std::string::npos)
            << row;
    }
    EXPECT_NE(read[3].find("|number:-0.5|"), std::string::npos) << read[3];
    // Loading offers the measurement file only.
    Load(In("d.txt"));
    EXPECT_EQ(choosers.fileAsked.back().wildcard, "format TXT (*.txt)|*.txt");
    // A file without times beside it gives no such column.
    choosers.folderAnswer = {true, folder};
    // The table now comes from d.txt, which holds no receipt times, so the header ends at
    // czujnik8.
    choosers.fileAnswer = {true, In("g.csv"), 1};
    ClickTool(1003);
    EXPECT_EQ(
        ReadFile(In("g.csv")),
        "numer,czas,czujnik1,czujnik2,czujnik3,czujnik4,czujnik5,czujnik6,czujnik7,czujnik8\r\n"
        "0001,12:00:01,21.5,22.0,22.5,23.0,23.5,24.0,24.5,25.0\r\n"
        "0002,12:00:02,-0.5,22.0,22.5,23.0,23.5,24.0,24.5,25.0\r\n");
}

TEST_F(FileTest, AWorkbookIsWrittenWhileMeasuringGoesOn) {
    // Enough rows that the writing takes a while.
    constexpr int kRows = 20000;
    std::string replies;
    // T1 repeats every 50 rows, and row 1 gets 20.0 + 1 / 10.0 = 20.1, the value looked for in the
    // workbook below.
    for (int i = 1; i <= kRows; ++i)
        replies += Reply(i, 20.0 + (i % 50) / 10.0);
    ReceiveText(replies);
    ASSERT_EQ(Model().RowsInUse(), kRows);
    // The workbook type with a name without extension, and a ".xlsx" name
    // (any case) with the text type: both give a workbook.
    const struct {
        const char* typed;
        int type;
        const char* written;
    } cases[] = {{"wynik", 2, "wynik.xlsx"}, {"DUZE.XLSX", 0, "DUZE.XLSX"}};
    for (const auto& c : cases) {
        choosers.folderAnswer = {true, folder};
        choosers.fileAnswer = {true, In(c.typed), c.type};
        ClickTool(1003);
        EXPECT_EQ(choosers.fileAsked.back().wildcard, kSaveTypes);
        // Holds only if the writing outlasts the click, which is why the table is so long.
        ASSERT_TRUE(frame->Workbooks().BeingWritten()) << c.typed;
        // Readings go on arriving and showing while it is written.
        const int before = Model().RowsInUse();
        ReceiveText(Reply(before + 1, 30.0));
        EXPECT_EQ(Model().RowsInUse(), before + 1);
        // Rows count from 0, so the reading that just arrived is in row "before".
        EXPECT_EQ(Utf8(Controls().grid->GetCellValue(before, 0)),
                  "N:" + std::to_string(before + 1));
        // The gauge is back at 0 once the file is done, so its highest value has to be collected
        // while the loop runs.
        int most = 0;
        EXPECT_TRUE(RunUntil(
            [&] {
                most = std::max(most, Controls().gauge->GetValue());
                return !frame->Workbooks().BeingWritten();
            },
            120000));
        EXPECT_GT(most, 0) << "the Controls().gauge never moved";
        EXPECT_EQ(Controls().gauge->GetValue(), 0);
        const std::vector<std::string> lines = ReadWorkbook(Utf8(In(c.written)), 2);
        const std::vector<std::string> sheets = LinesStarting(lines, "sheet ");
        // The row count includes the header: 20000 readings give rows=20001. The second round
        // starts with the reading added during the first, so it expects 20002. A count one higher
        // would mean that the late reading had got in.
        ASSERT_GE(sheets.size(), 2u) << c.typed;
        // The rows there when it was asked for, not the one that came after.
        EXPECT_EQ(sheets[0],
                  "sheet Pomiary|Worksheet|visible|freeze=A2|rows=" + std::to_string(before + 1));
        EXPECT_EQ(sheets[1], "sheet Wykres|Chartsheet|visible");
        EXPECT_EQ(LinesStarting(lines, "series ").size(), 8u);
        EXPECT_EQ(LinesStarting(lines, "row number:1|time:12:00:01|number:20.1|").size(), 1u)
            << lines[2];
    }
    wxArrayString files;
    EXPECT_EQ(wxDir::GetAllFiles(folder, &files), 2u); // nothing partial left
}

TEST_F(FileTest, NothingToSaveAndCancelledDialogsWriteNothing) {
    ModalAnswers answers;
    Save(In("a.txt"));
    ASSERT_EQ(answers.Seen().size(), 1u);
    EXPECT_EQ(answers.Seen()[0].message, "Brak danych do zapisu");
    EXPECT_EQ(answers.Seen()[0].caption, "Informacja");
    // With an empty table the message comes before any dialog is opened.
    EXPECT_TRUE(choosers.folderAsked.empty());

    ReceiveText(Reply(1, 21.5));
    // The first attempt is cancelled at the folder dialog and the second at the file dialog. Even
    // the second must not remember its folder, as the check on Folders().last shows.
    choosers.folderAnswer = {false, {}};
    ClickTool(1003);
    choosers.folderAnswer = {true, folder};
    choosers.fileAnswer = {false, {}};
    ClickTool(1003);
    wxArrayString files;
    EXPECT_EQ(wxDir::GetAllFiles(folder, &files), 0u);
    EXPECT_TRUE(frame->Folders().last.empty());
}

TEST_F(FileTest, AFailedSaveIsReportedAndKeepsTheOldFile) {
    ReceiveText(Reply(1, 21.5));
    ModalAnswers answers;
    Save(In("no/such/folder/pomiary.txt"));
    ASSERT_EQ(answers.Seen().size(), 1u);
    EXPECT_EQ(answers.Seen()[0].caption, wxString::FromUTF8("BŁĄD"));
    // The box's own words, the path, and why.
    EXPECT_EQ(answers.Seen()[0].message,
              wxString::FromUTF8("Błąd zapisu pliku\n") + In("no/such/folder/pomiary.txt") +
                  wxString::FromUTF8("\nPlik lub katalog nie istnieje."));
    // A workbook, written on its own thread, says why just the same.
    Save(In("no/such/folder/pomiary.xlsx"));
    // The click returns before the workbook's thread has failed, so the event loop must run until
    // the second box appears.
    ASSERT_TRUE(RunUntil([&] { return answers.Seen().size() == 2; }, 10000));
    EXPECT_EQ(answers.Seen()[1].message,
              wxString::FromUTF8("Błąd zapisu pliku\n") + In("no/such/folder/pomiary.xlsx") +
                  wxString::FromUTF8("\nPlik lub katalog nie istnieje."));

    // A target that cannot be replaced (a folder in its place) stays as it was,
    // and so does a good file next to it.
    WriteFile(In("good.txt"), "N:9;T8=+1C;");
    // A directory under the target's name makes the replacement fail even though the folder itself
    // can be written to.
    ASSERT_TRUE(wxMkdir(In("taken.txt")));
    Save(In("taken.txt"));
    ASSERT_EQ(answers.Seen().size(), 3u);
    EXPECT_TRUE(
        answers.Seen()[2].message.EndsWith(wxString::FromUTF8("\nTo jest katalog, nie plik.")))
        << answers.Seen()[2].message;
    EXPECT_TRUE(wxDirExists(In("taken.txt")));
    EXPECT_FALSE(wxFileExists(In("taken.txt.part")));
    EXPECT_EQ(ReadFile(In("good.txt")), "N:9;T8=+1C;");
    // An ordinary save still works after the failures. The name was chosen with its extension, so
    // the window has no question of its own to ask before replacing the file.
    Save(In("good.txt"));
    EXPECT_EQ(ReadFile(In("good.txt")).substr(0, 7), "N:0001;");
}

// Uses stat, which follows a symbolic link, so a link reports its target's mode. The mask drops
// the file type bits, and -1 means that there is no such file.
int ModeOf(const wxString& path) {
    struct stat info {};
    return stat(path.fn_str(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

TEST_F(FileTest, SavingNeverReplacesAFileUnaskedAndKeepsWhatItReplaces) {
    ReceiveText(Reply(1, 21.5));
    const std::string saved = "N:0001;";
    // Three outcomes are told apart by two fields: a nonzero answer expects a question, 0 with
    // replaced expects a silent save, and 0 without it expects an error box.
    struct Case {
        const char* name;
        std::function<void()> before; // what is on disk beforehand
        wxString chosen;              // what the file dialog returns
        int answer;                   // to a question, if one comes (0: none expected)
        bool replaced;
        wxString written; // the file that must hold the new content
    } cases[] = {
        {"extension added over an existing file, No", [&] { WriteFile(In("a.txt"), "old"); },
         In("a"), wxID_NO, false, In("a.txt")},
        {"extension added over an existing file, Escape", [&] { WriteFile(In("a.txt"), "old"); },
         In("a"), wxID_CANCEL, false, In("a.txt")},
        {"extension added over an existing file, Yes", [&] { WriteFile(In("a.txt"), "old"); },
         In("a"), wxID_YES, true, In("a.txt")},
        {"read-only target",
         [&] {
             WriteFile(In("ro.txt"), "old");
             // Renaming over a file needs rights to its folder only, so mode 0444 does not by
             // itself rule out a replacement. The save is expected to be refused all the same.
             chmod(In("ro.txt").fn_str(), 0444);
         },
         In("ro.txt"), 0, false, In("ro.txt")},
        {"symbolic link",
         [&] {
             WriteFile(In("real.txt"), "old");
             // The link's target is relative, so it is looked up in the link's own folder. A
             // failed assertion leaves just this lambda, not the test.
             ASSERT_EQ(symlink("real.txt", In("link.txt").fn_str()), 0);
         },
         In("link.txt"), 0, true, In("real.txt")},
        {"mode bits",
         [&] {
             WriteFile(In("mode.txt"), "old");
             // Group may read and others may not, which differs from the 0644 a new file gets
             // under the common umask 022, so a mode that was not carried over would show.
             chmod(In("mode.txt").fn_str(), 0640);
         },
         In("mode.txt"), 0, true, In("mode.txt")},
    };
    for (const Case& c : cases) {
        c.before();
        // Taken after the file is prepared and before the save, to be compared once the save is
        // over.
        const int mode = ModeOf(c.written);
        // Made anew in each round, so Seen() counts the boxes of this case alone.
        ModalAnswers answers;
        if (c.answer)
            answers.Queue(c.answer);
        Save(c.chosen);
        const bool refused = !c.replaced && !c.answer;
        // The condition groups as (answer or refused) ? 1 : 0, so a question and an error box
        // never both come for one case.
        ASSERT_EQ(answers.Seen().size(), c.answer || refused ? 1u : 0u) << c.name;
        if (c.answer) {
            EXPECT_EQ(answers.Seen()[0].caption, wxString::FromUTF8("Potwierdź")) << c.name;
            EXPECT_TRUE(answers.Seen()[0].message.Contains(c.written)) << c.name;
        }
        if (refused) {
            EXPECT_TRUE(
                answers.Seen()[0].message.StartsWith(wxString::FromUTF8("Błąd zapisu pliku")))
                << c.name;
        }
        EXPECT_EQ(ReadFile(c.written).substr(0, saved.size()), c.replaced ? saved : "old")
            << c.name;
        EXPECT_EQ(ModeOf(c.written), mode) << c.name;
        EXPECT_FALSE(wxFileExists(c.written + ".part")) << c.name;
    }
    // wxLstat looks at the link itself; a stat that follows it would report a regular file even if
    // the link were intact.
    wxStructStat link;
    ASSERT_EQ(wxLstat(In("link.txt"), &link), 0);
    EXPECT_TRUE(S_ISLNK(link.st_mode)); // still a link, to the new content
}

TEST_F(FileTest, LoadingReplacesTheTableOnlyWithAReadFile) {
    ReceiveText(Reply(1, 21.5) + Reply(2, 21.6) + Reply(3, 21.7));
    // Set so that its clearing can be seen; the text goes even when the dialog is cancelled.
    Controls().portText->SetValue("COM1  OK");

    // Cancelled: nothing changes but the port text.
    choosers.fileAnswer = {false, {}};
    ClickTool(1004);
    EXPECT_EQ(Model().RowsInUse(), 3);
    EXPECT_EQ(Controls().grid->GetCellValue(2, 0), "N:0003");
    EXPECT_TRUE(Controls().portText->GetValue().empty());
    ASSERT_EQ(choosers.fileAsked.size(), 1u);
    EXPECT_EQ(choosers.fileAsked[0].style, wxFD_OPEN);
    EXPECT_EQ(choosers.fileAsked[0].message, wxString::FromUTF8("Wybór pliku do odczytu"));

    // Not measurements, too odd to read: a message, and the table stays.
    ModalAnswers answers;
    WriteFile(In("notes.txt"), "shopping; list; without markers;");
    WriteFile(In("empty.txt"), "");
    // Four ways to fail: no markers, no content, no file, and a folder where a file is expected.
    // Each must give one box, hence the count of 4 below.
    for (const wxString& bad : {In("notes.txt"), In("empty.txt"), In("missing.txt"), folder}) {
        Load(bad);
        EXPECT_EQ(Model().RowsInUse(), 3) << bad;
    }
    ASSERT_EQ(answers.Seen().size(), 4u);
    for (const SeenDialog& box : answers.Seen())
        EXPECT_EQ(box.caption, wxString::FromUTF8("BŁĄD"));

    std::string file;
    // Rows without Time and T2 to T7 are accepted, and the line break after T8 does not become
    // part of the next row's first cell.
    for (int i = 0; i < 25; ++i)
        file += "N:" + std::to_string(i) + ";T1=+1C;T8=+8C;\n";
    WriteFile(In("25.txt"), file);
    Load(In("25.txt"));
    EXPECT_EQ(Model().RowsInUse(), 25);
    // The grid has one row more than the 25 in use.
    EXPECT_EQ(Controls().grid->GetNumberRows(), 26);
    EXPECT_EQ(Controls().grid->GetCellValue(24, 0), "N:24");
    EXPECT_EQ(Controls().gauge->GetValue(), 0);
    EXPECT_EQ(frame->Folders().last, folder);
}

TEST_F(FileTest, ALoadedFileIsOnTheScreenAtOnce) {
    // Lets the window paint itself first, so that finding no ink in row 0 is a real starting
    // point.
    RunFor(50);
    ASSERT_EQ(InkInRow(Controls().grid, 0), 0);
    WriteFile(In("one.txt"), "N:1;Time:1;T1=+1C;T2=+2C;T8=+8C;");
    Load(In("one.txt"));
    EXPECT_TRUE(RunUntil([] { return InkInRow(Controls().grid, 0) > 0; }, 1000));
}

TEST_F(FileTest, MoreRowsThanTheTableHoldsAreRefusedByNumber) {
    ReceiveText(Reply(1, 21.5));
    // Lowers the limit so that a file of four rows is already one too many.
    Model().SetRowCapacity(3);
    std::string file;
    for (int i = 0; i < 4; ++i)
        file += "N:" + std::to_string(i) + ";T8=+8C;";
    WriteFile(In("four.txt"), file);
    ModalAnswers answers;
    Load(In("four.txt"));
    ASSERT_EQ(answers.Seen().size(), 1u);
    EXPECT_EQ(answers.Seen()[0].caption, wxString::FromUTF8("BŁĄD"));
    // The spaces around the number keep a digit in a file name or path from passing for the limit.
    EXPECT_TRUE(answers.Seen()[0].message.Contains(wxT(" 3 "))) << answers.Seen()[0].message;
    EXPECT_EQ(Model().RowsInUse(), 1);
    EXPECT_EQ(Controls().grid->GetCellValue(0, 0), "N:0001");
}

// Over 512 MB: about 5.5 million rows, as the program writes them. Run with
// DAZOD8O_BIG_FILES=1 (the soak label does).
TEST_F(FileTest, AFileOverHalfAGigabyteWrittenByTheProgramLoads) {
    if (!std::getenv("DAZOD8O_BIG_FILES"))
        GTEST_SKIP() << "set DAZOD8O_BIG_FILES=1";
    // A row is 101 bytes: 7 for N, 14 for Time and 8 times 10 for the sensors. Times 5,600,000
    // rows that is 565.6 million bytes, above the 536,870,912 of 512 MB; fewer than 532 blocks
    // would fall short.
    constexpr int kBlockRows = 10000, kBlocks = 560;
    for (int i = 0; i < kBlockRows; ++i)
        ReceiveText(Reply(i, 20.0 + i % 100 / 10.0));
    choosers.folderAnswer = {true, folder};
    choosers.fileAnswer = {true, In("block.txt")};
    ClickTool(1003);
    const std::string block = ReadFile(In("block.txt"));
    // Ten semicolons a row show that the block was saved in full before it is repeated.
    ASSERT_EQ(std::count(block.begin(), block.end(), ';'), 10 * kBlockRows);
    {
        // The scope closes the stream, so the size check and the load see the whole file.
        std::ofstream out(std::string(In("big.txt").fn_str()), std::ios::binary);
        for (int i = 0; i < kBlocks; ++i)
            out << block;
    }
    ASSERT_GT(wxFileName::GetSize(In("big.txt")), wxULongLong(512u << 20));
    ModalAnswers answers;
    Load(In("big.txt"));
    EXPECT_TRUE(answers.Seen().empty());
    EXPECT_EQ(Model().RowsInUse(), kBlockRows * kBlocks);
    // Numbering starts at 0 in every block, so the last row is 9999 and not 10000.
    EXPECT_EQ(Controls().grid->GetCellValue(Model().RowsInUse() - 1, 0), "N:9999");
    EXPECT_EQ(Controls().grid->GetCellValue(Model().RowsInUse() - 1, 9), "T8=+25.0C");
}

// Closing with unsaved rows, saved as a workbook: the window waits for the
// file to be on disk, then closes without asking again.
TEST_F(FileTest, ClosingWhileAWorkbookIsWrittenClosesOnceItIsOnDisk) {
    std::string replies;
    for (int i = 1; i <= 5000; ++i)
        replies += Reply(i, 21.0);
    ReceiveText(replies);
    ModalAnswers answers;
    // Queued before Close, because the question about unsaved rows comes up inside that call.
    answers.Queue(wxID_YES); // "Zapisz"
    choosers.folderAnswer = {true, folder};
    choosers.fileAnswer = {true, In("przed_zamknieciem"), 2};
    // Turns null when the window is destroyed, whereas the plain frame pointer would go on
    // pointing at freed memory.
    wxWeakRef<wxWindow> window(frame);
    frame->Close();
    ASSERT_EQ(answers.Seen().size(), 1u);
    EXPECT_TRUE(frame->Workbooks().BeingWritten());
    EXPECT_TRUE(window) << "closed before the file was written";
    ASSERT_TRUE(RunUntil([&] { return !window; }, 60000)) << "never closed";
    // The window is gone, so the fixture must not be left with a pointer to it.
    frame = nullptr;
    EXPECT_EQ(answers.Seen().size(), 1u); // not asked again
    EXPECT_EQ(LinesStarting(ReadWorkbook(Utf8(In("przed_zamknieciem.xlsx")), 1), "sheet Pomiary|"),
              std::vector<std::string>{"sheet Pomiary|Worksheet|visible|freeze=A2|rows=5001"});
}

// More rows than a sheet holds go on to the next sheet. Run with
// DAZOD8O_BIG_FILES=1 (the soak label does): it writes a million rows.
TEST_F(FileTest, AWorkbookLongerThanASheetGoesOnToTheNext) {
    if (!std::getenv("DAZOD8O_BIG_FILES"))
        GTEST_SKIP() << "set DAZOD8O_BIG_FILES=1";
    // Numbering runs from 1 to 10000 within a block here, unlike in the test above, and the
    // results below depend on that.
    constexpr int kBlockRows = 10000, kBlocks = 105; // 1,050,000 rows
    for (int i = 1; i <= kBlockRows; ++i)
        ReceiveText(Reply(i, 20.0 + i % 100 / 10.0));
    choosers.folderAnswer = {true, folder};
    choosers.fileAnswer = {true, In("block.txt")};
    ClickTool(1003);
    const std::string block = ReadFile(In("block.txt"));
    {
        std::ofstream out(std::string(In("big.txt").fn_str()), std::ios::binary);
        for (int i = 0; i < kBlocks; ++i)
            out << block;
    }
    Load(In("big.txt"));
    ASSERT_EQ(Model().RowsInUse(), kBlockRows * kBlocks);
    choosers.folderAnswer = {true, folder};
    choosers.fileAnswer = {true, In("big"), 2};
    ClickTool(1003);
    // The workbook must be complete before it is read; a million rows get up to five minutes.
    ASSERT_TRUE(RunUntil([&] { return !frame->Workbooks().BeingWritten(); }, 300000));
    // A sheet holds its header and 1,048,575 rows; the 1,425 after them go on.
    EXPECT_EQ(ReadWorkbook(Utf8(In("big.xlsx")), -1),
              (std::vector<std::string>{"sheet Pomiary|visible|rows=1048576|last=number:8575",
                                        "sheet Pomiary 2|visible|rows=1426|last=number:10000",
                                        "sheet Dane wykresu|hidden|rows=10001|last=number:9896"}));
}

// The chart's values of a loaded file are read as it loads, once: the same
// as reading every stored cell again, for odd rows too.
TEST_F(FileTest, ALoadedFilesChartIsReadAsItLoads) {
    std::string text;
    // T1 climbs from 20.0 to 49.9 and starts again every 300 rows, so the curve has many highs and
    // lows to compare.
    for (int i = 0; i < 9000; ++i) {
        char row[200];
        std::snprintf(row, sizeof row,
                      "N:%04d;Time:12:00:%02d;T1=%+.1fC;T2=+22.0C;T3=+22.5C;T4=+23.0C;T5=+23.5C;"
                      "T6=+24.0C;T7=+24.5C;T8=+25.0C;",
                      i, i % 60, 20 + (i % 300) / 10.0);
        text += row;
    }
    text += "N:9000;T1=+21.53C;T1=-4.0C;Time:1;T3=-----C;T2=x;T8=+30.0C;"; // odd, yet a row
    // T4 has no closing semicolon, so it is the cut field; the row still counts, which makes 9000
    // + 2 = 9002.
    text += "N:9001;T1=+19.0C;T4=+1.0C"; // cut off: a last row of what it has
    {
        std::ofstream out(std::string(In("odd.txt").fn_str()), std::ios::binary);
        out << text;
    }
    ModalAnswers answers; // the cut field is said to be skipped
    Load(In("odd.txt"));
    ASSERT_EQ(answers.Seen().size(), 1u);
    EXPECT_EQ(answers.Seen()[0].caption, "Informacja");
    ASSERT_EQ(Model().RowsInUse(), 9002);
    const MeasurementModel* table = &Model();
    // The first round uses the default view. The second covers the end from 8990 to 9002, where
    // the odd rows 9000 and 9001 weigh more among so few.
    for (const ChartShown& shown : {ChartShown{}, ChartShown{8990, 9002, false}}) {
        // Takes the values gathered during loading, while the second plan parses the stored cells
        // again; any difference means that the two ways of reading disagree.
        const ChartPlan fast =
            PlanChart(800, 500, table->Store(), table->Chart(), 9002, 10, 0xFF, shown);
        const ChartPlan cells =
            PlanChartByReadingCells(800, 500, table->Store(), 9002, 10, 0xFF, shown);
        EXPECT_EQ(fast.minValue, cells.minValue);
        EXPECT_EQ(fast.maxValue, cells.maxValue);
        for (int n = 0; n < 8; ++n) {
            // Asserted because the loop below indexes both curves by the length of the first.
            ASSERT_EQ(fast.curves[n].size(), cells.curves[n].size()) << n;
            for (std::size_t i = 0; i < fast.curves[n].size(); ++i)
                EXPECT_TRUE(fast.curves[n][i].x == cells.curves[n][i].x &&
                            fast.curves[n][i].y == cells.curves[n][i].y)
                    << "sensor " << n + 1 << " point " << i;
        }
    }
}

TEST_F(FileTest, ARoundTripThroughTheWindowKeepsEmptyCells) {
    ReceiveText(Reply(1, 21.5) + Reply(2, -3.5));
    // Column 4 is T3. If the file left an empty cell out, T4 to T8 would move one column to the
    // left on loading.
    Controls().grid->SetCellValue(0, 4, wxEmptyString);
    Save(In("round.txt"));
    // Taken before the third reading arrives. Loading must bring back these two rows and remove
    // the third, so row 2 is empty at the end.
    const std::string first = CellsOf(0), second = CellsOf(1);
    ReceiveText(Reply(3, 1.0));
    Load(In("round.txt"));
    EXPECT_EQ(Model().RowsInUse(), 2);
    EXPECT_EQ(CellsOf(0), first);
    EXPECT_EQ(CellsOf(1), second);
    EXPECT_TRUE(Controls().grid->GetCellValue(2, 0).empty());
}

TEST_F(FileTest, LoadingWhileMeasuringAsksAndEndsTheLinkOnlyOnYes) {
    PtyThermometer device{SimOptions{}};
    ASSERT_TRUE(device.Start());
    // Sends COM1 to the simulated thermometer's pty, so tool 1000 finds a device that answers.
    ComMapping com1(1, device.SlavePath());
    ClickTool(1000);
    ASSERT_TRUE(RunUntil([this] { return TheLink().Active(); }, 3000));
    wxButton* autoRefresh = nullptr;
    // The button is found by its label, which reads "WŁĄCZ" while automatic refreshing is off.
    // Pressing it starts the refresh timer checked below.
    for (wxButton* button : FindWindows<wxButton>(frame))
        if (button->GetLabel() == wxString::FromUTF8("WŁĄCZ"))
            autoRefresh = button;
    ASSERT_TRUE(autoRefresh);
    wxCommandEvent click(wxEVT_BUTTON, autoRefresh->GetId());
    autoRefresh->GetEventHandler()->ProcessEvent(click);

    ModalAnswers answers;
    Controls().portText->SetValue("COM1  OK");
    for (int notYes : {wxID_NO, wxID_CANCEL}) { // Escape or a closed box: Cancel
        answers.Queue(notYes);
        ClickTool(1004);
        EXPECT_EQ(answers.Seen().back().caption, "Pytanie");
        // The question comes before the file dialog, so any answer but Yes must leave the dialog
        // unopened and the link, its worker and both timers running.
        EXPECT_TRUE(choosers.fileAsked.empty());
        EXPECT_TRUE(TheLink().Active());
        EXPECT_TRUE(TheLink().WorkerRunning());
        EXPECT_TRUE(frame->Timers().poll->IsRunning());
        EXPECT_TRUE(frame->Timers().refresh->IsRunning());
        EXPECT_EQ(Controls().portText->GetValue(), "COM1  OK");
    }
    ASSERT_EQ(answers.Seen().size(), 2u);

    answers.Queue(wxID_YES);
    // The file dialog is cancelled after the Yes: the link ends on the answer itself, not on a
    // file being loaded.
    choosers.fileAnswer = {false, {}};
    ClickTool(1004);
    EXPECT_EQ(choosers.fileAsked.size(), 1u);
    EXPECT_FALSE(TheLink().Active());
    EXPECT_FALSE(TheLink().WorkerRunning());
    EXPECT_FALSE(frame->Timers().poll->IsRunning());
    EXPECT_FALSE(frame->Timers().refresh->IsRunning());
    // The label is back to its "off" text, so the button agrees with the stopped refresh timer.
    EXPECT_EQ(autoRefresh->GetLabel(), wxString::FromUTF8("WŁĄCZ"));
    device.Stop();
}

// The name in the save dialog follows the type picked there, so GTK's replace
// question names the file that will be written.
TEST(SaveDialogName, FollowsTheTypePicked) {
    const std::vector<wxString> types = WildcardExtensions(kSaveTypes);
    ASSERT_EQ(types, (std::vector<wxString>{"txt", "csv", "xlsx", "csv"}));
    // An ending that belongs to one of the types is replaced, in any letter case, and a name
    // without one gets the picked type's. An ending unknown to the types stays, and an empty name
    // stays empty instead of turning into ".csv".
    const struct {
        const char* typed;
        const char* extension;
        const char* shown;
    } cases[] = {
        {"Dazod8O_pomiary.txt", "csv", "Dazod8O_pomiary.csv"},
        {"wynik.csv", "xlsx", "wynik.xlsx"},
        {"wynik.XLSX", "txt", "wynik.txt"},
        {"bez", "csv", "bez.csv"},
        {"dane.pomiary", "csv", "dane.pomiary"}, // not a type's: the user's own
        {"", "csv", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NameForType(c.typed, c.extension, types), c.shown) << c.typed;
    // A filter that names no single extension gives an empty entry and is not left out, so
    // positions in the list still match the filter numbers.
    EXPECT_EQ(WildcardExtensions("Wszystkie (*.*)|*.*|Obrazy|*.png;*.bmp"),
              (std::vector<wxString>{"", ""}));
}
