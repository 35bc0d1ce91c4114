#include "FrameFixture.h"
#include "LinkTestSupport.h"

#include "app/Choosers.h"
#include "app/ControlRegistry.h"
#include "app/Timery.h"
#include "chart/Wykresy.h"
#include "serial/LinkState.h"
#include "sim/PtyThermometer.h"
#include "uart/ObslugaUART.h"

#include <fstream>
#include <sstream>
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

namespace {

std::string Reply(int number, double t1) {
    char text[200];
    std::snprintf(text, sizeof text,
                  "N:%04d Time:12:00:%02d T1=%+.1fC T2=+22.0C T3=+22.5C T4=+23.0C T5=+23.5C "
                  "T6=+24.0C T7=+24.5C T8=+25.0C\r\n",
                  number, number % 60, t1);
    return text;
}

void Receive(const std::string& text) {
    ObslugaUART().ParseMeasurementText(reinterpret_cast<const std::uint8_t*>(text.data()),
                                       static_cast<int>(text.size()));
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

wxColour PixelAt(const wxImage& image, int x, int y) {
    return wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y));
}

// The colour within two pixels of (x, y) vertically: a 2-pixel pen.
bool NearPixel(const wxImage& image, int x, int y, const wxColour& colour) {
    for (int dy = -2; dy <= 2; ++dy)
        if (PixelAt(image, x, y + dy) == colour)
            return true;
    return false;
}

bool AnyPixelOf(const wxImage& image, const wxColour& colour) {
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x)
            if (PixelAt(image, x, y) == colour)
                return true;
    return false;
}

// The chart drawn into an 800 x 500 picture that starts magenta.
wxImage Chart() {
    wxBitmap bitmap(800, 500);
    {
        wxMemoryDC dc(bitmap);
        dc.SetBackground(wxBrush(wxColour(255, 0, 255)));
        dc.Clear();
        Wykresy().DrawChart(dc);
    }
    return bitmap.ConvertToImage();
}

// Answers the folder and file choosers; records what they were asked.
class ScriptedChoosers {
public:
    ScriptedChoosers() {
        SetFolderChooser([this](const FolderRequest& request) {
            folderAsked.push_back(request);
            return folderAnswer;
        });
        SetFileChooser([this](const FileRequest& request) {
            fileAsked.push_back(request);
            return fileAnswer;
        });
    }
    ~ScriptedChoosers() {
        SetFolderChooser({});
        SetFileChooser({});
    }
    Choice folderAnswer, fileAnswer;
    std::vector<FolderRequest> folderAsked;
    std::vector<FileRequest> fileAsked;
};

class ChartTest : public MainWindowTest {};

class FileTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        folder = wxFileName::CreateTempFileName("dazod8o-files");
        wxRemoveFile(folder);
        ASSERT_TRUE(wxMkdir(folder));
    }
    void TearDown() override {
        wxFileName::Rmdir(folder, wxPATH_RMDIR_RECURSIVE);
        MainWindowTest::TearDown();
    }
    wxString In(const wxString& name) const { return folder + wxT("/") + name; }
    void Save(const wxString& path) {
        choosers.folderAnswer = {true, wxFileName(path).GetPath()};
        choosers.fileAnswer = {true, path};
        ClickTool(1003);
    }
    void Load(const wxString& path) {
        choosers.fileAnswer = {true, path};
        ClickTool(1004);
    }
    std::string CellsOf(int row) {
        std::string cells;
        for (int col = 0; col < 10; ++col)
            cells += std::string(grid->GetCellValue(row, col).utf8_str()) + "|";
        return cells;
    }

    wxString folder;
    ScriptedChoosers choosers;
};

} // namespace

TEST_F(ChartTest, DrawsTheShownSensorsOverTheGrid) {
    std::string replies;
    for (int i = 0; i < 10; ++i)
        replies += Reply(i + 1, 20.5 + 2.0 * i / 9);
    Receive(replies);

    sensorMask = 0x1;
    wxImage image = Chart();
    const wxColour grey(192, 192, 192), black(0, 0, 0), sensor1(0, 148, 255), sensor2(59, 215, 0);
    EXPECT_EQ(PixelAt(image, 75, 410), grey);  // first horizontal line
    EXPECT_EQ(PixelAt(image, 100, 430), grey); // first vertical line
    EXPECT_EQ(PixelAt(image, 100, 40), black); // vertical lines end at the top line
    EXPECT_EQ(PixelAt(image, 780, 20), black);
    // Sensor 1: row r at x 50 + 50 r, value v at y 410 - trunc((v - 20) * 50).
    EXPECT_TRUE(NearPixel(image, 50 + 25, (385 + 374) / 2, sensor1));  // rows 0..1
    EXPECT_TRUE(NearPixel(image, 250 + 25, (341 + 330) / 2, sensor1)); // rows 4..5
    EXPECT_FALSE(NearPixel(image, 275, 380, sensor1));
    EXPECT_FALSE(AnyPixelOf(image, sensor2));

    sensorMask = 0x3;
    image = Chart();
    EXPECT_TRUE(AnyPixelOf(image, sensor2));
    sensorMask = 0;
    image = Chart();
    EXPECT_FALSE(AnyPixelOf(image, sensor1));
    EXPECT_FALSE(AnyPixelOf(image, sensor2));
    EXPECT_EQ(PixelAt(image, 75, 410), grey); // grid and scales all the same
}

