/*
 * Checks the main window from its opening to its closing: layout, texts, fonts, toolbars,
 * pictures, timers and how it follows a resize. The MainWindowTest cases act on the fixture's
 * frame and reach its widgets through Controls(), while two plain TEST cases stand apart, one
 * opening its own window from an empty working folder and one looking up picture files without a
 * window. Where the look itself matters, a grab of the screen is scanned for dark pixels and
 * compared with measured text widths. Painting, timers and deferred destruction happen in the
 * event loop, so events are run between a change and the check that depends on it.
 */
#include "FrameFixture.h"
#include "ScreenGrab.h"
#include "views/GUIFrame.h"

#include "FrameFixture.h"
#include "toolkit/Folders.h"
#include "toolkit/Pictures.h"
#include "toolkit/Timery.h"

#include <map>
#include <set>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/display.h>
#include <wx/file.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/gauge.h>
#include <wx/grid.h>
#include <wx/msgdlg.h>
#include <wx/notebook.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/toolbar.h>

using namespace dazod8o;

namespace {

// The Polish literals are UTF-8 bytes. Converting them explicitly keeps comparisons independent of
// the locale, which a plain wxString built from const char* would use.
wxString U8(const char* text) {
    return wxString::FromUTF8(text);
}

// Collects the labels of the T windows that FindWindows returns for root. As a set it drops
// repeats, so a count of 1 proves that a label is present, not that one control alone carries it.
template <class T> std::set<wxString> Labels(wxWindow* root) {
    std::set<wxString> labels;
    for (T* window : FindWindows<T>(root))
        labels.insert(window->GetLabel());
    return labels;
}

// Compares the whole label, case included, and returns the first match. The result is null when
// nothing matches, so callers assert on it before use.
wxStaticText* StaticTextLabelled(wxWindow* root, const char* label) {
    for (wxStaticText* text : FindWindows<wxStaticText>(root))
        if (text->GetLabel() == U8(label))
            return text;
    return nullptr;
}

} // namespace

TEST_F(MainWindowTest, OpensCentredAtItsSizeWithTheTextPageSelected) {
    EXPECT_EQ(frame->GetTitle(), "Dazod8O");
    const wxSize size = frame->GetSize();
    // The opening size is only bounded from below, since the window may open larger than its
    // minimum; the minimum itself is checked exactly.
    EXPECT_GE(size.x, 800);
    EXPECT_GE(size.y, 620);
    EXPECT_EQ(frame->GetMinSize(), wxSize(800, 620));
    const wxRect screen = wxDisplay(0u).GetClientArea();
    // Centres within the display's client area, which leaves out task bars, so the area's own
    // origin has to be added. An 800x620 window on a 1920x1080 area at (0,0) belongs at (560,
    // 230).
    const wxPoint expected =
        screen.GetPosition() + wxPoint((screen.width - size.x) / 2, (screen.height - size.y) / 2);
    // Two pixels of tolerance absorb rounding when the window is placed.
    EXPECT_NEAR(frame->GetPosition().x, expected.x, 2);
    EXPECT_NEAR(frame->GetPosition().y, expected.y, 2);
    EXPECT_FALSE(frame->GetMenuBar());
    EXPECT_FALSE(frame->GetStatusBar());

    ASSERT_EQ(Controls().notebook->GetPageCount(), 3u);
    EXPECT_EQ(Controls().notebook->GetPageText(0), "Tryb Tekstowy");
    EXPECT_EQ(Controls().notebook->GetPageText(1), "Tryb Graficzny");
    EXPECT_EQ(Controls().notebook->GetPageText(2), "Tryb Rozszerzony");
    EXPECT_EQ(Controls().notebook->GetSelection(), 0);
    EXPECT_EQ(Controls().notebook->GetPage(0), Controls().textPage);

    EXPECT_EQ(Controls().gauge->GetRange(), 100);
    EXPECT_EQ(Controls().gauge->GetValue(), 0);
    EXPECT_FALSE(TheLink().Active());
    EXPECT_EQ(Session().Mode(), 0);
}

