// The chart as the user handles it, checked where they look: the panel's
// pixels on the screen, the menu they were offered, the boxes and files.
#include "FrameFixture.h"
#include "ScreenGrab.h"

#include "FrameFixture.h"
#include "toolkit/Choosers.h"
#include "views/ChartView.h"
#include "views/WindowCommands.h"
#include "views/Wykresy.h"

#include <cmath>
#include <wx/dcmemory.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/menu.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/uiaction.h>

using namespace dazod8o;

namespace {

// Gives one reply line whose clock is 08:00:00 plus `number` seconds, so 75 reads 08:01:15. T1
// alone takes the caller's value; T3 is always dashes, which leaves one sensor without a single
// reading.
std::string Reply(int number, double t1) {
    char text[200];
    std::snprintf(text, sizeof text,
                  "N:%04d Time:%02d:%02d:%02d T1=%+.1fC T2=+22.0C T3=-----C T4=+23.0C "
                  "T5=+23.5C T6=+24.0C T7=+24.5C T8=+25.0C\r\n",
                  number, 8 + number / 3600, number / 60 % 60, number % 60, t1);
    return text;
}

// T1 swings between 15.0 and 25.0: it peaks near n = 63 and is lowest near n = 188, so 300 rows
// from 0 contain both extremes. Numbers go on from `from`, so a second call has to pass the next
// free one to keep the clock running forward.
void Receive(int from, int count) {
    std::string text;
    for (int n = from; n < from + count; ++n)
        text += Reply(n, 20 + 5 * std::sin(n / 40.0));
    ReceiveText(text);
}

// The chart as drawing the table anew would show it, at the panel's size.
wxImage Expected(const MeasurementModel& model, const ChartShown& shown) {
    const wxSize size = Controls().chartPanel->GetClientSize();
    wxBitmap bitmap(size);
    {
        wxMemoryDC dc(bitmap);
        dc.SetBackground(*wxBLACK_BRUSH);
        dc.Clear();
        Wykresy(model).DrawChart(dc, shown);
    }
    return bitmap.ConvertToImage();
}

// The same pixels, but for the panel's outermost ones, where the desktop's
// theme may round the corners.
bool SameImage(const wxImage& a, const wxImage& b) {
    // Checked first, as the loops take their bounds from `a` and would otherwise read outside a
    // smaller `b`.
    if (a.GetSize() != b.GetSize())
        return false;
    // Leaves out three pixels on every side. A difference in that margin goes unnoticed, and
    // images of six pixels or less in either direction compare as equal.
    for (int y = 3; y < a.GetHeight() - 3; ++y)
        for (int x = 3; x < a.GetWidth() - 3; ++x)
            if (a.GetRed(x, y) != b.GetRed(x, y) || a.GetGreen(x, y) != b.GetGreen(x, y) ||
                a.GetBlue(x, y) != b.GetBlue(x, y))
                return false;
    return true;
}

// Counts exact matches only, so blended edge pixels of a line or letter do not count. wxRect's
// bottom and right are the last pixels inside it, hence the `<=`.
int PixelsOf(const wxImage& image, const wxRect& rect, const wxColour& colour) {
    int count = 0;
    for (int y = rect.GetTop(); y <= rect.GetBottom(); ++y)
        for (int x = rect.GetLeft(); x <= rect.GetRight(); ++x)
            count += PixelAt(image, x, y) == colour;
    return count;
}

// What the user was offered in the chart's menu.
struct MenuItemSeen {
    int id;
    wxString label;
    // `checked` is false as well for an item that cannot be checked.
    bool checked, enabled;
};

class ChartViewTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        Controls().notebook->SetSelection(1);
        Model().SetSensorMask(0x3);
        RunFor(100);
        view = frame->Chart();
        ASSERT_NE(view, nullptr);
    }
    void TearDown() override {
        AnswerUnexpectedChartMenus();
        SetFileChooser({});
        MainWindowTest::TearDown();
    }
    void Show(int from, int count) {
        Receive(from, count);
        Controls().chartPanel->Refresh(true);
        RunFor(150);
    }
    void Mouse(wxEventType type, int x, int y, bool shift = false, int wheel = 0) {
        wxMouseEvent event(type);
        event.SetPosition({x, y});
        event.SetEventObject(Controls().chartPanel);
        event.SetShiftDown(shift);
        event.m_wheelRotation = wheel;
        event.m_wheelDelta = 120;
        event.m_wheelAxis = wxMOUSE_WHEEL_VERTICAL;
        if (type == wxEVT_LEFT_DOWN || type == wxEVT_LEFT_DCLICK)
            event.SetLeftDown(true);
        Controls().chartPanel->GetEventHandler()->ProcessEvent(event);
    }
    void Drag(wxEventType down, wxEventType up, int x0, int x1, bool shift = false) {
        Mouse(down, x0, 200, shift);
        for (int i = 1; i <= 4; ++i)
            Mouse(wxEVT_MOTION, x0 + (x1 - x0) * i / 4, 200, shift);
        Mouse(up, x1, 200, shift);
        RunFor(150);
    }
    wxImage Screen() {
        RunFor(100);
        return ScreenOf(Controls().chartPanel);
    }
    // The screen once the mouse has left the panel, so no box covers the chart.
    wxImage ScreenWithoutBox() {
        wxMouseEvent leave(wxEVT_LEAVE_WINDOW);
        Controls().chartPanel->GetEventHandler()->ProcessEvent(leave);
        return Screen();
    }
    // Right click at (x, y); the menu is answered with `answer`.
    std::vector<MenuItemSeen> RightClick(int x, int y, int answer) {
        std::vector<MenuItemSeen> seen;
        SetChartMenuAnswer([&](wxMenu& menu) {
            for (wxMenuItem* item : menu.GetMenuItems())
                if (!item->IsSeparator())
                    seen.push_back({item->GetId(), item->GetItemLabelText(),
                                    item->IsCheckable() && item->IsChecked(), item->IsEnabled()});
            return answer;
        });
        Mouse(wxEVT_RIGHT_DOWN, x, y);
        Mouse(wxEVT_RIGHT_UP, x, y);
        RunFor(150);
        return seen;
    }

    ChartView* view = nullptr;
};

} // namespace

