// The chart as the user handles it: values under the mouse, zoom and pan,
// the time axis, and the chart's menu (picture, figures). Sits on the chart
// panel as its first event handler; the panel's paint handler draws through
// it. With nothing touched the chart is drawn as before.
#pragma once

#include "chart/ChartPlan.h"
#include "chart/ChartReading.h"
#include "chart/ChartZoom.h"
#include "model/MeasurementModel.h"
#include "pipeline/ReadingConsumer.h"

#include <cstdint>
#include <functional>
#include <vector>
#include <wx/bitmap.h>
#include <wx/event.h>
#include <wx/gdicmn.h>

class wxDC;
class wxMenu;
class wxWindow;

namespace dazod8o {

struct DialogFolders;

// The chart picture as a file shows it: a title line with the rows shown (and
// when they arrived, where known) above it and a legend of the shown sensors
// in their colours, by their names, below it.
wxBitmap ExplainedPicture(const wxBitmap& chart, const ChartPlan& plan, std::uint32_t mask,
                          const MeasurementModel& model);

class ChartView : public wxEvtHandler, public ReadingConsumer, public MeasurementListener {
public:
    // The chart's own commands; its menu offers the window's after them.
    enum MenuId {
        ID_TIME_AXIS = 7000,
        ID_SAVE_PICTURE,
        ID_FIGURES,
        ID_WHOLE_TABLE,
    };

    // Pushes itself onto `panel`'s handlers and draws `model`; Detach ends it.
    ChartView(wxWindow* panel, MeasurementModel& model, DialogFolders& folders);
    ~ChartView() override;
    // Pops and deletes the view on `panel`, if it has one.
    static void Detach(wxWindow* panel);

    // Paints the panel: the chart again only when what it shows has changed,
    // then the line and box of the row under the mouse.
    void Paint(wxDC& dc);

    // Back to the whole table (the table was cleared or replaced).
    void ShowWhole();
    // A new reading shows at the next refresh; a cleared or loaded table
    // shows whole, its rows being another history.
    void Take(const Reading&, std::int64_t) override {}
    void Cleared() override { ShowWhole(); }
    void Loaded(const MeasurementStore&) override;
    // Other sensors shown, or other limits: drawn again.
    void MaskChanged() override;
    void LimitsChanged() override;
    // The hover box shows the new names; the picture shows none.
    void NamesChanged() override;
    bool TimeAxis() const { return timeAxis_; }
    const ChartZoom& Zoom() const { return zoom_; }
    ChartShown Shown() const;
    // The plan of the picture on the panel; null while none is drawn.
    const ChartPlan* Plan() const { return Drawn() ? &plan_ : nullptr; }
    const wxBitmap& Picture() const { return picture_; }
    int HoverRow() const { return hoverRow_; }
    // Where the hover line and box are drawn; empty when they are not.
    wxRect HoverRect() const { return hoverRect_; }
    // The box's lines as drawn; none while there is no box.
    std::vector<wxString> HoverTexts() const;

    // One of the chart's commands, or a window command passed up to the
    // window as the menu event of its id.
    void RunMenuCommand(int id);
    wxString FiguresMessage() const;

private:
    struct PictureKey {
        wxSize size;
        std::uint64_t version = 0;
        int rows = -1;
        std::uint32_t mask = 0;
        int first = 0, end = -1;
        bool timeAxis = false;
        bool operator==(const PictureKey& other) const;
    };

    void OnMotion(wxMouseEvent& event);
    void OnLeave(wxMouseEvent& event);
    void OnWheel(wxMouseEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    void OnLeftDoubleClick(wxMouseEvent& event);
    void OnRightDown(wxMouseEvent& event);
    void OnRightUp(wxMouseEvent& event);
    void OnCaptureLost(wxMouseCaptureLostEvent& event);
    // The keyboard's way to what the mouse does: + and - zoom around the
    // middle, the arrows pan, Home shows the whole table, the Menu key and
    // Shift+F10 open the menu.
    void OnKeyDown(wxKeyEvent& event);

    static constexpr std::uint32_t kAllSensors = 0xFF;

    PictureKey KeyNow() const;
    // Draws the picture again if what it shows has changed.
    void UpdatePicture();
    // The row under the mouse at `at` and the place of its box.
    void HoverAt(const wxPoint& at);
    void HideHover();
    wxRect HoverBoxRect(const wxPoint& at) const;
    void DrawHover(wxDC& dc) const;
    void DrawSelection(wxDC& dc) const;
    wxRect SelectionRect() const;
    // The row position, fractional, at pixel column x of the plot.
    double RowPosition(int x) const;
    int RowsInUse() const;
    void Redraw();
    void ShowMenu(const wxPoint& at);
    void SavePicture();
    enum class Drag { None, Select, Pan, PanRight }; // Pan: shift and the left button
    void StartDrag(const wxMouseEvent& event, Drag kind);
    void EndDrag();

    wxWindow* panel_;
    MeasurementModel& model_;
    DialogFolders& folders_;
    ChartZoom zoom_;
    bool timeAxis_ = false;

    // Null while the panel shows no chart (no value to draw).
    bool Drawn() const { return picture_.IsOk(); }
    wxBitmap picture_;
    ChartPlan plan_;
    PictureKey key_;
    // The plan of every sensor for what key_ shows, whatever the mask.
    ChartPlan every_;
    PictureKey everyKey_;
    bool everyEvenEmpty_ = false, everyDrawable_ = false;

    wxPoint mouse_{-1, -1};
    int hoverRow_ = -1;
    std::vector<HoverLine> hoverLines_;
    int hoverLineX_ = 0;
    wxRect hoverBox_;
    wxRect hoverRect_; // line and box: what a move repaints

    Drag drag_ = Drag::None;
    wxPoint dragStart_, dragNow_;
    bool dragMoved_ = false;
    ChartZoom zoomAtDragStart_;
    int dragXStep_ = 1;
};

// Tests answer the chart's menu: given the menu, the chosen item's id or
// wxID_NONE. An empty function restores the real menu.
void SetChartMenuAnswer(std::function<int(wxMenu&)> answer);
// Shows a popup menu of the program over `window` and returns the item
// chosen (wxID_NONE for none), through the answer above when one is set.
int ShowProgramMenu(wxWindow* window, wxMenu& menu, const wxPoint& at);
// The keys that open a menu from the keyboard: the Menu key, Shift+F10.
bool IsMenuKey(const wxKeyEvent& event);

} // namespace dazod8o