// Guards the shared Controls() registry that the other tests read. Each entry listed must be set,
// belong to this frame and differ from the rest, and a few parents are checked to show that the
// widgets sit on the right pages.
TEST_F(MainWindowTest, RegistryPointsAtTheFramesControls) {
    wxWindow* const registered[] = {
        Controls().portText,
        Controls().grid,
        Controls().textPage,
        Controls().chartPanel,
        Controls().gauge,
        Controls().notebook,
        Controls().recordingCheck,
        Controls().comText,
        Controls().speedText,
        Controls().cycleStartDateText,
        Controls().cycleStartTimeText,
        Controls().measurementNumberText,
        Controls().clockDateText,
        Controls().clockTimeText,
        Controls().clockWeekdayText,
        Controls().clockAcceptButton,
        Controls().autoPeriodCheck,
        Controls().periodHoursText,
        Controls().periodMinutesText,
        Controls().periodSecondsText,
        Controls().periodAcceptButton,
        Controls().deviceNumberText,
        Controls().versionText,
        Controls().statusText,
    };
    // Two entries pointing at the same widget would pass the null and parent checks; they show up
    // only as a set smaller than the array.
    std::set<wxWindow*> distinct;
    for (wxWindow* window : registered) {
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(wxGetTopLevelParent(window), frame.get());
        distinct.insert(window);
    }
    EXPECT_EQ(distinct.size(), std::size(registered));
    EXPECT_EQ(Controls().portText->GetParent(), Controls().textPage);
    EXPECT_EQ(Controls().grid->GetParent(), Controls().textPage);
    EXPECT_EQ(Controls().chartPanel->GetParent(), Controls().notebook->GetPage(1));
    // The COM field sits one level deeper than the others checked here: its parent is a container
    // on the third page, not the page itself.
    EXPECT_EQ(Controls().comText->GetParent()->GetParent(), Controls().notebook->GetPage(2));
}

TEST_F(MainWindowTest, GridIsTheReadOnlyTwentyByTenTable) {
    EXPECT_EQ(Controls().grid->GetNumberRows(), 20);
    EXPECT_EQ(Controls().grid->GetNumberCols(), 10);
    const char* const labels[10] = {"numer",    "czas",     "czujnik1", "czujnik2", "czujnik3",
                                    "czujnik4", "czujnik5", "czujnik6", "czujnik7", "czujnik8"};
    const int widths[10] = {60, 90, 70, 70, 70, 70, 70, 70, 70, 80};
    for (int col = 0; col < 10; ++col) {
        EXPECT_EQ(Controls().grid->GetColLabelValue(col), labels[col]);
        // The listed widths are lower bounds in pixels, so a larger font may widen a column but
        // nothing may make it narrower.
        EXPECT_GE(Controls().grid->GetColSize(col), widths[col])
            << "column " << col; // wider for the font
    }
    for (int row = 0; row < 20; ++row)
        EXPECT_EQ(Controls().grid->GetRowSize(row), 17);
    EXPECT_EQ(Controls().grid->GetRowLabelSize(), 50);
    EXPECT_EQ(Controls().grid->GetColLabelSize(), 30);
    EXPECT_FALSE(Controls().grid->IsEditable());
    // Each way of dragging is switched off separately in wxGrid, so columns, rows, column order
    // and cell edges all need their own check.
    EXPECT_FALSE(Controls().grid->CanDragColSize(0));
    EXPECT_FALSE(Controls().grid->CanDragRowSize(0));
    EXPECT_FALSE(Controls().grid->CanDragColMove());
    EXPECT_FALSE(Controls().grid->CanDragGridSize());
    EXPECT_TRUE(Controls().grid->GridLinesEnabled());
    EXPECT_EQ(Controls().grid->GetSelectionMode(), wxGrid::wxGridSelectCells);
    int horizontal = 0, vertical = 0;
    Controls().grid->GetDefaultCellAlignment(&horizontal, &vertical);
    EXPECT_EQ(horizontal, wxALIGN_LEFT);
    EXPECT_EQ(vertical, wxALIGN_TOP);
    for (int row = 0; row < 20; ++row)
        for (int col = 0; col < 10; ++col)
            ASSERT_TRUE(Controls().grid->GetCellValue(row, col).empty());

    // At the window's first size; it grows with a larger window.
    EXPECT_EQ(Controls().grid->GetSize().y, 400);
}

