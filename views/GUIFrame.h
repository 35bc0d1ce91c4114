// Layout of the main window: its toolbar, the text and chart pages, the
// gauge, and the 21 event bindings of the window and those pages (the
// extended page is a view of its own). No program logic: the default
// handlers only Skip.
#pragma once

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/frame.h>
#include <wx/gauge.h>
#include <wx/grid.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/toolbar.h>

// The ids lie below 4999 to 5999, the range wxWidgets keeps for its stock ids such as wxID_OK, so
// the two cannot clash.
enum {
    ID_TOOL_SEARCH = 1000,
    ID_TOOL_MEASURE = 1001,
    ID_TOOL_REFRESH = 1002,
    ID_TOOL_SAVE = 1003,
    ID_TOOL_LOAD = 1004,
    ID_TOOL_ABOUT = 1005,
    // Eight consecutive ids start here: sensor n has ID_TOOL_SENSOR1 + n - 1, so sensor 3 is 1008.
    // A new tool has to stay clear of 1007 to 1013, which have no enumerators of their own.
    ID_TOOL_SENSOR1 = 1006, // .. 1013 for sensor 8
};

// Widens each column of the measurement grid, never below its designed width,
// so the widest text the device sends there shows whole in the grid's font.
void SizeColumnsForDeviceTexts(wxGrid* grid);

namespace dazod8o {
class MeasurementModel;
}

class GUIFrame : public wxFrame {
public:
    // The grid shows `model`, which outlives the window's controls.
    GUIFrame(wxWindow* parent, dazod8o::MeasurementModel& model, wxWindowID id,
             const wxString& title, const wxPoint& pos, const wxSize& size, long style);
    ~GUIFrame() override;

protected:
    dazod8o::MeasurementModel& m_model;
    wxToolBar* m_toolBar;
    wxNotebook* m_notebook;
    wxPanel* m_textPage;
    wxStaticText* m_textPageTitle;
    wxGrid* m_grid;
    wxTextCtrl* m_portText;
    wxStaticText* m_portSettingsLabel;
    wxPanel* m_graphPage;
    wxPanel* m_chartPanel;
    wxToolBar* m_sensorToolBar;
    wxStaticText* m_autoRefreshLabel;
    wxButton* m_autoRefreshButton;
    wxGauge* m_gauge;

    virtual void OnActivate(wxActivateEvent& event) { event.Skip(); }
    virtual void OnClose(wxCloseEvent& event) { event.Skip(); }
    virtual void OnToolSearch(wxCommandEvent& event) { event.Skip(); }
    virtual void OnToolMeasure(wxCommandEvent& event) { event.Skip(); }
    virtual void OnToolRefresh(wxCommandEvent& event) { event.Skip(); }
    virtual void OnToolSave(wxCommandEvent& event) { event.Skip(); }
    virtual void OnToolLoad(wxCommandEvent& event) { event.Skip(); }
    virtual void OnToolAbout(wxCommandEvent& event) { event.Skip(); }
    virtual void OnNotebookLeftUp(wxMouseEvent& event) { event.Skip(); }
    virtual void OnPageChanged(wxNotebookEvent& event) { event.Skip(); }
    virtual void OnChartPaint(wxPaintEvent& event) { event.Skip(); }
    virtual void OnChartSize(wxSizeEvent& event) { event.Skip(); }
    virtual void OnSensorToggle1(wxCommandEvent& event) { event.Skip(); }
    virtual void OnSensorToggle2(wxCommandEvent& event) { event.Skip(); }
    virtual void OnSensorToggle3(wxCommandEvent& event) { event.Skip(); }
    virtual void OnSensorToggle4(wxCommandEvent& event) { event.Skip(); }
    virtual void OnSensorToggle5(wxCommandEvent& event) { event.Skip(); }
    virtual void OnSensorToggle6(wxCommandEvent& event) { event.Skip(); }
    virtual void OnSensorToggle7(wxCommandEvent& event) { event.Skip(); }
    virtual void OnSensorToggle8(wxCommandEvent& event) { event.Skip(); }
    virtual void OnAutoRefreshButton(wxCommandEvent& event) { event.Skip(); }

private:
    void BuildTextPage();
    void BuildGraphPage();
    void SetUpGrid();
    void ConnectEvents();
    void DisconnectEvents();
};