TEST_F(ChartViewTest, UntouchedItShowsThePictureTheTableAlwaysGave) {
    Show(0, 300);
    EXPECT_TRUE(view->Zoom().Whole());
    EXPECT_TRUE(SameImage(Screen(), Expected(Model(), {})));
    Model().SetSensorMask(0xFF);
    Controls().chartPanel->Refresh(true);
    EXPECT_TRUE(SameImage(Screen(), Expected(Model(), {})));
}

TEST_F(ChartViewTest, TheRowUnderTheMouseShowsWithoutDrawingTheCurvesAgain) {
    Show(0, 300);
    const wxBitmap picture = view->Picture();
    const ChartPlan plan = *view->Plan();
    const wxColour white(255, 255, 255), sensor1(0, 148, 255), sensor2(59, 215, 0);
    for (int row : {0, 25, 150, 299}) {
        const int x = RowX(plan, row);
        Mouse(wxEVT_MOTION, x, 120);
        const wxImage screen = Screen();
        EXPECT_EQ(view->HoverRow(), row);
        // The line runs over the plot; the box holds each shown sensor's
        // value in its colour.
        EXPECT_GE(PixelsOf(screen, wxRect(x, plan.yAxisEnd.y, 1, 100), white), 90) << row;
        const wxRect box = view->HoverRect();
        ASSERT_FALSE(box.IsEmpty());
        EXPECT_GT(PixelsOf(screen, box, sensor1), 10) << row;
        EXPECT_GT(PixelsOf(screen, box, sensor2), 10) << row;
        EXPECT_TRUE(view->Picture().IsSameAs(picture)) << "the curves were drawn again";
    }
    wxMouseEvent leave(wxEVT_LEAVE_WINDOW);
    Controls().chartPanel->GetEventHandler()->ProcessEvent(leave);
    EXPECT_EQ(view->HoverRow(), -1);
    EXPECT_TRUE(SameImage(Screen(), Expected(Model(), {})));

    // Off the plot or past the newest row: no box.
    Mouse(wxEVT_MOTION, plan.chartOrigin.x - 10, 120);
    EXPECT_EQ(view->HoverRow(), -1);
    Mouse(wxEVT_MOTION, 150, plan.chartOrigin.y + 10);
    EXPECT_EQ(view->HoverRow(), -1);
}