// Compares the visible texts with the expected Polish ones, then the starting state of the check
// boxes and text fields. A changed label has to be changed here too.
TEST_F(MainWindowTest, ShowsEveryTextOfTheLayout) {
    const std::set<wxString> statics = Labels<wxStaticText>(frame);
    for (const char* label : {
             "8-kanałowy termometr PC",
             "19200,n,8,1 bez kontroli przepływu",
             "automatyczne odświeżanie",
             "8-kanałowy termometr PC tryb pracy rozszerzony",
             "data i czas startu cyklu pomiarów",
             "numer kolejny pomiaru",
             "status",
             "COM",
             "szybkość",
             "numer urządzenia",
             "wersja",
             "ustawienie zegara RTC termometru",
             "synchronizacja zegara RTC czasem systemowym",
             "ustawienie czasu pomiędzy kolejnymi pomiarami",
             "0-23h:",
             "0-59m:",
             "0-59s:",
             "okres pomiaru",
         })
        EXPECT_EQ(statics.count(U8(label)), 1u) << label;

    // A multiset keeps repeats, which matters because two buttons share one label; a plain set
    // would not notice if one of them vanished. The search starts at the notebook, so buttons
    // elsewhere in the frame stay out of the exact comparison below.
    const std::multiset<wxString> buttons = [this] {
        std::multiset<wxString> labels; // the pages' (the alarm notice has its own)
        for (wxButton* button : FindWindows<wxButton>(Controls().notebook))
            labels.insert(button->GetLabel());
        return labels;
    }();
    EXPECT_EQ(buttons, (std::multiset<wxString>{U8("WŁĄCZ"), U8("ODŚWIEŻENIE ODCZYTU"),
                                                U8("Akceptacja nowego ustawienia"),
                                                U8("Akceptacja nowego ustawienia")}));
    EXPECT_EQ(Controls().recordingCheck->GetLabel(), U8("START pomiarów z zapisem na kartę SD"));
    EXPECT_EQ(Controls().autoPeriodCheck->GetLabel(),
              U8("pomiar automatyczny z ustawionym okresem"));
    EXPECT_FALSE(Controls().recordingCheck->GetValue());
    EXPECT_FALSE(Controls().autoPeriodCheck->GetValue());

    for (wxTextCtrl* field : FindWindows<wxTextCtrl>(frame))
        EXPECT_TRUE(field->GetValue().empty());
    for (wxTextCtrl* field :
         {Controls().periodHoursText, Controls().periodMinutesText, Controls().periodSecondsText})
        EXPECT_TRUE(field->IsEditable());
    for (wxTextCtrl* field : {Controls().portText, Controls().comText, Controls().speedText,
                              Controls().statusText, Controls().clockDateText})
        EXPECT_FALSE(field->IsEditable());
    EXPECT_TRUE(Controls().statusText->IsMultiLine());
}

// Tool ids form one run: 1000 to 1005 on the first bar and 1006 to 1013 for the sensors on the
// second. The test relies on FindWindows giving the bars in that order.
TEST_F(MainWindowTest, ToolsCarryTheirIdsPicturesAndTooltips) {
    const std::vector<wxToolBar*> bars = FindWindows<wxToolBar>(frame);
    ASSERT_EQ(bars.size(), 2u);
    const std::map<int, const char*> mainTools = {
        {1000, "automatyczne wyszukiwanie podłączonych termometrów"},
        {1001, "ręczne wyzwalanie pomiaru"},
        {1002, "odśwież"},
        {1003, "zapis pliku pomiarów na dysk"},
        {1004, "odczyt z dysku pliku pomiarów"},
        {1005, "informacje o programie"},
    };
    // GetToolsCount counts separators as well, so equality with the six expected tools also means
    // that the first bar has none.
    EXPECT_EQ(bars[0]->GetToolsCount(), mainTools.size());
    for (const auto& [id, help] : mainTools) {
        const wxToolBarToolBase* tool = bars[0]->FindById(id);
        ASSERT_TRUE(tool) << id;
        // The text, and the key where a tool has one.
        EXPECT_TRUE(tool->GetShortHelp().StartsWith(U8(help))) << id;
        EXPECT_TRUE(tool->GetNormalBitmap().IsOk()) << id;
        EXPECT_EQ(tool->GetKind(), wxITEM_NORMAL);
    }
    // Eight sensor tools, a separator after each of the first seven.
    EXPECT_EQ(bars[1]->GetToolsCount(), 15u);
    // Sensor n has the id 1005 + n, so sensor 1 is tool 1006 and sensor 8 is tool 1013. The same n
    // appears in the tooltip and its shortcut.
    for (int n = 1; n <= 8; ++n) {
        const wxToolBarToolBase* tool = bars[1]->FindById(1005 + n);
        ASSERT_TRUE(tool) << n;
        EXPECT_EQ(tool->GetShortHelp(), wxString::Format("czujnik %d (Ctrl+Shift+%d)", n, n));
        EXPECT_TRUE(tool->GetNormalBitmap().IsOk()) << n;
        EXPECT_EQ(tool->GetKind(), wxITEM_CHECK); // its pressed look shows the curve shown
    }
    EXPECT_TRUE(TakeLoggedErrors().empty());
}