TEST_F(ChartTest, AnEmptyTableLeavesTheTargetAsItWas) {
    sensorMask = 0xFF;
    const wxImage image = Chart();
    EXPECT_EQ(PixelAt(image, 75, 410), wxColour(255, 0, 255));
    EXPECT_EQ(PixelAt(image, 400, 250), wxColour(255, 0, 255));
    Receive("N:0001 Time:1 T1=-----C T2=----C T3=x T4=x T5=x T6=x T7=x T8=---C");
    EXPECT_EQ(measurementCount, 1);
    EXPECT_EQ(PixelAt(Chart(), 75, 410), wxColour(255, 0, 255));
}

TEST_F(FileTest, SavingWritesEveryCellOfTheRowsInUse) {
    Receive(Reply(1, 21.5) + Reply(2, 21.6));
    Save(In("pomiary.txt"));
    ASSERT_EQ(choosers.folderAsked.size(), 1u);
    EXPECT_EQ(choosers.folderAsked[0].defaultPath, wxGetCwd()); // startDirectory at first
    EXPECT_EQ(choosers.folderAsked[0].message,
              wxString::FromUTF8("Wybór katalogu do zapisu\ndanych pliku z buforu"));
    ASSERT_EQ(choosers.fileAsked.size(), 1u);
    EXPECT_EQ(choosers.fileAsked[0].defaultFile, "Dazod8O_pomiary");
    EXPECT_EQ(choosers.fileAsked[0].wildcard, "format TXT (*.txt)|*.txt");
    EXPECT_EQ(choosers.fileAsked[0].style, wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    EXPECT_EQ(ReadFile(In("pomiary.txt")),
              "N:0001;Time:12:00:01;T1=+21.5C;T2=+22.0C;T3=+22.5C;T4=+23.0C;T5=+23.5C;T6=+24.0C;"
              "T7=+24.5C;T8=+25.0C;N:0002;Time:12:00:02;T1=+21.6C;T2=+22.0C;T3=+22.5C;T4=+23.0C;"
              "T5=+23.5C;T6=+24.0C;T7=+24.5C;T8=+25.0C;");
    EXPECT_EQ(lastDirectory, folder);
    wxArrayString left;
    EXPECT_EQ(wxDir::GetAllFiles(folder, &left), 1u); // no partial file behind

    // The next dialog opens in the folder chosen last; a name without an
    // extension gets the filter's.
    Save(In("bez_rozszerzenia"));
    EXPECT_EQ(choosers.folderAsked[1].defaultPath, folder);
    EXPECT_TRUE(wxFileExists(In("bez_rozszerzenia.txt")));
}

TEST_F(FileTest, NothingToSaveAndCancelledDialogsWriteNothing) {
    ModalAnswers answers;
    Save(In("a.txt"));
    ASSERT_EQ(answers.Seen().size(), 1u);
    EXPECT_EQ(answers.Seen()[0].message, "Brak danych do zapisu");
    EXPECT_EQ(answers.Seen()[0].caption, "Informacja");
    EXPECT_TRUE(choosers.folderAsked.empty());

    Receive(Reply(1, 21.5));
    choosers.folderAnswer = {false, {}};
    ClickTool(1003);
    choosers.folderAnswer = {true, folder};
    choosers.fileAnswer = {false, {}};
    ClickTool(1003);
    wxArrayString files;
    EXPECT_EQ(wxDir::GetAllFiles(folder, &files), 0u);
    EXPECT_TRUE(lastDirectory.empty());
}

TEST_F(FileTest, AFailedSaveIsReportedAndKeepsTheOldFile) {
    Receive(Reply(1, 21.5));
    ModalAnswers answers;
    Save(In("no/such/folder/pomiary.txt"));
    ASSERT_EQ(answers.Seen().size(), 1u);
    EXPECT_EQ(answers.Seen()[0].caption, wxString::FromUTF8("BŁĄD"));
    EXPECT_TRUE(answers.Seen()[0].message.StartsWith(wxString::FromUTF8("Błąd zapisu pliku")));

    // A target that cannot be replaced (a folder in its place) stays as it was,
    // and so does a good file next to it.
    WriteFile(In("good.txt"), "N:9;T8=+1C;");
    ASSERT_TRUE(wxMkdir(In("taken.txt")));
    Save(In("taken.txt"));
    ASSERT_EQ(answers.Seen().size(), 2u);
    EXPECT_TRUE(wxDirExists(In("taken.txt")));
    EXPECT_FALSE(wxFileExists(In("taken.txt.part")));
    EXPECT_EQ(ReadFile(In("good.txt")), "N:9;T8=+1C;");
    Save(In("good.txt"));
    EXPECT_EQ(ReadFile(In("good.txt")).substr(0, 7), "N:0001;");
}

TEST_F(FileTest, LoadingReplacesTheTableOnlyWithAReadFile) {
    Receive(Reply(1, 21.5) + Reply(2, 21.6) + Reply(3, 21.7));
    portText->SetValue("COM1  OK");

    // Cancelled: nothing changes but the port text.
    choosers.fileAnswer = {false, {}};
    ClickTool(1004);
    EXPECT_EQ(measurementCount, 3);
    EXPECT_EQ(grid->GetCellValue(2, 0), "N:0003");
    EXPECT_TRUE(portText->GetValue().empty());
    ASSERT_EQ(choosers.fileAsked.size(), 1u);
    EXPECT_EQ(choosers.fileAsked[0].style, wxFD_OPEN);
    EXPECT_EQ(choosers.fileAsked[0].message, wxString::FromUTF8("Wybór pliku do odczytu"));

    // Not measurements, too odd to read: a message, and the table stays.
    ModalAnswers answers;
    WriteFile(In("notes.txt"), "shopping; list; without markers;");
    WriteFile(In("empty.txt"), "");
    for (const wxString& bad : {In("notes.txt"), In("empty.txt"), In("missing.txt"), folder}) {
        Load(bad);
        EXPECT_EQ(measurementCount, 3) << bad;
    }
    ASSERT_EQ(answers.Seen().size(), 4u);
    for (const SeenDialog& box : answers.Seen())
        EXPECT_EQ(box.caption, wxString::FromUTF8("BŁĄD"));

    std::string file;
    for (int i = 0; i < 25; ++i)
        file += "N:" + std::to_string(i) + ";T1=+1C;T8=+8C;\n";
    WriteFile(In("25.txt"), file);
    Load(In("25.txt"));
    EXPECT_EQ(measurementCount, 25);
    EXPECT_EQ(grid->GetNumberRows(), 26);
    EXPECT_EQ(grid->GetCellValue(24, 0), "N:24");
    EXPECT_EQ(gauge->GetValue(), 0);
    EXPECT_EQ(lastDirectory, folder);
}

TEST_F(FileTest, ARoundTripThroughTheWindowKeepsEmptyCells) {
    Receive(Reply(1, 21.5) + Reply(2, -3.5));
    grid->SetCellValue(0, 4, wxEmptyString);
    Save(In("round.txt"));
    const std::string first = CellsOf(0), second = CellsOf(1);
    Receive(Reply(3, 1.0));
    Load(In("round.txt"));
    EXPECT_EQ(measurementCount, 2);
    EXPECT_EQ(CellsOf(0), first);
    EXPECT_EQ(CellsOf(1), second);
    EXPECT_TRUE(grid->GetCellValue(2, 0).empty());
}

TEST_F(FileTest, LoadingWhileMeasuringAsksAndEndsTheLinkOnlyOnYes) {
    PtyThermometer device{SimOptions{}};
    ASSERT_TRUE(device.Start());
    ComMapping com1(1, device.SlavePath());
    ClickTool(1000);
    ASSERT_EQ(portActive, 1);
    wxButton* autoRefresh = nullptr;
    for (wxButton* button : FindWindows<wxButton>(frame))
        if (button->GetLabel() == wxString::FromUTF8("WŁĄCZ"))
            autoRefresh = button;
    ASSERT_TRUE(autoRefresh);
    wxCommandEvent click(wxEVT_BUTTON, autoRefresh->GetId());
    autoRefresh->GetEventHandler()->ProcessEvent(click);

    ModalAnswers answers;
    answers.Queue(wxID_NO);
    ClickTool(1004);
    ASSERT_EQ(answers.Seen().size(), 1u);
    EXPECT_EQ(answers.Seen()[0].caption, "Pytanie");
    EXPECT_TRUE(choosers.fileAsked.empty());
    EXPECT_EQ(portActive, 1);
    EXPECT_TRUE(pollTimer->IsRunning());
    EXPECT_TRUE(refreshTimer->IsRunning());

    answers.Queue(wxID_YES);
    choosers.fileAnswer = {false, {}};
    ClickTool(1004);
    EXPECT_EQ(choosers.fileAsked.size(), 1u);
    EXPECT_EQ(portActive, 0);
    EXPECT_FALSE(LinkWorkerRunning());
    EXPECT_FALSE(pollTimer->IsRunning());
    EXPECT_FALSE(refreshTimer->IsRunning());
    EXPECT_EQ(autoRefresh->GetLabel(), wxString::FromUTF8("WŁĄCZ"));
    device.Stop();
}