TEST_F(ChartViewTest, WheelDragPanAndDoubleClickShowOtherRowsOnTheScreen) {
    Show(0, 1000);
    const ChartPlan whole = *view->Plan();
    const int middle = RowX(whole, 500);

    Mouse(wxEVT_MOUSEWHEEL, middle, 200, false, 120);
    RunFor(100);
    ChartShown shown = view->Shown();
    EXPECT_EQ(shown.end - shown.first, 800);
    EXPECT_NEAR((shown.first + shown.end) / 2.0, 500, 10);
    EXPECT_TRUE(SameImage(ScreenWithoutBox(), Expected(Model(), shown)));
    EXPECT_EQ(view->Plan()->firstRow, shown.first);

    // Left drag: the rows between press and release.
    const ChartPlan zoomed = *view->Plan();
    Drag(wxEVT_LEFT_DOWN, wxEVT_LEFT_UP, RowX(zoomed, shown.first + 100),
         RowX(zoomed, shown.first + 300));
    const ChartShown dragged = view->Shown();
    EXPECT_NEAR(dragged.first, shown.first + 100, 2);
    EXPECT_NEAR(dragged.end, shown.first + 301, 2);
    EXPECT_TRUE(SameImage(ScreenWithoutBox(), Expected(Model(), dragged)));

    // Right drag and shift drag move the rows, never past the first one.
    Drag(wxEVT_RIGHT_DOWN, wxEVT_RIGHT_UP, 300, 400);
    const ChartShown panned = view->Shown();
    EXPECT_LT(panned.first, dragged.first);
    EXPECT_EQ(panned.end - panned.first, dragged.end - dragged.first);
    // Two drags over the whole plot move back twice the rows shown, which is
    // more than lie before them whatever the window's size.
    for (int i = 0; i < 2; ++i) {
        const ChartPlan now = *view->Plan();
        Drag(wxEVT_LEFT_DOWN, wxEVT_LEFT_UP, now.chartOrigin.x + 1, now.xAxisEnd.x - 1, true);
    }
    EXPECT_EQ(view->Shown().first, 0);
    EXPECT_EQ(view->Shown().end - view->Shown().first, dragged.end - dragged.first);
    EXPECT_TRUE(SameImage(ScreenWithoutBox(), Expected(Model(), view->Shown())));

    Mouse(wxEVT_LEFT_DCLICK, 300, 200);
    EXPECT_TRUE(view->Zoom().Whole());
    EXPECT_TRUE(SameImage(ScreenWithoutBox(), Expected(Model(), {})));
}

// The same steps from the keyboard, pressed through the display with the
// focus on the chart: each press one step, one picture, one menu.
TEST_F(ChartViewTest, TheKeysZoomPanAndOpenTheMenuOnce) {
    WindowManager desktop;
    ASSERT_TRUE(desktop.Running());
    Show(0, 1000);
    frame->Raise();
    ASSERT_TRUE(RunUntil([this] { return frame->IsActive(); }, 2000));
    Controls().chartPanel->SetFocus();
    ASSERT_TRUE(RunUntil([] { return wxWindow::FindFocus() == Controls().chartPanel; }, 1000));
    wxUIActionSimulator keyboard;
    int menus = 0;
    // Each press waits until the window has nothing left to do for it.
    const auto press = [&](int key, int modifiers = wxMOD_NONE) {
        keyboard.Char(key, modifiers);
        RunFor(300);
        wxTheApp->ProcessPendingEvents();
        return view->Shown();
    };
    // The whole table shows as an open end.
    const auto span = [](const ChartShown& shown) {
        return (shown.end < 0 ? 1000 : shown.end) - shown.first;
    };

    ChartShown shown = press('+');
    EXPECT_EQ(span(shown), 800);
    EXPECT_NEAR((shown.first + shown.end) / 2.0, 500, 2);
    EXPECT_TRUE(SameImage(ScreenWithoutBox(), Expected(Model(), shown)));
    const ChartShown right = press(WXK_RIGHT);
    EXPECT_EQ(right.first, shown.first + 80) << "a tenth of the rows shown";
    EXPECT_EQ(span(right), 800);
    const ChartShown left = press(WXK_LEFT);
    EXPECT_EQ(left.first, shown.first);
    EXPECT_EQ(span(press('-')), 1000);
    press('+');
    press(WXK_HOME);
    EXPECT_TRUE(view->Zoom().Whole());
    EXPECT_TRUE(SameImage(ScreenWithoutBox(), Expected(Model(), {})));

    // Tab goes on from the chart to the sensors' tools; Space toggles the
    // one with the focus, the arrows move it. Each press: one tool event.
    std::vector<int> toggled;
    frame->Bind(wxEVT_TOOL, [&](wxCommandEvent& event) {
        toggled.push_back(event.GetId() - ID_TOOL_SENSOR1 + 1);
        event.Skip();
    });
    const std::uint32_t before = Model().SensorMask();
    press(WXK_TAB);
    press(' ');
    EXPECT_EQ(toggled, std::vector<int>({1}));
    EXPECT_EQ(Model().SensorMask(), before ^ 0x1u);
    EXPECT_TRUE(view->Plan()->curves[0].empty()) << "curve 1 hidden";
    press(WXK_RIGHT);
    press(' ');
    press(' ');
    EXPECT_EQ(toggled, std::vector<int>({1, 2, 2}));
    EXPECT_EQ(Model().SensorMask(), before ^ 0x1u);
    press(WXK_LEFT);
    press(' ');
    EXPECT_EQ(Model().SensorMask(), before);
    Controls().chartPanel->SetFocus();
    ASSERT_TRUE(RunUntil([] { return wxWindow::FindFocus() == Controls().chartPanel; }, 1000));

    // Shift+F10 and the Menu key each open the menu holding `item` once.
    const auto eachKeyOpensOneMenu = [&](int item) {
        menus = 0;
        SetChartMenuAnswer([&, item](wxMenu& menu) {
            ++menus;
            EXPECT_NE(menu.FindItem(item), nullptr);
            return wxID_NONE;
        });
        press(WXK_F10, wxMOD_SHIFT);
        EXPECT_EQ(menus, 1);
        press(WXK_MENU);
        EXPECT_EQ(menus, 2);
    };
    eachKeyOpensOneMenu(ChartView::ID_FIGURES);

    // The table's menu, the same way.
    Controls().notebook->SetSelection(0);
    RunFor(100);
    Controls().grid->SetFocus();
    ASSERT_TRUE(RunUntil([] { return wxWindow::FindFocus() == Controls().grid; }, 1000));
    eachKeyOpensOneMenu(ID_PUBLISHING);
}