// Checks a sample of labels from a table of looks, then the colours of single controls. Every
// label in the table must be bold; only size and slant vary by row.
TEST_F(MainWindowTest, ControlsCarryTheirFontsAndColours) {
    struct Look {
        const char* label;
        int size; // 0: the normal GUI size
        bool italic;
    };
    const Look looks[] = {
        {"8-kanałowy termometr PC", 20, false},
        {"8-kanałowy termometr PC tryb pracy rozszerzony", 20, false},
        {"19200,n,8,1 bez kontroli przepływu", 0, false},
        {"data i czas startu cyklu pomiarów", 10, false},
        {"ustawienie zegara RTC termometru", 14, false},
        {"ustawienie czasu pomiędzy kolejnymi pomiarami", 14, false},
        {"0-23h:", 10, true},
        {"okres pomiaru", 10, false},
    };
    for (const Look& look : looks) {
        wxStaticText* text = StaticTextLabelled(frame, look.label);
        ASSERT_TRUE(text) << look.label;
        const wxFont font = text->GetFont();
        // A size of 0 in the table is replaced by the toolkit's normal point size, which differs
        // between desktops and so can't be written as a number.
        EXPECT_EQ(font.GetPointSize(), look.size ? look.size : wxNORMAL_FONT->GetPointSize())
            << look.label;
        EXPECT_EQ(font.GetWeight(), wxFONTWEIGHT_BOLD) << look.label;
        EXPECT_EQ(font.GetStyle() == wxFONTSTYLE_ITALIC, look.italic) << look.label;
    }
    EXPECT_EQ(Controls().portText->GetForegroundColour(), wxColour(255, 0, 255));
    EXPECT_EQ(Controls().recordingCheck->GetForegroundColour(), wxColour(218, 81, 61));
    EXPECT_EQ(Controls().autoPeriodCheck->GetForegroundColour(), wxColour(0, 128, 64));
    EXPECT_EQ(Controls().clockAcceptButton->GetForegroundColour(), wxColour(128, 128, 255));
    EXPECT_EQ(Controls().chartPanel->GetBackgroundColour(), wxColour(0, 0, 0));
    EXPECT_EQ(Controls().periodHoursText->GetSize().x, 40);
}

TEST_F(MainWindowTest, CarriesTheProgramIconInTwoSizes) {
    const wxIconBundle& icons = frame->GetIcons();
    ASSERT_EQ(icons.GetIconCount(), 2u);
    // FALLBACK_NONE makes the bundle answer only with an icon of exactly this size. With a
    // fallback allowed, a missing size could be covered by the other icon and the check would
    // still pass.
    EXPECT_TRUE(icons.GetIcon(wxSize(32, 32), wxIconBundle::FALLBACK_NONE).IsOk());
    EXPECT_TRUE(icons.GetIcon(wxSize(16, 16), wxIconBundle::FALLBACK_NONE).IsOk());
}

// Texts measured in the fonts they show; text fields keep their size.
void ForgetMeasuredSizes(wxWindow* window) {
    // wxWidgets caches a control's best size, and a value cached before the final font was applied
    // would make later layout sums wrong. Text fields are skipped, but their children, if any, are
    // still visited.
    if (!dynamic_cast<wxTextCtrl*>(window))
        window->InvalidateBestSize();
    for (wxWindow* child : window->GetChildren())
        ForgetMeasuredSizes(child);
}

// Compares what each page's sizer asks for with the room the page really has, so a text or font
// that outgrows the window fails here with the page number.
TEST_F(MainWindowTest, EveryPageFitsTheWindowAtTheStart) {
    RunFor(100);
    // Measured again now that the toolkit has shown the controls in their fonts.
    ForgetMeasuredSizes(frame);
    for (size_t page = 0; page < Controls().notebook->GetPageCount(); ++page) {
        // The page is shown and events run before measuring, so that its client size is the one it
        // has on screen.
        Controls().notebook->SetSelection(page);
        RunFor(50);
        wxWindow* shown = Controls().notebook->GetPage(page);
        // CalcMin works out the least size afresh from the children without moving them.
        const wxSize need = shown->GetSizer()->CalcMin();
        EXPECT_LE(need.x, shown->GetClientSize().x) << "page " << page;
        EXPECT_LE(need.y, shown->GetClientSize().y) << "page " << page;
    }
}

// The ink of a cell's text, as the screen shows it: from its first to its
// last dark column. Empty when the cell shows nothing.
static std::pair<int, int> InkColumns(const wxImage& screen, const wxRect& cell) {
    // Both stay at -1 when no dark pixel is found. Callers test first against 0 before they use
    // the pair.
    int first = -1, last = -1;
    // The bounds are clipped to the image, because a scrolled cell can begin left of it or run
    // past its edge. Vertically the cell's outermost rows are left out: a cell 17 high at y 0 is
    // scanned from 1 to 15.
    for (int x = std::max(cell.x, 0); x <= cell.GetRight() && x < screen.GetWidth(); ++x)
        for (int y = cell.y + 1; y < cell.GetBottom() && y < screen.GetHeight(); ++y)
            if (screen.GetRed(x, y) + screen.GetGreen(x, y) + screen.GetBlue(x, y) < 3 * 100) {
                // A pixel counts as ink when its three channels sum to less than 300: a grey of 90
                // gives 270 and counts, a grey of 110 gives 330 and does not. Only the first such
                // column sets the left end.
                if (first < 0)
                    first = x;
                last = x;
                // One dark pixel settles the column, so the scan moves on to the next one.
                break;
            }
    return {first, last};
}

