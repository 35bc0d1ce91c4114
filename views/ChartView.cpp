/*
 * Draws the measurements as a chart on a panel it does not own and handles that panel's mouse,
 * wheel, keys and context menu. It sits on the panel as a pushed event handler, and Detach takes
 * it off and deletes it. The handlers change the zoom or the axis and ask for a refresh; the next
 * Paint calls UpdatePicture, which plans and draws anew only if the PictureKey differs, then puts
 * the selection and the hover box on top. Code that needs the plan outside painting, such as the
 * menu, the figures and the PNG, calls UpdatePicture first.
 */
#include "views/ChartView.h"

#include "base/FileReplace.h"
#include "chart/ChartReading.h"
#include "chart/ChartState.h"
#include "toolkit/Boxes.h"
#include "toolkit/Choosers.h"
#include "toolkit/Folders.h"
#include "views/MeasurementTable.h" // CellText
#include "views/WindowCommands.h"
#include "views/Wykresy.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <wx/dcmemory.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/menu.h>
#include <wx/mstream.h>
#include <wx/panel.h>

namespace dazod8o {

namespace {

// While set, it answers every menu shown through ShowProgramMenu and no popup opens. An empty
// function brings the real popup back.
std::function<int(wxMenu&)> menuAnswer;

// A press and release closer than this is a click, not a drag.
constexpr int kDragPixels = 4;
// Between the hover box's edge and its text.
constexpr int kBoxPad = 5;

wxString U8(const char* text) {
    return wxString::FromUTF8(text);
}

// A line of the hover box: "T1: 21.5 °C", or "T1 zamrażarka: 21.5 °C".
wxString HoverText(const HoverLine& line) {
    // The name goes in before the first colon: the text is cut into "T1" and ": 21.5 °C". A line
    // without a name is returned whole, whatever colons it has.
    const std::size_t colon = line.text.find(':');
    if (line.name.empty() || colon == std::string::npos)
        return CellText(line.text);
    return CellText(line.text.substr(0, colon)) + wxT(" ") + wxString::FromUTF8(line.name) +
           CellText(line.text.substr(colon));
}

} // namespace

void SetChartMenuAnswer(std::function<int(wxMenu&)> answer) {
    menuAnswer = std::move(answer);
}

bool IsMenuKey(const wxKeyEvent& event) {
    const int key = event.GetKeyCode();
    // The menu key counts with any modifiers, but F10 only with Shift alone: Ctrl+Shift+F10 is not
    // a menu key.
    return key == WXK_MENU || key == WXK_WINDOWS_MENU ||
           (key == WXK_F10 && event.GetModifiers() == wxMOD_SHIFT);
}

int ShowProgramMenu(wxWindow* window, wxMenu& menu, const wxPoint& at) {
    return menuAnswer ? menuAnswer(menu) : window->GetPopupMenuSelectionFromUser(menu, at);
}

// Everything the cached picture depends on must be compared here. A field added to the key but
// left out of this test would leave an old picture on the panel.
bool ChartView::PictureKey::operator==(const PictureKey& other) const {
    return size == other.size && version == other.version && rows == other.rows &&
           mask == other.mask && first == other.first && end == other.end &&
           timeAxis == other.timeAxis;
}

ChartView::ChartView(wxWindow* panel, MeasurementModel& model, DialogFolders& folders)
    : panel_(panel), model_(model), folders_(folders) {
    model_.AddListener(*this);
    Bind(wxEVT_MOTION, &ChartView::OnMotion, this);
    Bind(wxEVT_LEAVE_WINDOW, &ChartView::OnLeave, this);
    Bind(wxEVT_MOUSEWHEEL, &ChartView::OnWheel, this);
    Bind(wxEVT_LEFT_DOWN, &ChartView::OnLeftDown, this);
    Bind(wxEVT_LEFT_UP, &ChartView::OnLeftUp, this);
    Bind(wxEVT_LEFT_DCLICK, &ChartView::OnLeftDoubleClick, this);
    Bind(wxEVT_RIGHT_DOWN, &ChartView::OnRightDown, this);
    Bind(wxEVT_RIGHT_UP, &ChartView::OnRightUp, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &ChartView::OnCaptureLost, this);
    Bind(wxEVT_KEY_DOWN, &ChartView::OnKeyDown, this);
    // The panel's own font, kept: a window without one asks the toolkit's
    // style for it at every redraw.
    panel->SetFont(panel->GetFont());
    // Pushed on top, so the panel's events come here first; event.Skip() in a handler passes them
    // on to the panel's own. From here on Detach must run before the panel is destroyed.
    panel->PushEventHandler(this);
}

ChartView::~ChartView() {
    model_.RemoveListener(*this);
}

void ChartView::MaskChanged() {
    // No plan is thrown away: the next Paint finds another mask in the key and draws the kept plan
    // again.
    panel_->Refresh(true);
}

void ChartView::LimitsChanged() {
    panel_->Refresh();
}

void ChartView::NamesChanged() {
    // Forgetting the old box first matters. With a new name of the same width, HoverAt would find
    // the same row and rectangle and return without a repaint.
    HideHover();
    if (mouse_.x >= 0 && drag_ == Drag::None)
        HoverAt(mouse_); // the box under the mouse, with the new names
}

void ChartView::Detach(wxWindow* panel) {
    // Acts only when a ChartView is the topmost handler; a null panel or another handler on top is
    // left alone.
    if (!panel || !dynamic_cast<ChartView*>(panel->GetEventHandler()))
        return;
    if (panel->HasCapture())
        panel->ReleaseMouse(); // closed in the middle of a drag
    // The true deletes the ChartView, so no pointer to it may be used after this call.
    panel->PopEventHandler(true);
}

int ChartView::RowsInUse() const {
    // Brought into 0 to RowCount(): with 500 rows stored, -1 gives 0 and 600 gives 500. The clamp
    // at zero must come before the cast, as a negative number would turn into a huge unsigned one.
    return static_cast<int>(std::min<std::size_t>(
        static_cast<std::size_t>(std::max(0, model_.RowsInUse())), model_.RowCount()));
}

ChartShown ChartView::Shown() const {
    ChartShown shown = zoom_.Shown(RowsInUse());
    shown.timeAxis = timeAxis_;
    return shown;
}

ChartView::PictureKey ChartView::KeyNow() const {
    PictureKey key;
    key.size = panel_->GetClientSize();
    key.version = model_.Chart().Version();
    // The model's own number, not the clamped one: UpdatePicture must still see a negative count.
    key.rows = model_.RowsInUse();
    key.mask = model_.SensorMask();
    const ChartShown shown = Shown();
    key.first = shown.first;
    key.end = shown.end;
    key.timeAxis = shown.timeAxis;
    return key;
}

void ChartView::UpdatePicture() {
    const PictureKey key = KeyNow();
    // A negative row count never counts as up to date, so the chart is then planned afresh at
    // every call.
    if (key.rows >= 0 && key == key_)
        return;
    key_ = key;
    // Zoomed into rows without a value, the grid still shows where they are.
    const bool evenWithoutValues = !zoom_.Whole();
    // Every sensor is planned: a sensor shown or hidden then only draws the
    // plan again, without walking the rows.
    PictureKey rows = key;
    rows.mask = kAllSensors;
    // Two caches work here. The plan in every_ depends on all of the key but the mask, and also on
    // whether the chart is zoomed, which the key does not hold. Hence the separate
    // everyEvenEmpty_.
    if (key.rows < 0 || !(rows == everyKey_) || evenWithoutValues != everyEvenEmpty_) {
        everyKey_ = rows;
        everyEvenEmpty_ = evenWithoutValues;
        everyDrawable_ =
            Wykresy(model_).PlanPicture(key.size, Shown(), evenWithoutValues, kAllSensors, every_);
    }
    // Hidden curves are emptied in a copy, so every_ can serve the next mask. Mask 5, binary 101,
    // keeps curves 0 and 2 and clears the others.
    plan_ = every_;
    for (std::size_t n = 0; n < plan_.curves.size(); ++n)
        if (!(key.mask & (1u << n)))
            plan_.curves[n].clear();
    if (everyDrawable_)
        Wykresy(model_).DrawPlanned(key.size, plan_, key.mask, picture_);
    else
        picture_ = wxNullBitmap;
    if (mouse_.x >= 0 && drag_ == Drag::None)
        HoverAt(mouse_); // the mouse may be over another row now
}

void ChartView::Paint(wxDC& dc) {
    // UpdatePicture overwrites key_, so the old one is kept to tell whether the picture was drawn
    // anew. The full refresh asked for below then finds an unchanged key and asks for no other.
    const PictureKey before = key_;
    UpdatePicture();
    // A picture drawn anew for part of the panel is shown on all of it.
    if (!(before == key_) &&
        panel_->GetUpdateRegion().Contains(wxRect(panel_->GetClientSize())) != wxInRegion)
        panel_->Refresh(false);
    if (!Drawn())
        return; // the panel keeps what it shows
    {
        // The block ends the memory DC, and with it its hold on picture_, before anything else
        // uses the bitmap.
        wxMemoryDC memory;
        memory.SelectObjectAsSource(picture_); // read only: no copy of a shared picture
        dc.Blit(0, 0, picture_.GetWidth(), picture_.GetHeight(), &memory, 0, 0, wxCOPY);
    }
    // Both are drawn on the panel and never into picture_. Repainting their rectangle is therefore
    // enough to remove them, and a saved PNG does not contain them.
    DrawSelection(dc);
    DrawHover(dc);
}

void ChartView::Redraw() {
    // The box belongs to a row of the old view. UpdatePicture puts it back from mouse_ once the
    // new plan stands.
    HideHover();
    panel_->Refresh(true);
}

void ChartView::Loaded(const MeasurementStore&) {
    // A zoom into the previous rows would mean nothing for the loaded ones.
    ShowWhole();
    if (panel_->IsShownOnScreen())
        panel_->Refresh(true); // the file's rows, drawn at once
}

void ChartView::ShowWhole() {
    zoom_.ShowWhole();
    Redraw();
}

double ChartView::RowPosition(int x) const {
    // A fractional row, with no check that it lies among the rows shown; OnLeftUp clamps and
    // rounds it, while OnWheel passes it on as it is.
    return plan_.firstRow + RowsAcross(x - plan_.chartOrigin.x, plan_.xStep);
}

// --- The row under the mouse ---

void ChartView::HoverAt(const wxPoint& at) {
    // Kept even where no row is hit, since UpdatePicture and NamesChanged repeat the search from
    // this place. A negative x means that the mouse is outside the panel.
    mouse_ = at;
    int row = -1;
    if (Drawn() && drag_ == Drag::None && InPlot(plan_, at.x, at.y))
        row = RowAtX(plan_, at.x);
    wxRect rect;
    if (row >= 0) {
        // The order counts: HoverBoxRect measures hoverLines_ and places the box beside
        // hoverLineX_, so both must be set before it is called.
        hoverLines_ = HoverLines(model_.Store(), model_.Chart(), row, key_.mask, &model_.Names());
        hoverLineX_ = RowX(plan_, row);
        hoverBox_ = HoverBoxRect(at);
        rect =
            wxRect(hoverLineX_ - 1, plan_.yAxisEnd.y, 3, plan_.chartOrigin.y - plan_.yAxisEnd.y + 1)
                .Union(hoverBox_)
                .Inflate(1);
    }
    // Most small movements stay on one row, yet the box follows the mouse up and down, so the
    // rectangle is compared as well as the row.
    if (row == hoverRow_ && rect == hoverRect_)
        return;
    // The old place is repainted as well as the new one, or the former line and box would stay on
    // the panel.
    if (!hoverRect_.IsEmpty())
        panel_->RefreshRect(hoverRect_, false);
    hoverRow_ = row;
    hoverRect_ = rect;
    if (!rect.IsEmpty())
        panel_->RefreshRect(rect, false);
}

std::vector<wxString> ChartView::HoverTexts() const {
    std::vector<wxString> texts;
    if (hoverRow_ >= 0)
        for (const HoverLine& line : hoverLines_)
            texts.push_back(HoverText(line));
    return texts;
}

void ChartView::HideHover() {
    // mouse_ is left as it is, so the box can return without a new mouse movement.
    if (!hoverRect_.IsEmpty())
        panel_->RefreshRect(hoverRect_, false);
    hoverRow_ = -1;
    hoverRect_ = wxRect();
}

wxRect ChartView::HoverBoxRect(const wxPoint& at) const {
    int width = 0, lineHeight = 0;
    const wxFont font = ChartFont();
    for (const HoverLine& line : hoverLines_) {
        int w = 0, h = 0;
        panel_->GetTextExtent(HoverText(line), &w, &h, nullptr, nullptr, &font);
        width = std::max(width, w);
        lineHeight = std::max(lineHeight, h);
    }
    // Each line gets the height of the tallest. Three lines, the widest 60 pixels and the tallest
    // 14, make a box of 70 by 52.
    const wxSize box(width + 2 * kBoxPad,
                     lineHeight * static_cast<int>(hoverLines_.size()) + 2 * kBoxPad);
    const wxSize panel = panel_->GetClientSize();
    // Right of the line, or left of it where the right has no room.
    int x = hoverLineX_ + 12;
    // On a panel 400 wide with the line at 350 and a box of 70, the right side would end at 432,
    // past 398, so the box starts at 268 instead.
    if (x + box.x > panel.x - 2)
        x = hoverLineX_ - 12 - box.x;
    // Centred on the mouse and kept 2 pixels from the top and bottom. The inner max is for a box
    // taller than the panel: std::clamp must not get an upper bound below its lower one.
    const int y = std::clamp(at.y - box.y / 2, 2, std::max(2, panel.y - box.y - 2));
    return wxRect(wxPoint(std::max(0, x), y), box);
}

void ChartView::DrawHover(wxDC& dc) const {
    if (hoverRow_ < 0)
        return;
    dc.SetPen(wxPen(wxColour(255, 255, 255), 1, wxPENSTYLE_SOLID));
    dc.DrawLine(hoverLineX_, plan_.yAxisEnd.y, hoverLineX_, plan_.chartOrigin.y);
    dc.SetPen(wxPen(wxColour(192, 192, 192), 1, wxPENSTYLE_SOLID));
    dc.SetBrush(wxBrush(wxColour(32, 32, 32)));
    dc.DrawRectangle(hoverBox_);
    dc.SetFont(ChartFont());
    dc.SetBackgroundMode(wxTRANSPARENT);
    // The lines as the box was measured for them.
    const int lines = std::max(1, static_cast<int>(hoverLines_.size()));
    // Undoes the sum in HoverBoxRect: (52 - 10) / 3 gives 14 again. The max above avoids a
    // division by zero when there are no lines.
    const int lineHeight = (hoverBox_.height - 2 * kBoxPad) / lines;
    int y = hoverBox_.y + kBoxPad;
    for (const HoverLine& line : hoverLines_) {
        // A negative sensor number marks a line that belongs to no sensor; it is written in white.
        dc.SetTextForeground(line.sensor >= 0 ? SensorColour(line.sensor) : *wxWHITE);
        dc.DrawText(HoverText(line), hoverBox_.x + kBoxPad, y);
        y += lineHeight;
    }
}

// --- Zoom and pan ---

wxRect ChartView::SelectionRect() const {
    // Empty unless a selection is being dragged, so callers must ask before drag_ is cleared.
    if (drag_ != Drag::Select || !Drawn())
        return {};
    const int left =
        std::clamp(std::min(dragStart_.x, dragNow_.x), plan_.chartOrigin.x, plan_.xAxisEnd.x);
    const int right =
        std::clamp(std::max(dragStart_.x, dragNow_.x), plan_.chartOrigin.x, plan_.xAxisEnd.x);
    // Only the columns count: the frame spans the plot's full height wherever the mouse is. This
    // constructor includes both corners, so a press without movement is 1 pixel wide and 100 to
    // 103 is 4.
    return wxRect(wxPoint(left, plan_.yAxisEnd.y), wxPoint(right, plan_.chartOrigin.y));
}

void ChartView::DrawSelection(wxDC& dc) const {
    const wxRect rect = SelectionRect();
    // Nothing is framed until the mouse has moved far enough, so a plain click does not flash a
    // frame.
    if (rect.IsEmpty() || !dragMoved_)
        return;
    dc.SetPen(wxPen(wxColour(255, 255, 255), 1, wxPENSTYLE_SHORT_DASH));
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.DrawRectangle(rect);
}

void ChartView::StartDrag(const wxMouseEvent& event, Drag kind) {
    HideHover();
    drag_ = kind;
    dragStart_ = dragNow_ = event.GetPosition();
    dragMoved_ = false;
    // Panning is reckoned from this zoom and this step at every movement, not from the last
    // position. Rounding does not add up, and a plan that changes during the drag does not alter
    // the scale.
    zoomAtDragStart_ = zoom_;
    dragXStep_ = plan_.xStep;
    if (!panel_->HasCapture())
        panel_->CaptureMouse();
}

void ChartView::EndDrag() {
    // SelectionRect is empty from here on; what the drag selected must have been read before.
    drag_ = Drag::None;
    if (panel_->HasCapture())
        panel_->ReleaseMouse();
}

void ChartView::OnMotion(wxMouseEvent& event) {
    const wxPoint at = event.GetPosition();
    if (drag_ == Drag::None) {
        HoverAt(at);
        event.Skip();
        return;
    }
    // Taken before dragNow_ changes, so that the repaint covers the old frame together with the
    // new one. The inflation leaves room for the pen.
    const wxRect before = SelectionRect();
    dragNow_ = at;
    // Once true it stays true for the drag: moving out and back to the start is not a click. 3
    // pixels across and 3 down still are one.
    dragMoved_ = dragMoved_ || std::abs(at.x - dragStart_.x) >= kDragPixels ||
                 std::abs(at.y - dragStart_.y) >= kDragPixels;
    if (drag_ == Drag::Select) {
        panel_->RefreshRect(before.Union(SelectionRect()).Inflate(2), false);
    } else if (dragMoved_ && Drawn()) {
        // The rows follow the mouse, as if the chart were dragged along.
        const ChartShown shownBefore = Shown();
        zoom_ = zoomAtDragStart_;
        // The minus sign makes the rows follow the hand: dragging to the right brings earlier rows
        // into view.
        zoom_.PanBy(RowsInUse(), -RowsAcross(at.x - dragStart_.x, dragXStep_));
        const ChartShown shownNow = Shown();
        // Movements that leave the same rows on show cost no new picture.
        if (shownNow.first != shownBefore.first || shownNow.end != shownBefore.end)
            Redraw();
    }
    event.Skip();
}

void ChartView::OnLeave(wxMouseEvent& event) {
    // The mark that UpdatePicture and NamesChanged test, so neither brings the box back while the
    // mouse is away.
    mouse_ = wxPoint(-1, -1);
    HideHover();
    event.Skip();
}

void ChartView::OnWheel(wxMouseEvent& event) {
    const wxPoint at = event.GetPosition();
    // A wheel turn that does not zoom is skipped, so other handlers can use it; one that zooms is
    // not passed on.
    if (!Drawn() || drag_ != Drag::None || !InPlot(plan_, at.x, at.y) ||
        event.GetWheelAxis() != wxMOUSE_WHEEL_VERTICAL || event.GetWheelRotation() == 0) {
        event.Skip();
        return;
    }
    // One notch, 120 of a delta of 120, is 1 step and the factor 0.8; two give 0.64, one back
    // gives 1.25. A fine wheel reporting 60 gives about 0.89.
    const double steps = double(event.GetWheelRotation()) / std::max(1, event.GetWheelDelta());
    zoom_.ZoomAround(RowsInUse(), RowPosition(at.x), std::pow(0.8, steps));
    // Redraw hides the box, and UpdatePicture looks for the row under this place once the new plan
    // is made.
    mouse_ = at;
    Redraw();
}

void ChartView::OnLeftDown(wxMouseEvent& event) {
    const wxPoint at = event.GetPosition();
    if (Drawn() && drag_ == Drag::None && InPlot(plan_, at.x, at.y))
        StartDrag(event, event.ShiftDown() ? Drag::Pan : Drag::Select);
    event.Skip();
}

void ChartView::OnLeftUp(wxMouseEvent& event) {
    if (drag_ == Drag::Select) {
        // Both are read ahead of EndDrag, after which the rectangle would be empty.
        const wxRect selection = SelectionRect();
        const bool moved = dragMoved_;
        EndDrag();
        // The width is tested too, because a drag may be long but narrow: 10 pixels down and 2
        // across is 3 wide and zooms nothing.
        if (moved && selection.width >= kDragPixels) {
            const int rows = RowsInUse();
            const auto rowAt = [&](int x) {
                // With firstRow 100 and 50 rows shown, a position of 109.6 gives row 110, and any
                // beyond the last row gives 149.
                return static_cast<int>(
                    std::lround(std::clamp(RowPosition(x), double(plan_.firstRow),
                                           double(plan_.firstRow + plan_.chartRowCount - 1))));
            };
            zoom_.ZoomTo(rows, rowAt(selection.GetLeft()), rowAt(selection.GetRight()));
            Redraw();
        } else {
            // No zoom means no Redraw, so the dashed frame has to be wiped here.
            panel_->RefreshRect(wxRect(selection).Inflate(2), false);
            HoverAt(event.GetPosition());
        }
    } else if (drag_ == Drag::Pan) {
        // The rows were already moved in OnMotion; only the capture is left to give back.
        EndDrag();
    }
    event.Skip();
}

void ChartView::OnLeftDoubleClick(wxMouseEvent& event) {
    if (drag_ != Drag::None)
        EndDrag();
    if (!zoom_.Whole())
        ShowWhole();
    event.Skip();
}

void ChartView::OnRightDown(wxMouseEvent& event) {
    // Unlike the left button, this starts anywhere on the panel and without a picture, since a
    // click must open the menu there too.
    if (drag_ == Drag::None)
        StartDrag(event, Drag::PanRight);
    event.Skip();
}

void ChartView::OnRightUp(wxMouseEvent& event) {
    if (drag_ == Drag::PanRight) {
        const bool moved = dragMoved_;
        // The capture is released before the menu opens, as the popup needs the mouse for itself.
        EndDrag();
        if (!moved)
            ShowMenu(event.GetPosition());
    }
    event.Skip();
}

void ChartView::OnCaptureLost(wxMouseCaptureLostEvent&) {
    // The capture is already gone, so it is not released here. An unfinished selection is dropped
    // without zooming; a pan keeps the rows it has reached.
    wxRect selection = SelectionRect();
    drag_ = Drag::None;
    panel_->RefreshRect(selection.Inflate(2), false);
}

void ChartView::OnKeyDown(wxKeyEvent& event) {
    const int key = event.GetKeyCode();
    const int modifiers = event.GetModifiers();
    // Tested before the modifiers, so the menu key works with Ctrl held as well.
    if (IsMenuKey(event)) {
        // Where the mouse is not: the menu opens in the middle of the chart.
        const wxSize size = panel_->GetClientSize();
        ShowMenu(wxPoint(size.x / 2, size.y / 2));
        return;
    }
    // Shift passes because many keyboards need it to type a plus.
    if (modifiers != wxMOD_NONE && modifiers != wxMOD_SHIFT) {
        event.Skip(); // Ctrl and Alt keys belong to the window
        return;
    }
    const int rows = RowsInUse();
    const ChartShown shown = Shown();
    // A negative end stands for "up to the last row". For rows 100 to 149 the end is 150, the
    // middle 124.5 and the span 50.
    const int end = shown.end < 0 ? rows : shown.end;
    const double middle = (shown.first + end - 1) / 2.0;
    const int span = std::max(1, end - shown.first);
    switch (key) {
    case '+':
    case '=':
    case WXK_NUMPAD_ADD:
        // 0.8 and 1.25 are each other's inverse, so the minus key asks for the reverse of what the
        // plus key did.
        zoom_.ZoomAround(rows, middle, 0.8);
        break;
    case '-':
    case WXK_NUMPAD_SUBTRACT:
        zoom_.ZoomAround(rows, middle, 1.25);
        break;
    case WXK_LEFT:
    case WXK_NUMPAD_LEFT:
        // A tenth of the rows shown: 5 of 50, but at least one, so that a close zoom still moves.
        zoom_.PanBy(rows, -std::max(1.0, span / 10.0));
        break;
    case WXK_RIGHT:
    case WXK_NUMPAD_RIGHT:
        zoom_.PanBy(rows, std::max(1.0, span / 10.0));
        break;
    case WXK_HOME:
    case WXK_NUMPAD_HOME:
        ShowWhole();
        return;
    default:
        event.Skip();
        return;
    }
    if (!Drawn())
        return;
    const ChartShown now = Shown();
    // At the end of the rows a key may change nothing, and then nothing is drawn.
    if (now.first != shown.first || now.end != shown.end)
        Redraw();
}

// --- The chart's menu ---

void ChartView::ShowMenu(const wxPoint& at) {
    // Drawn() below decides which items are enabled, and the last paint may be older than the
    // data.
    UpdatePicture();
    wxMenu menu;
    menu.AppendCheckItem(ID_TIME_AXIS, U8("Oś czasu"))->Check(timeAxis_);
    menu.Append(ID_SAVE_PICTURE, U8("Zapisz wykres jako PNG…"))->Enable(Drawn());
    menu.Append(ID_FIGURES, U8("Statystyka"))->Enable(Drawn());
    menu.AppendSeparator();
    menu.Append(ID_WHOLE_TABLE, U8("Cała tabela"))->Enable(!zoom_.Whole());
    menu.AppendSeparator();
    AppendWindowCommands(menu);
    const int id = ShowProgramMenu(panel_, menu, at);
    RunMenuCommand(id);
}

void ChartView::RunMenuCommand(int id) {
    switch (id) {
    case ID_TIME_AXIS:
        // The flag is flipped here and not read from the menu item. It is part of the picture's
        // key, so the next Paint draws anew.
        timeAxis_ = !timeAxis_;
        Redraw();
        break;
    case ID_SAVE_PICTURE:
        SavePicture();
        break;
    case ID_FIGURES:
        // New rows may have come while the menu was open; the figures must match the chart of this
        // moment.
        UpdatePicture();
        if (Drawn())
            ShowBox(FiguresMessage(), U8("Statystyka"), wxOK | wxICON_INFORMATION);
        break;
    case ID_WHOLE_TABLE:
        ShowWhole();
        break;
    default:
        if (IsMenuCommand(id)) {
            // The window's command: the window knows what it needs.
            wxCommandEvent command(wxEVT_MENU, id);
            command.SetEventObject(panel_);
            // Sent through the panel's handlers as a command event, it climbs to the parent
            // windows if none of them takes it.
            panel_->ProcessWindowEvent(command);
        }
        break;
    }
}

wxString ChartView::FiguresMessage() const {
    // Works from plan_ and key_ as they stand, so the caller brings them up to date first.
    if (!Drawn())
        return {};
    std::string text =
        FiguresText(plan_, FiguresOfShownRows(model_.Chart(), plan_, key_.mask), &model_.Names());
    // Sensors with alarm limits: how many of the rows shown lie beyond them.
    if (const AlarmSettings* limits = model_.AlarmLimits()) {
        for (int n = 0; n < kSensors; ++n) {
            // Sensors hidden in the chart, or with their limits off, get no line.
            if (!(key_.mask & (1u << n)) || !limits->sensors[n].On())
                continue;
            std::size_t outside = 0, read = 0;
            const auto first = static_cast<std::size_t>(plan_.firstRow);
            const std::size_t end = first + static_cast<std::size_t>(plan_.chartRowCount);
            for (std::size_t row = first; row < end; ++row) {
                float value = 0;
                // A row without a reading of this sensor counts in neither number: 50 rows with 2
                // gaps and 3 readings beyond the limits give "3 z 48".
                if (!model_.Chart().FirstOfRow(n, row, value))
                    continue;
                ++read;
                outside += SideOf(limits->sensors[n], value) != LimitSide::Inside;
            }
            char line[200];
            std::snprintf(line, sizeof line, "\n%s: poza granicami alarmu %zu z %zu odczytów",
                          SensorLabel(n, &model_.Names()).c_str(), outside, read);
            text += line;
        }
    }
    return wxString::FromUTF8(text);
}

wxBitmap ExplainedPicture(const wxBitmap& chart, const ChartPlan& plan, std::uint32_t mask,
                          const MeasurementModel& model) {
    ReceiptTime first, last;
    // The title gets both times or neither. With no rows the test stops first, as the last row's
    // number would fall before the first.
    const bool known = plan.chartRowCount > 0 &&
                       model.Receipts().Get(static_cast<std::size_t>(plan.firstRow), first) &&
                       model.Receipts().Get(
                           static_cast<std::size_t>(plan.firstRow + plan.chartRowCount - 1), last);
    const wxString title =
        wxString::FromUTF8(PictureTitle(plan, known ? &first : nullptr, known ? &last : nullptr));
    const wxFont font = ChartFont();
    // Text can be measured only through a DC with a bitmap in it, and the picture's height depends
    // on that measure.
    wxBitmap measure(1, 1);
    wxMemoryDC measuring(measure);
    measuring.SetFont(font);
    const int textHeight = measuring.GetTextExtent(wxT("Ag")).y;
    constexpr int kMargin = 6, kSwatch = 24, kGap = 16;
    // One band above for the title and one below for the legend. Text 14 high gives 26, so a chart
    // of 600 by 300 becomes 600 by 352.
    const int band = textHeight + 2 * kMargin;
    wxBitmap picture(chart.GetWidth(), chart.GetHeight() + 2 * band);
    wxMemoryDC dc(picture);
    dc.SetBackground(*wxBLACK_BRUSH);
    dc.Clear();
    dc.SetFont(font);
    dc.SetTextForeground(*wxWHITE);
    dc.DrawText(title, kMargin, kMargin);
    dc.DrawBitmap(chart, 0, band);
    // The legend: each shown sensor's line and name in its colour.
    int x = kMargin;
    const int y = band + chart.GetHeight() + kMargin;
    for (int n = 0; n < kSensors; ++n) {
        if (!(mask & (1u << n)))
            continue;
        dc.SetPen(wxPen(SensorColour(n), 2));
        dc.DrawLine(x, y + textHeight / 2, x + kSwatch, y + textHeight / 2);
        x += kSwatch + 4;
        // The fallback name counts from one: sensor 0 is "czujnik 1".
        const wxString name =
            wxString::FromUTF8(model.Names().Or(n, "czujnik " + std::to_string(n + 1)));
        dc.SetTextForeground(SensorColour(n));
        dc.DrawText(name, x, y);
        x += dc.GetTextExtent(name).x + kGap;
    }
    // The bitmap must leave the DC before the caller converts it to an image.
    dc.SelectObject(wxNullBitmap);
    return picture;
}

void ChartView::SavePicture() {
    UpdatePicture();
    if (!Drawn())
        return;
    // The chart as it stands now, with a title and a legend that the panel
    // does not show; it may change while the dialog is open.
    const wxBitmap picture = ExplainedPicture(picture_, plan_, key_.mask, model_);
    const std::optional<wxFileName> name = ChooseSaveName(
        {panel_, U8("Zapis wykresu do pliku PNG"), folders_.Current(), wxT("Dazod8O_wykres"),
         wxT("PNG (*.png)|*.png"), wxFD_SAVE | wxFD_OVERWRITE_PROMPT},
        wxT("png"), folders_.last);
    if (!name)
        return;
    // Added only if missing, since the program may have registered a PNG handler elsewhere;
    // wxImage then owns it.
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
        wxImage::AddHandler(new wxPNGHandler);
    // Encoded in memory first: if that fails, ReplaceFileContent is never called and the chosen
    // file keeps its content.
    wxMemoryOutputStream stream;
    const bool encoded = picture.ConvertToImage().SaveFile(stream, wxBITMAP_TYPE_PNG);
    std::string bytes(stream.GetSize(), '\0');
    stream.CopyTo(bytes.data(), bytes.size());
    if (!encoded || !ReplaceFileContent(FileSystemPath(name->GetFullPath()), bytes))
        FileErrorBox(U8("Błąd zapisu pliku"), name->GetFullPath());
}

} // namespace dazod8o