TEST_F(ChartViewTest, ARangeAtTheNewestRowMovesOnWithNewRows) {
    Show(0, 400);
    const ChartPlan whole = *view->Plan();
    Drag(wxEVT_LEFT_DOWN, wxEVT_LEFT_UP, RowX(whole, 300), whole.xAxisEnd.x);
    ChartShown shown = view->Shown();
    ASSERT_EQ(shown.end, 400);
    const int span = shown.end - shown.first;

    Show(400, 50); // what the refresh timer does: ask for a repaint
    shown = view->Shown();
    EXPECT_EQ(shown.end, 450);
    EXPECT_EQ(shown.end - shown.first, span);
    EXPECT_TRUE(SameImage(Screen(), Expected(Model(), shown)));

    // Cleared, the chart starts again from the whole table.
    ModalAnswers answers;
    answers.Queue(wxID_YES);
    Controls().notebook->SetSelection(0);
    ClickTool(1002);
    EXPECT_TRUE(view->Zoom().Whole());
}

TEST_F(ChartViewTest, TheMenuTurnsTheAxisToTimes) {
    Show(0, 300);
    const std::vector<MenuItemSeen> first = RightClick(300, 200, ChartView::ID_TIME_AXIS);
    ASSERT_EQ(first.size(), 10u);
    EXPECT_EQ(first[0].label, wxString::FromUTF8("Oś czasu"));
    EXPECT_FALSE(first[0].checked);
    EXPECT_EQ(first[1].label, wxString::FromUTF8("Zapisz wykres jako PNG…"));
    EXPECT_TRUE(first[1].enabled);
    EXPECT_EQ(first[2].label, "Statystyka");
    EXPECT_EQ(first[3].label, wxString::FromUTF8("Cała tabela"));
    EXPECT_FALSE(first[3].enabled); // nothing zoomed yet
    EXPECT_EQ(first[4].label, wxString::FromUTF8("Alarmy…"));
    EXPECT_EQ(first[5].label, wxString::FromUTF8("Dziennik alarmów…"));
    EXPECT_EQ(first[6].label, wxString::FromUTF8("Dziennik zdarzeń…"));
    EXPECT_EQ(first[7].label, wxString::FromUTF8("Publikowanie MQTT…"));
    EXPECT_EQ(first[8].label, wxString::FromUTF8("Nazwy czujników…"));
    EXPECT_EQ(first[9].label, wxString::FromUTF8("Raport PDF…"));
    EXPECT_EQ(first[9].id, ID_REPORT);

    EXPECT_TRUE(view->TimeAxis());
    EXPECT_EQ(view->Plan()->rowAxisTitle, "czas");
    const int labelRow = view->Plan()->xStep; // the first label's row
    EXPECT_EQ(view->Plan()->rowLabels[0].text, wxString::Format("08:00:%02d", labelRow));
    EXPECT_TRUE(SameImage(Screen(), Expected(Model(), view->Shown())));

    EXPECT_TRUE(RightClick(300, 200, wxID_NONE)[0].checked);
    RightClick(300, 200, ChartView::ID_TIME_AXIS);
    EXPECT_FALSE(view->TimeAxis());
    EXPECT_TRUE(SameImage(Screen(), Expected(Model(), {})));
}