// Measures the drawn text instead of trusting column widths: a cut text has fewer ink columns than
// its measured width. The rows hold the longest positive and negative readings, and the weekday
// field is checked the same way.
TEST_F(MainWindowTest, TheWidestTextsOfEachColumnAndTheLongestWeekdayShowWhole) {
    ReceiveText("N:65535 Time:23:59:59 T1=+125.0C T2=+125.0C T3=+125.0C T4=+125.0C "
                "T5=+125.0C T6=+125.0C T7=+125.0C T8=+125.0C\r\n"
                "N:65535 Time:23:59:59 T1=-55.5C T2=-55.5C T3=-55.5C T4=-55.5C T5=-55.5C "
                "T6=-55.5C T7=-55.5C T8=-55.5C\r\n");
    ASSERT_EQ(Model().RowsInUse(), 2);
    const wxFont normal = Controls().grid->GetDefaultCellFont();
    // The second pass uses a font about a third larger, so a 10 point font becomes 13. It shows
    // that the columns are sized from the font and not from fixed numbers.
    for (const wxFont& font : {normal, normal.Scaled(1.3f)}) {
        Controls().grid->SetDefaultCellFont(font);
        SizeColumnsForDeviceTexts(Controls().grid);
        frame->FitPages();                     // as at the start, in this font
        // Row 10 is empty here, so the cursor's frame stays away from the two rows that are
        // scanned.
        Controls().grid->SetGridCursor(10, 0); // its frame is ink too
        Controls().grid->ForceRefresh();
        RunFor(100);
        const wxImage screen = ScreenOf(Controls().grid->GetGridWindow());
        for (int row = 0; row < 2; ++row)
            for (int col = 0; col < 10; ++col) {
                const wxRect cell = Controls().grid->CellToRect(row, col);
                // CellToRect gives a position in the whole table, while the grab shows only the
                // scrolled view. The position is converted so that the scan looks at the right
                // pixels.
                wxPoint at = Controls().grid->CalcScrolledPosition(cell.GetPosition());
                const wxRect shown(at, cell.GetSize());
                int width = 0, height = 0;
                Controls().grid->GetTextExtent(Controls().grid->GetCellValue(row, col), &width,
                                               &height, nullptr, nullptr, &font);
                const auto [first, last] = InkColumns(screen, shown);
                ASSERT_GE(first, 0) << "row " << row << " column " << col;
                // All of it drawn (a glyph's bearings are not ink), and clear
                // of the cell's right edge.
                EXPECT_GE(last - first + 1, width - 5)
                    << "cut: row " << row << " column " << col << " size " << font.GetPointSize();
                EXPECT_LT(last, shown.GetRight() - 1)
                    << "row " << row << " column " << col << " size " << font.GetPointSize();
            }
    }

    // ChangeValue sets the text without sending a text event, so no handler reacts to this made-up
    // value.
    Controls().clockWeekdayText->ChangeValue(wxString::FromUTF8("PONIEDZIAŁEK"));
    Controls().notebook->SetSelection(2);
    RunFor(150);
    const wxImage field = ScreenOf(Controls().clockWeekdayText);
    int width = 0, height = 0;
    Controls().clockWeekdayText->GetTextExtent(Controls().clockWeekdayText->GetValue(), &width,
                                               &height);
    // The area is shrunk by two pixels on each side, so that a dark border of the field is not
    // taken for ink.
    const auto [first, last] = InkColumns(
        field, wxRect(wxPoint(0, 0), Controls().clockWeekdayText->GetClientSize()).Deflate(2));
    ASSERT_GE(first, 0);
    EXPECT_GE(last - first + 1, width - 5) << "the weekday is cut";
}

// Page 2 comes up twice, once after page 1 and once after page 0, so that a size change that
// depends on the page shown before is caught as well.
TEST_F(MainWindowTest, TheWindowOpensAtTheSizeEveryPageNeeds) {
    RunFor(100);
    const wxSize opened = frame->GetSize();
    for (int page : {1, 2, 0, 2}) {
        Controls().notebook->SetSelection(page);
        RunFor(150);
        EXPECT_EQ(frame->GetSize(), opened) << "after showing page " << page;
    }
}

// All the extra width and height must reach the chart, pixel for pixel, so the other parts of the
// page have to keep their size.
TEST_F(MainWindowTest, ChartPanelFollowsTheFrameSize) {
    Controls().notebook->SetSelection(1);
    RunFor(50);
    const wxSize before = Controls().chartPanel->GetSize();
    frame->SetSize(frame->GetSize() + wxSize(300, 280));
    frame->Layout();
    // The new size arrives through events, so this waits for a first change, at most one second,
    // and leaves the verdict to the two checks below.
    RunUntil([&] { return Controls().chartPanel->GetSize() != before; }, 1000);
    EXPECT_EQ(Controls().chartPanel->GetSize().x - before.x, 300);
    EXPECT_EQ(Controls().chartPanel->GetSize().y - before.y, 280);
}

