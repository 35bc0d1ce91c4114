// Sensors the site named, where the user meets them: the chart's box, its
// figures, the saved picture's legend and the sensor tools' tooltips; the
// dialog that names them, reached by key and menu, and the file that keeps
// the names.
#include "FrameFixture.h"
#include "ScreenGrab.h"
#include "ScriptedChoosers.h"
#include "WorkbookReading.h"
#include "services/ProgramAlarms.h"
#include "services/ProgramConfig.h"
#include "toolkit/Choosers.h"
#include "views/ChartView.h"
#include "views/SensorNamesDialog.h"
#include "views/WindowCommands.h"
#include "views/Wykresy.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <wx/dcmemory.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/grid.h>
#include <wx/menu.h>
#include <wx/modalhook.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/textctrl.h>
#include <wx/toolbar.h>
#include <wx/uiaction.h>

using namespace dazod8o;
namespace fs = std::filesystem;

namespace {

// One reply of the device, of which only the number, the time and T1 vary: number 150 gives N:0150
// and 08:02:30. T3 carries dashes instead of a value, and T2 stays at 22.0, which the tests below
// count on.
std::string Reply(int number, double t1) {
    char text[200];
    std::snprintf(text, sizeof text,
                  "N:%04d Time:%02d:%02d:%02d T1=%+.1fC T2=+22.0C T3=-----C T4=+23.0C "
                  "T5=+23.5C T6=+24.0C T7=+24.5C T8=+25.0C\r\n",
                  number, 8 + number / 3600, number / 60 % 60, number % 60, t1);
    return text;
}

// Read as binary, so CRLF line ends survive and a comparison is byte for byte. A file that cannot
// be opened gives an empty text.
std::string FileText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Makes the missing folders first, since opening the stream would not, and replaces whatever the
// file held.
void WriteFileText(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// Names by sensor index from 0, so {2, "komora 3"} names T3. A refused name fails the test but the
// rest are still set.
SensorNames Named(const std::map<int, std::string>& names) {
    SensorNames named;
    std::string problem;
    for (const auto& [sensor, name] : names)
        EXPECT_TRUE(named.Set(sensor, name, problem)) << problem;
    return named;
}

// Answers the names' dialog as its user would: types into its fields and
// presses OK (a refused name keeps it open; then Anuluj), or presses Anuluj.
// Every other box goes on to the hooks registered before it.
class NamesTyped : public wxModalDialogHook {
public:
    // wxWidgets asks the hook registered last first, so this one must be created after the
    // ModalAnswers it shares a test with. The base class unregisters it when it goes out of scope.
    explicit NamesTyped(std::map<int, wxString> typed, bool ok = true)
        : typed_(std::move(typed)), ok_(ok) {
        Register();
    }
    int dialogs = 0;
    int refused = 0; // OK pressed and the dialog stayed open

protected:
    int Enter(wxDialog* dialog) override {
        auto* names = dynamic_cast<SensorNamesDialog*>(dialog);
        // wxID_NONE means no answer from this hook, and wxWidgets goes on to the next one.
        if (!names)
            return wxID_NONE;
        ++dialogs;
        // Fields not listed keep what the dialog opened with, so an empty map with OK stands for a
        // user who changes nothing.
        for (const auto& [sensor, text] : typed_)
            names->Field(sensor)->SetValue(text);
        if (!ok_)
            return wxID_CANCEL;
        // The dialog is never shown: any other answer than wxID_NONE from Enter becomes the result
        // of ShowModal. Accept is therefore called here in place of the OK button, and its false
        // counts as a refusal.
        if (names->Accept())
            return wxID_OK;
        ++refused;
        return wxID_CANCEL;
    }
    void Exit(wxDialog*) override {}

private:
    std::map<int, wxString> typed_;
    bool ok_;
};

// CRLF ends, spaces round one equals sign, a comment inside [Czujniki] and groups on both sides of
// it: a writer that reformats or reorders the file would show up in the comparison.
const char* const kOtherSettings = "# ustawienia stacji\r\n"
                                   "[Alarmy]\r\n"
                                   "T1_max = 8.0\r\n"
                                   "\r\n"
                                   "[Czujniki]\r\n"
                                   "T2=komora 2\r\n"
                                   "; ręcznie\r\n"
                                   "[MQTT]\r\n"
                                   "wlaczone=0\r\n";

class SensorNamesWindowTest : public MainWindowTest {
protected:
    void SetUp() override {
        // Before the window is made, because it reads its names from this file as it starts.
        // remove_all rather than remove, since one test puts a folder with contents in the file's
        // place.
        fs::remove_all(ProgramConfigPath());
        MainWindowTest::SetUp();
        Controls().notebook->SetSelection(1);
        // Sensors 1 and 2 only, which sets how many lines the box under the mouse has.
        Model().SetSensorMask(0x3);
        RunFor(100);
        view = frame->Chart();
        ASSERT_NE(view, nullptr);
    }
    void TearDown() override {
        // The menu answer and the file chooser outlive the test that set them, and the picture
        // test's chooser refers to that test's local variables, so both are replaced before
        // anything else is torn down.
        AnswerUnexpectedChartMenus();
        SetFileChooser({});
        MainWindowTest::TearDown();
        fs::remove_all(ProgramConfigPath());
    }
    // T1 swings between 15 and 25 degrees with a period of about 251 rows, so 300 rows hold a
    // whole wave. The replies go in as one text, then the panel is redrawn so that there is a plan
    // to hover over.
    void Show(int count) {
        std::string text;
        for (int n = 0; n < count; ++n)
            text += Reply(n, 20 + 5 * std::sin(n / 40.0));
        ReceiveText(text);
        Controls().chartPanel->Refresh(true);
        RunFor(150);
    }
    // The plan is dereferenced to turn the row into an x position, so Show must have run first.
    // The event goes straight to the panel's handler and the real pointer does not move.
    void Hover(int row) {
        wxMouseEvent event(wxEVT_MOTION);
        event.SetPosition({RowX(*view->Plan(), row), 120});
        event.SetEventObject(Controls().chartPanel);
        Controls().chartPanel->GetEventHandler()->ProcessEvent(event);
        RunFor(50);
    }
    // The chart's menu opened by a right click and answered with `item`.
    void ChartMenu(int item) {
        // The answer is stored and used later, hence the item captured by value.
        SetChartMenuAnswer([item](wxMenu& menu) {
            EXPECT_NE(menu.FindItem(item), nullptr);
            return item;
        });
        // Both halves of the click are sent, the press and then the release, at a point inside the
        // panel.
        for (wxEventType type : {wxEVT_RIGHT_DOWN, wxEVT_RIGHT_UP}) {
            wxMouseEvent event(type);
            event.SetPosition({300, 200});
            event.SetEventObject(Controls().chartPanel);
            Controls().chartPanel->GetEventHandler()->ProcessEvent(event);
        }
        RunFor(150);
    }
    // The sensor tools sit in the second toolbar with consecutive IDs: sensor 0 is 1006 and sensor
    // 7 is 1013, while their shortcuts count from 1.
    wxString ToolTip(int sensor) {
        return FindWindows<wxToolBar>(frame).at(1)->FindById(1006 + sensor)->GetShortHelp();
    }

    // Belongs to the current frame: a test that replaces the window must fetch it again before
    // using it.
    ChartView* view = nullptr;
};

} // namespace

TEST_F(SensorNamesWindowTest, NamesShowInTheBoxTheFiguresAndTheTooltips) {
    Show(300);
    Hover(150);
    const std::vector<wxString> before = view->HoverTexts();
    // Two lines come before the sensors, so T1 is at index 2 and T2 at index 3.
    ASSERT_EQ(before.size(), 4u);
    EXPECT_TRUE(before[2].StartsWith("T1: ")) << Utf8(before[2]);
    const int widthBefore = view->HoverRect().width;

    // Sensor 3 is not shown on the chart: its name must reach the tooltip without adding a line to
    // the box.
    Model().SetNames(Named({{0, "zamrażarka – lewa"}, {2, "komora 3"}}));
    RunFor(50);
    // The box under the mouse at once, wider for the name; sensor 2 unnamed.
    const std::vector<wxString> after = view->HoverTexts();
    ASSERT_EQ(after.size(), 4u);
    EXPECT_TRUE(after[2].StartsWith(wxString::FromUTF8("T1 zamrażarka – lewa: ")))
        << Utf8(after[2]);
    // Neither name holds a colon, so what follows the first one is the reading, which naming must
    // not change.
    EXPECT_EQ(after[2].AfterFirst(':'), before[2].AfterFirst(':'));
    EXPECT_EQ(after[3], before[3]);
    EXPECT_GT(view->HoverRect().width, widthBefore);

    // Must exist before the menu is answered: the figures come in a modal box, which would
    // otherwise wait for a user.
    ModalAnswers boxes;
    ChartMenu(ChartView::ID_FIGURES);
    ASSERT_EQ(boxes.Seen().size(), 1u);
    const std::string figures = Utf8(boxes.Seen()[0].message);
    EXPECT_NE(figures.find("\nT1 zamrażarka – lewa: najniższa "), std::string::npos) << figures;
    // T2 is 22.0 in each reply, so its lowest value is known exactly.
    EXPECT_NE(figures.find("\nT2: najniższa 22.0 °C"), std::string::npos) << figures;

    EXPECT_EQ(ToolTip(0), wxString::FromUTF8("zamrażarka – lewa (Ctrl+Shift+1)"));
    EXPECT_EQ(ToolTip(1), "czujnik 2 (Ctrl+Shift+2)");
    EXPECT_EQ(ToolTip(2), "komora 3 (Ctrl+Shift+3)");
    // Clearing the names must bring the numbered default back, not leave the old text behind.
    Model().SetNames({});
    EXPECT_EQ(ToolTip(0), "czujnik 1 (Ctrl+Shift+1)");
}

// The saved picture's legend: each shown sensor's stroke and name in its
// colour, one after another, so a longer name moves the next sensor on.
TEST_F(SensorNamesWindowTest, ThePicturesLegendNamesTheSensorsInTheirColours) {
    Show(300);
    // The call creates a file to reserve a unique name; it is removed so that a folder can take
    // that name.
    const wxString folder = wxFileName::CreateTempFileName("dazod8o-names");
    wxRemoveFile(folder);
    ASSERT_TRUE(wxMkdir(folder));
    int saved = 0;
    // Numbers the files in the order of saving: wykres1.png is the picture without names and
    // wykres2.png the one with them.
    SetFileChooser([&](const FileRequest&) {
        return Choice{true, folder + wxString::Format("/wykres%d.png", ++saved), 0};
    });
    const wxString name = wxString::FromUTF8("zamrażarka przy drzwiach");
    struct Legend {
        int sensor1Right = -1, sensor2Left = -1;
    };
    const auto legendOf = [&](int number) {
        wxImage picture;
        EXPECT_TRUE(picture.LoadFile(folder + wxString::Format("/wykres%d.png", number),
                                     wxBITMAP_TYPE_PNG));
        // The picture is taller than the panel by two equal bands, and the legend is in the lower
        // one. With a panel of 600 and a picture of 640 the band is 20 and rows 620 to 639 are
        // searched, which keeps out the curves drawn in the same colours.
        const int band = (picture.GetHeight() - Controls().chartPanel->GetClientSize().y) / 2;
        Legend legend;
        for (int y = picture.GetHeight() - band; y < picture.GetHeight(); ++y)
            for (int x = 0; x < picture.GetWidth(); ++x) {
                const wxColour pixel = PixelAt(picture, x, y);
                // Only pixels of exactly the sensor's colour count, so blended letter edges are
                // passed over and the right end may fall a little short of the text. That is why
                // sensor 1 is checked against bounds and sensor 2, which begins with its stroke,
                // against an exact position.
                if (pixel == SensorColour(0))
                    legend.sensor1Right = std::max(legend.sensor1Right, x);
                if (pixel == SensorColour(1) && (legend.sensor2Left < 0 || x < legend.sensor2Left))
                    legend.sensor2Left = x;
            }
        return legend;
    };
    ChartMenu(ChartView::ID_SAVE_PICTURE);
    Model().SetNames(Named({{0, Utf8(name)}}));
    ChartMenu(ChartView::ID_SAVE_PICTURE);
    ASSERT_EQ(saved, 2);
    const Legend plain = legendOf(1), named = legendOf(2);

    // Margin, stroke and gap before the name, a gap after it (as drawn).
    wxBitmap measure(1, 1);
    // Measured in the chart's own font, as the exact positions below depend on its text widths.
    wxMemoryDC dc(measure);
    dc.SetFont(ChartFont());
    const int oldWidth = dc.GetTextExtent(wxT("czujnik 1")).x;
    const int newWidth = dc.GetTextExtent(name).x;
    // Keeps the later checks meaningful: the named text must end clearly beyond the 20 pixels past
    // the old text that are asked for below.
    ASSERT_GT(newWidth, oldWidth + 40);
    // With an old text 60 pixels wide, for example, sensor 2 would start at 6 + 24 + 4 + 60 + 16 =
    // 110.
    EXPECT_EQ(plain.sensor2Left, 6 + 24 + 4 + oldWidth + 16);
    EXPECT_EQ(named.sensor2Left, 6 + 24 + 4 + newWidth + 16);
    // Sensor 1's colour runs on over the name's text, well past where the
    // old text ended.
    EXPECT_GT(named.sensor1Right, 6 + 24 + 4 + oldWidth + 20);
    EXPECT_LE(named.sensor1Right, 6 + 24 + 4 + newWidth);
    EXPECT_LE(plain.sensor1Right, 6 + 24 + 4 + oldWidth);
    wxFileName::Rmdir(folder, wxPATH_RMDIR_RECURSIVE);
}

// Ctrl+Shift+N pressed through the display opens the dialog once, with the
// focus in the table and on the chart.
TEST_F(SensorNamesWindowTest, OnePressOpensTheDialogOnceFromTheTableAndTheChart) {
    // The simulated key goes through the display to whichever window has the focus, so the frame
    // has to be active before any key is sent.
    WindowManager desktop;
    ASSERT_TRUE(desktop.Running());
    frame->Raise();
    ASSERT_TRUE(RunUntil([this] { return frame->IsActive(); }, 2000));
    wxUIActionSimulator keyboard;
    for (int page : {0, 1}) {
        SCOPED_TRACE(page == 0 ? "the table" : "the chart");
        Controls().notebook->SetSelection(static_cast<size_t>(page));
        RunFor(100);
        wxWindow* target = page == 0 ? static_cast<wxWindow*>(Controls().grid)
                                     : static_cast<wxWindow*>(Controls().chartPanel);
        target->SetFocus();
        // A grid hands the focus to a child window of its own, so a descendant of the target
        // counts as well.
        ASSERT_TRUE(RunUntil(
            [&] {
                wxWindow* focus = wxWindow::FindFocus();
                return focus && (focus == target || target->IsDescendant(focus));
            },
            1000));
        // Both hooks are made anew for each page, so the count starts at 0 and an unexpected box
        // is seen for the page that raised it.
        ModalAnswers boxes;
        NamesTyped names({}, false);
        keyboard.Char('N', wxMOD_CONTROL | wxMOD_SHIFT);
        // The result is not checked here: after a timeout the count below is 0 and fails with a
        // clearer message.
        RunUntil([&] { return names.dialogs > 0; }, 5000);
        RunFor(400); // long enough for a second dialog to show
        EXPECT_EQ(names.dialogs, 1);
        EXPECT_TRUE(boxes.Seen().empty());
    }
}

TEST_F(SensorNamesWindowTest, TheMenusOfTheChartAndTheTableOpenTheDialog) {
    {
        // In its own block, so that this hook is gone before the second one starts counting.
        NamesTyped names({}, false);
        ChartMenu(ID_SENSOR_NAMES);
        EXPECT_EQ(names.dialogs, 1);
    }
    Controls().notebook->SetSelection(0);
    RunFor(100);
    NamesTyped names({}, false);
    // The table's context menu is answered through the same function as the chart's.
    SetChartMenuAnswer([](wxMenu& menu) {
        EXPECT_NE(menu.FindItem(ID_SENSOR_NAMES), nullptr);
        return static_cast<int>(ID_SENSOR_NAMES);
    });
    wxGridEvent click(Controls().grid->GetId(), wxEVT_GRID_CELL_RIGHT_CLICK, Controls().grid, 0, 2,
                      10, 10);
    Controls().grid->GetEventHandler()->ProcessEvent(click);
    RunFor(50);
    EXPECT_EQ(names.dialogs, 1);
}

// Typed names go into group [Czujniki] of the configuration file, the rest of
// which stays byte for byte; a new window reads them back.
TEST_F(SensorNamesWindowTest, TypedNamesAreKeptAndEveryOtherLineStays) {
    // Written after the window started, so the window knows no names yet while the file already
    // has T2.
    WriteFileText(ProgramConfigPath(), kOtherSettings);
    {
        ModalAnswers boxes;
        NamesTyped names({{0, wxString::FromUTF8("  zamrażarka ")}, {1, ""}, {7, "hala"}});
        ChartMenu(ID_SENSOR_NAMES);
        EXPECT_EQ(names.dialogs, 1);
        EXPECT_EQ(names.refused, 0);
        EXPECT_TRUE(boxes.Seen().empty());
    }
    // The new lines stand where T2 stood, ahead of the comment in that group, and the blanks typed
    // round the first name are gone. T2 goes because its field was left empty.
    EXPECT_EQ(FileText(ProgramConfigPath()), "# ustawienia stacji\r\n"
                                             "[Alarmy]\r\n"
                                             "T1_max = 8.0\r\n"
                                             "\r\n"
                                             "[Czujniki]\r\n"
                                             "T1=zamrażarka\r\n"
                                             "T8=hala\r\n"
                                             "; ręcznie\r\n"
                                             "[MQTT]\r\n"
                                             "wlaczone=0\r\n");
    EXPECT_EQ(Model().Names(), Named({{0, "zamrażarka"}, {7, "hala"}}));
    EXPECT_EQ(ToolTip(7), "hala (Ctrl+Shift+8)");
    // The trail compares with the names the window had, not with the file, so the removed T2 is
    // not mentioned.
    EXPECT_EQ(TrailSinceStart(audit::kSetting, 1),
              (std::vector<std::string>{"nazwy czujników: T1: – → zamrażarka; T8: – → hala"}));

    // Destroy only marks a frame for deletion and idle processing deletes it, so the old window is
    // gone before the new one reads the file.
    frame->Destroy();
    wxTheApp->ProcessIdle();
    frame = ShowMainWindow();
    RunFor(20);
    EXPECT_EQ(Model().Names(), Named({{0, "zamrażarka"}, {7, "hala"}}));
    EXPECT_EQ(ToolTip(0), wxString::FromUTF8("zamrażarka (Ctrl+Shift+1)"));
}

// A refused name: its reason in one box, the dialog still open, nothing
// written. Anuluj: nothing written. A file that cannot be written: one box,
// the old names kept.
TEST_F(SensorNamesWindowTest, ARefusedNameCancelAndAFailedWriteChangeNothing) {
    // Here the file comes before a restart of the window, so that T2 is loaded and there is a name
    // to lose.
    WriteFileText(ProgramConfigPath(), kOtherSettings);
    frame->Destroy();
    wxTheApp->ProcessIdle();
    frame = ShowMainWindow();
    Controls().notebook->SetSelection(1);
    RunFor(100);
    view = frame->Chart();
    const SensorNames kept = Named({{1, "komora 2"}});
    ASSERT_EQ(Model().Names(), kept);

    // The first case also types a valid name for sensor 1: one refused field must hold back the
    // others too. Messages count sensors from 1, so index 4 is reported as 5.
    struct Case {
        const char* what;
        std::map<int, wxString> typed;
        bool ok;
        int refused;
        const char* box; // the start of the one box's message, or none
    } cases[] = {
        {"too long", {{0, "a"}, {4, wxString('x', 41)}}, true, 1, "Nazwa czujnika 5 jest za długa"},
        {"a control character", {{2, "a\tb"}}, true, 1, "Nazwa czujnika 3 ma znaki"},
        {"cancelled", {{0, "nowa"}, {1, ""}}, false, 0, nullptr},
        {"unchanged", {}, true, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ModalAnswers boxes;
        NamesTyped names(c.typed, c.ok);
        ChartMenu(ID_SENSOR_NAMES);
        EXPECT_EQ(names.dialogs, 1);
        EXPECT_EQ(names.refused, c.refused);
        if (c.box) {
            ASSERT_EQ(boxes.Seen().size(), 1u);
            EXPECT_TRUE(boxes.Seen()[0].message.StartsWith(wxString::FromUTF8(c.box)))
                << Utf8(boxes.Seen()[0].message);
        } else {
            EXPECT_TRUE(boxes.Seen().empty());
        }
        EXPECT_EQ(FileText(ProgramConfigPath()), kOtherSettings);
        EXPECT_EQ(Model().Names(), kept);
    }

    // The file's place taken by a folder: it cannot be replaced.
    fs::remove(ProgramConfigPath());
    // A folder with something in it can neither be overwritten by a file nor removed as an empty
    // one.
    fs::create_directories(ProgramConfigPath() / "zajete");
    ModalAnswers boxes;
    NamesTyped names({{0, "nowa"}});
    ChartMenu(ID_SENSOR_NAMES);
    ASSERT_EQ(boxes.Seen().size(), 1u);
    EXPECT_TRUE(boxes.Seen()[0].message.StartsWith(
        wxString::FromUTF8("Nie można zapisać nazw czujników w pliku:")));
    // The names in the window must follow the file: when the write fails, the accepted name is not
    // taken over.
    EXPECT_EQ(Model().Names(), kept);
    EXPECT_EQ(ToolTip(0), "czujnik 1 (Ctrl+Shift+1)");
}

// Saved from the window: the workbook heads its columns and names its curves
// by the names; the CSV keeps its header.
TEST_F(SensorNamesWindowTest, AWorkbookSavedFromTheWindowCarriesTheNames) {
    Show(20);
    Model().SetNames(Named({{0, "zamrażarka"}, {3, "komora 2"}}));
    const wxString folder = wxFileName::CreateTempFileName("dazod8o-names");
    wxRemoveFile(folder);
    ASSERT_TRUE(wxMkdir(folder));
    ScriptedChoosers choosers;
    for (const char* name : {"/pomiary.xlsx", "/pomiary.csv"}) {
        choosers.folderAnswer = {true, folder};
        choosers.fileAnswer = {true, folder + name};
        ClickTool(1003);
        // Writing goes on after the click returns, so each file is waited for before the next is
        // asked for or read.
        ASSERT_TRUE(RunUntil([this] { return !frame->Workbooks().BeingWritten(); }, 60000));
    }
    const std::vector<std::string> lines = ReadWorkbook(Utf8(folder + "/pomiary.xlsx"), 1);
    ASSERT_GE(lines.size(), 2u);
    // Sensors without a name keep the plain column heading, written without a space, unlike the
    // curve names below.
    EXPECT_EQ(lines[1], "row text:numer|text:czas|text:zamrażarka|text:czujnik2|text:czujnik3|"
                        "text:komora 2|text:czujnik5|text:czujnik6|text:czujnik7|text:czujnik8|"
                        "text:odebrano|text:strefa");
    std::vector<std::string> series;
    for (const std::string& line : LinesStarting(lines, "series "))
        series.push_back(line.substr(0, line.find('|')));
    // Sensor 3 has no curve, since all its readings are dashes. The others are there even though
    // the chart shows just two sensors.
    EXPECT_EQ(series,
              (std::vector<std::string>{"series zamrażarka", "series czujnik 2", "series komora 2",
                                        "series czujnik 5", "series czujnik 6", "series czujnik 7",
                                        "series czujnik 8"}));
    const std::string csv = FileText(Utf8(folder + "/pomiary.csv"));
    // Cut at the first CR to leave the header line, which must stay the same whatever the sensors
    // are called.
    EXPECT_EQ(csv.substr(0, csv.find('\r')),
              "numer,czas,czujnik1,czujnik2,czujnik3,czujnik4,czujnik5,czujnik6,czujnik7,"
              "czujnik8,odebrano,strefa");
    wxFileName::Rmdir(folder, wxPATH_RMDIR_RECURSIVE);
}