TEST_F(ChartViewTest, ThePictureIsSavedAsDrawnAndTheFiguresShownInABox) {
    Show(0, 300);
    const wxString folder = wxFileName::CreateTempFileName("dazod8o-png");
    wxRemoveFile(folder);
    ASSERT_TRUE(wxMkdir(folder));
    std::vector<FileRequest> asked;
    Choice answer{true, folder + "/wykres", 0};
    SetFileChooser([&](const FileRequest& request) {
        asked.push_back(request);
        return answer;
    });
    RightClick(300, 200, ChartView::ID_SAVE_PICTURE);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].wildcard, "PNG (*.png)|*.png");
    wxImage saved;
    ASSERT_TRUE(saved.LoadFile(folder + "/wykres.png", wxBITMAP_TYPE_PNG));
    // The panel's picture, with a title band above and a legend band below.
    const wxImage chart = Expected(Model(), {});
    EXPECT_EQ(chart.GetSize(), Controls().chartPanel->GetClientSize());
    ASSERT_EQ(saved.GetWidth(), chart.GetWidth());
    const int band = (saved.GetHeight() - chart.GetHeight()) / 2;
    ASSERT_GT(band, 10);
    EXPECT_TRUE(
        SameImage(saved.GetSubImage({0, band, chart.GetWidth(), chart.GetHeight()}), chart));
    const auto pixelsOf = [&](const wxRect& area, const wxColour& colour) {
        int count = 0;
        for (int y = area.y; y < area.GetBottom(); ++y)
            for (int x = area.x; x < area.GetRight(); ++x)
                count += PixelAt(saved, x, y) == colour;
        return count;
    };
    EXPECT_GT(pixelsOf({0, 0, saved.GetWidth(), band}, *wxWHITE), 50) << "no title";
    const wxRect legend(0, band + chart.GetHeight(), saved.GetWidth(), band);
    for (int n = 0; n < 8; ++n) {
        if (Model().SensorMask() & (1u << n))
            EXPECT_GT(pixelsOf(legend, SensorColour(n)), 40) << "sensor " << n + 1;
        else
            EXPECT_EQ(pixelsOf(legend, SensorColour(n)), 0) << "sensor " << n + 1;
    }

    // Cancelled: nothing written.
    answer = {false, folder + "/nie.png", 0};
    RightClick(300, 200, ChartView::ID_SAVE_PICTURE);
    EXPECT_FALSE(wxFileExists(folder + "/nie.png"));
    wxFileName::Rmdir(folder, wxPATH_RMDIR_RECURSIVE);

    // Sensor 3 reads dashes in every row.
    Model().SetSensorMask(0x5);
    ModalAnswers answers;
    RightClick(300, 200, ChartView::ID_FIGURES);
    ASSERT_EQ(answers.Seen().size(), 1u);
    EXPECT_EQ(answers.Seen()[0].caption, "Statystyka");
    const wxString message = answers.Seen()[0].message;
    // The rows as the table numbers them.
    EXPECT_EQ(Controls().grid->GetRowLabelValue(0), "1");
    EXPECT_EQ(Controls().grid->GetRowLabelValue(299), "300");
    EXPECT_TRUE(message.StartsWith(wxString::FromUTF8("Pomiary nr 1 – 300 (300)\n"))) << message;
    EXPECT_TRUE(message.Contains(wxString::FromUTF8("T1: najniższa 15.0 °C, najwyższa 25.0 °C")))
        << message;
    EXPECT_TRUE(message.Contains(wxString::FromUTF8("odczytów 300\nT3: brak odczytów"))) << message;
}