// Starts the program where no picture files lie in the working folder. The fourteen tools, six on
// the first bar and eight on the second, must still have drawn pictures, and no error may be
// logged.
TEST(MainWindowWithoutPictures, StartsWithAllFourteenPicturesAndNoBox) {
    const wxString home = wxGetCwd();
    const wxString empty = wxFileName::CreateTempFileName("dazod8o");
    // CreateTempFileName creates a file to reserve the name; it has to go before a folder can take
    // that name.
    wxRemoveFile(empty);
    ASSERT_TRUE(wxMkdir(empty));
    ASSERT_TRUE(wxSetWorkingDirectory(empty));
    // Empties the log of errors left by earlier tests, so that the check further down sees only
    // those of this start.
    TakeLoggedErrors();

    wxWeakRef<Dazod8OFrame> frame = ShowMainWindow();
    RunFor(20);
    const std::vector<wxToolBar*> bars = FindWindows<wxToolBar>(frame);
    ASSERT_EQ(bars.size(), 2u);
    std::vector<const wxToolBarToolBase*> tools;
    for (int id = 1000; id <= 1005; ++id)
        tools.push_back(bars[0]->FindById(id));
    for (int id = 1006; id <= 1013; ++id)
        tools.push_back(bars[1]->FindById(id));
    for (const wxToolBarToolBase* tool : tools) {
        ASSERT_TRUE(tool);
        // The program's own copy: drawn, not blank.
        EXPECT_TRUE(tool->GetNormalBitmap().IsOk()) << tool->GetId();
        EXPECT_EQ(tool->GetNormalBitmap().GetSize(), wxSize(24, 24)) << tool->GetId();
    }
    EXPECT_TRUE(TakeLoggedErrors().empty()); // and nothing said about it

    // Destroy only queues the frame, and the idle pass deletes it. The working folder is restored
    // before the temporary one is removed, since a folder in use as the working folder can't be
    // deleted on every platform.
    frame->Destroy();
    wxTheApp->ProcessIdle();
    wxSetWorkingDirectory(home);
    wxRmdir(empty);
}

// Files are spread over three folders so that each case settles one step of the order. info.bmp,
// for example, is in the second and third folders but not in the first, so the second must win.
TEST(PictureLookup, WorkingFolderThenBesideTheProgramThenTheDataFolder) {
    std::vector<wxString> folders;
    for (const char* name : {"working", "beside", "data"}) {
        wxString folder = wxFileName::CreateTempFileName(name);
        wxRemoveFile(folder);
        ASSERT_TRUE(wxMkdir(folder));
        folders.push_back(folder);
    }
    // Two bytes are enough for these files, so a lookup that needed a complete picture would fail
    // here. The temporary wxFile closes at the end of the statement, before anything looks for the
    // file.
    const auto put = [&](int folder, const char* file) {
        wxFile(folders[folder] + wxT("/") + file, wxFile::write).Write("BM", 2);
    };
    put(0, "polacz.bmp"); // the working folder holds only some
    put(1, "polacz.bmp");
    put(1, "info.bmp");
    put(2, "info.bmp");
    put(2, "zapisz.bmp");
    const struct {
        const char* file;
        int found; // index of the folder, -1 for none
    } cases[] = {
        {"polacz.bmp", 0},
        {"info.bmp", 1},
        {"zapisz.bmp", 2},
        {"termometr_8.bmp", -1},
    };
    for (const auto& c : cases) {
        // An index of -1 stands for a picture in none of the folders, for which the lookup must
        // return an empty path.
        const wxString expected = c.found < 0 ? wxString() : folders[c.found] + wxT("/") + c.file;
        EXPECT_EQ(FindPicture(c.file, folders), expected) << c.file;
    }
    // The order the program uses: the working folder's Ikony first.
    const std::vector<wxString> order = PictureFolders();
    ASSERT_EQ(order.size(), 3u);
    EXPECT_EQ(order[0], wxGetCwd() + wxT("/Ikony"));
    // Only the ending of the data folder is compared, which leaves its prefix open.
    EXPECT_TRUE(order[2].EndsWith(wxT("/share/dazod8o/Ikony"))) << order[2];
    for (const wxString& folder : folders)
        wxFileName::Rmdir(folder, wxPATH_RMDIR_RECURSIVE);
}

// Losing or regaining focus must not create the timers anew or disturb a running one, yet it must
// bring the step engine to rest. The timer pointers are kept at the start and compared again after
// three rounds.
TEST_F(MainWindowTest, ActivationCreatesTimersOnceAndIdlesTheStepEngineEveryTime) {
    wxTimer* const timers[4] = {frame->Timers().step, frame->Timers().timeout, frame->Timers().poll,
                                frame->Timers().refresh};
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(timers[i]);
        EXPECT_EQ(timers[i]->GetId(), 6000 + i);
        EXPECT_EQ(timers[i]->GetOwner(), frame.get());
        EXPECT_FALSE(timers[i]->IsRunning());
    }
    EXPECT_EQ(frame->Folders().start, wxGetCwd());

    // The poll timer is left running through all the rounds, to prove at the end that activation
    // does not stop it.
    Timery(frame->Timers()).StartPollTimer(50);
    // A sequence that waits for a reply that never comes.
    struct Waits : dazod8o::StepActions {
        // Check never succeeds and the other calls do nothing, so the engine stays busy on the
        // first step until something idles it. Without that, an idle engine would prove nothing
        // about activation.
        void Send(dazod8o::StepCode) override {}
        bool Check(dazod8o::StepCode, const char*) override { return false; }
        void Act(dazod8o::StepCode) override {}
        void Report() override {}
        void Finished() override {}
    } waits;
    const dazod8o::Script kWaiting = {dazod8o::StepCode::ExpectOnlineOk,
                                      dazod8o::StepCode::EndOfScript};
    ModalAnswers answers;
    for (int round = 0; round < 3; ++round) {
        Session().Engine().Run(kWaiting, waits);
        ASSERT_FALSE(Session().Engine().IsIdle());
        Activate(false);
        EXPECT_TRUE(Session().Engine().IsIdle());
        Activate(true);
        // The deactivation above has already idled the engine, so the sequence is started again to
        // give the message box something to stop.
        Session().Engine().Run(kWaiting, waits);
        ASSERT_FALSE(Session().Engine().IsIdle());
        // A message box deactivates and reactivates the frame around itself.
        wxMessageBox("?", "test");
        EXPECT_TRUE(Session().Engine().IsIdle());
    }
    // One box in each of the three rounds; any other count means that a box was missed or an
    // unexpected one appeared.
    EXPECT_EQ(answers.Seen().size(), 3u);
    const wxTimer* const after[4] = {frame->Timers().step, frame->Timers().timeout,
                                     frame->Timers().poll, frame->Timers().refresh};
    EXPECT_TRUE(std::equal(std::begin(timers), std::end(timers), std::begin(after)));
    EXPECT_TRUE(frame->Timers().poll->IsRunning());
    EXPECT_FALSE(frame->Timers().step->IsRunning());
}

// Follows the refresh timer through both states of the button. Each run is one-shot, so a steady
// refresh depends on the handler arming the next run, and switching off must break that chain.
TEST_F(MainWindowTest, RefreshTimerRedrawsOnlyWhileAutoRefreshIsOn) {
    wxButton* button = nullptr;
    for (wxButton* candidate : FindWindows<wxButton>(frame))
        if (candidate->GetLabel() == U8("WŁĄCZ"))
            button = candidate;
    ASSERT_TRUE(button);
    // Sends the button event straight to its handler, which needs no mouse or focus. The id and
    // the event object are filled in as for a real click.
    auto click = [&] {
        wxCommandEvent event(wxEVT_BUTTON, button->GetId());
        event.SetEventObject(button);
        button->GetEventHandler()->ProcessEvent(event);
    };

    Controls().notebook->SetSelection(1);
    RunFor(300); // the page's first paints
    int paints = 0;
    // Skip passes the event on to the panel's own paint handler; without it the count would
    // replace the drawing. The handler is named because Unbind must be given the same object that
    // was bound.
    const auto countPaint = [&](wxPaintEvent& event) {
        ++paints;
        event.Skip();
    };
    Controls().chartPanel->Bind(wxEVT_PAINT, countPaint);
    click();
    EXPECT_EQ(button->GetLabel(), U8("WYŁĄCZ"));
    EXPECT_TRUE(frame->Timers().refresh->IsRunning());
    // The longer label has room: nothing of it is cut off.
    button->InvalidateBestSize();
    EXPECT_GE(button->GetSize().x, button->GetBestSize().x);
    RunFor(100);
    // Let the pending run come early: it must have the chart painted (a
    // drawing outside a paint shows nothing on some desktops) and arm the
    // next one.
    paints = 0;
    frame->Timers().refresh->Start(10, wxTIMER_ONE_SHOT);
    EXPECT_TRUE(RunUntil([&] { return paints > 0; }, 1000));
    // A one-shot timer stops when it fires, so finding it running after the paint means that the
    // handler armed it again.
    EXPECT_TRUE(frame->Timers().refresh->IsRunning());

    click();
    EXPECT_EQ(button->GetLabel(), U8("WŁĄCZ"));
    EXPECT_FALSE(frame->Timers().refresh->IsRunning());
    // A run that comes after switching off neither draws nor re-arms.
    RunFor(300);
    paints = 0;
    // Fires one stray run by hand, as if it had been pending when the button was pressed. The 150
    // ms wait leaves ample time for the 10 ms run and for a paint it might cause.
    frame->Timers().refresh->Start(10, wxTIMER_ONE_SHOT);
    RunFor(150);
    EXPECT_FALSE(frame->Timers().refresh->IsRunning());
    EXPECT_EQ(paints, 0);
    // The handler refers to the local paint count, while the panel lives on after the test body.
    // It must be unbound before that variable goes out of scope.
    Controls().chartPanel->Unbind(wxEVT_PAINT, countPaint);
}

// Starts all four timers and the link first, so that closing has something to stop. The order
// matters below: the timers are inspected after Close but before the idle pass that deletes them
// with the frame.
TEST_F(MainWindowTest, ClosingStopsEveryTimerAndTheLink) {
    Timery timers(frame->Timers());
    timers.StartStepTimer(5000);
    timers.StartTimeoutTimer(5000);
    timers.StartPollTimer(50);
    timers.StartRefreshTimer();
    TheLink().SetPort(250); // no such port: the worker keeps trying
    TheLink().SetBaudIndex(4);
    ASSERT_TRUE(TheLink().Launch());

    // Copies the pointers while the frame exists, because it can't be asked for its timers once it
    // is gone. They are valid only until ProcessIdle below.
    wxTimer* const running[4] = {frame->Timers().step, frame->Timers().timeout,
                                 frame->Timers().poll, frame->Timers().refresh};
    EXPECT_TRUE(frame->Close(false)); // a vetoable request is honoured all the same
    for (wxTimer* timer : running)
        EXPECT_FALSE(timer->IsRunning());
    EXPECT_FALSE(TheLink().Active());

    wxTheApp->ProcessIdle();
    // The frame reference turns null by itself when the window is deleted, and the registry must
    // be cleared too, so that no later code reaches a dead widget.
    EXPECT_FALSE(frame); // its timers went with it
    EXPECT_EQ(Controls().portText, nullptr);
}

// A window made larger gives the table more rows on the screen and the chart
// more room; back at its first size, both are as they were.
TEST_F(MainWindowTest, TheTableAndTheChartGrowWithTheWindow) {
    // Sixty rows of 17 pixels make 1020, more than the table's 400 or 570 pixels, so the count of
    // visible rows is limited by the window and not by the data. The seconds wrap, so row 60 shows
    // 00.
    for (int n = 1; n <= 60; ++n)
        ReceiveText(wxString::Format("N:%04d Time:12:00:%02d T1=+21.5C T2=+22.0C T3=+22.5C "
                                     "T4=+23.0C T5=+23.5C T6=+24.0C T7=+24.5C T8=+25.0C\r\n",
                                     n, n % 60)
                        .ToStdString());
    RunFor(300);
    // Rows with text in their number cell, as the screen shows them.
    const auto rowsOnScreen = [] {
        const wxImage screen = ScreenOf(Controls().grid->GetGridWindow());
        int rows = 0;
        for (int row = 0; row < Controls().grid->GetNumberRows(); ++row) {
            wxRect cell = Controls().grid->CellToRect(row, 0);
            // As the table may be scrolled, the cell's position is converted from table to window
            // coordinates before its ink is sought in the grab.
            cell.SetPosition(Controls().grid->CalcScrolledPosition(cell.GetPosition()));
            rows += InkIn(screen, cell) > 0;
        }
        return rows;
    };
    const wxSize first = frame->GetClientSize();
    const int gridHeight = Controls().grid->GetSize().y;
    const int rowsAtFirst = rowsOnScreen();
    EXPECT_EQ(gridHeight, 400);
    // The chart's size is read while its page is shown, so that it has been laid out, and the
    // table's page is selected again afterwards.
    Controls().notebook->SetSelection(1);
    RunFor(100);
    const wxSize chartAtFirst = Controls().chartPanel->GetSize();
    Controls().notebook->SetSelection(0);

    // What the screen shows follows once the window is painted again, which
    // on a busy machine takes a while.
    frame->SetClientSize(first + wxSize(200, 170));
    RunFor(300);
    // The table must take all of the added height: 400 + 170 = 570 pixels.
    EXPECT_EQ(Controls().grid->GetSize().y, 400 + 170);
    // At 17 pixels a row, 170 more pixels make room for ten rows. One is allowed for a row only
    // partly in view, so 22 rows at first would call for at least 31.
    EXPECT_TRUE(RunUntil([&] { return rowsOnScreen() >= rowsAtFirst + 170 / 17 - 1; }, 5000))
        << rowsOnScreen() << " rows shown, " << rowsAtFirst << " at first";
    Controls().notebook->SetSelection(1);
    RunFor(100);
    EXPECT_EQ(Controls().chartPanel->GetSize(), chartAtFirst + wxSize(200, 170));
    Controls().notebook->SetSelection(0);

    // Shrinking back must undo the growth exactly. A size kept as a new minimum by either page
    // would show up in the checks that follow, the last of which comes after a page change.
    frame->SetClientSize(first);
    RunFor(300);
    EXPECT_EQ(Controls().grid->GetSize().y, 400);
    EXPECT_TRUE(RunUntil([&] { return rowsOnScreen() == rowsAtFirst; }, 5000))
        << rowsOnScreen() << " rows shown, " << rowsAtFirst << " at first";
    Controls().notebook->SetSelection(1);
    RunFor(100);
    EXPECT_EQ(Controls().chartPanel->GetSize(), chartAtFirst);
    EXPECT_EQ(frame->GetClientSize(), first) << "a page change grew the window back";
}
