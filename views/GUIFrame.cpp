/*
 * Builds the main window and connects its events. From top to bottom it holds the tool bar, a
 * notebook with a text page and a graph page, and a progress gauge. The text page shows the model
 * in a grid, and the graph page holds the chart panel with a toggle for each sensor. The
 * constructor creates all the controls before ConnectEvents hooks them up, and the destructor
 * undoes the same connections while the controls still exist. Every Connect call therefore has a
 * matching Disconnect.
 */
#include "views/GUIFrame.h"

#include "toolkit/Pictures.h"
#include "toolkit/ToolkitLook.h"
#include "views/LayoutParts.h"
#include "views/MeasurementTable.h"

#include <algorithm>
#include <wx/settings.h>
#include <wx/sizer.h>

using namespace dazod8o;

namespace {

// Help texts, labels and page titles here contain Polish letters stored as UTF-8, so they are
// converted explicitly instead of by the current locale.
wxString U8(const char* text) {
    return wxString::FromUTF8(text);
}

// One button of the main tool bar. The pointers refer to string literals, which last as long as
// the program, so the table can be constant and needs no cleanup.
struct ToolSpec {
    int id;
    const char* bitmap;
    const char* help;
};

// The order of the entries is the order of the buttons on the bar. A new entry also needs its id
// connected in ConnectEvents and disconnected in DisconnectEvents.
const ToolSpec kMainTools[] = {
    {ID_TOOL_SEARCH, "polacz.bmp", "automatyczne wyszukiwanie podłączonych termometrów"},
    {ID_TOOL_MEASURE, "pomiar.bmp", "ręczne wyzwalanie pomiaru"},
    {ID_TOOL_REFRESH, "odswiez.bmp", "odśwież"},
    {ID_TOOL_SAVE, "zapisz.bmp", "zapis pliku pomiarów na dysk"},
    {ID_TOOL_LOAD, "odtworz.bmp", "odczyt z dysku pliku pomiarów"},
    {ID_TOOL_ABOUT, "info.bmp", "informacje o programie"},
};

// `picture`: a file name in the pictures' folder.
void AddPlainTool(wxToolBar* bar, int id, const wxString& picture, const wxString& help,
                  wxItemKind kind = wxITEM_NORMAL) {
    // The help text is passed as the short help, which the toolkit shows as a tooltip. The label
    // stays unseen because the bars are created without a text style, and the null bitmap lets the
    // toolkit make the greyed picture itself.
    bar->AddTool(id, wxT("tool"), ToolPicture(picture), wxNullBitmap, kind, help, wxEmptyString,
                 nullptr);
}

// The sensors' tools reached with Tab like any other control: the focus
// goes into the bar, the arrows move it between the tools, Space toggles the
// tool that has it. Made with Create() once constructed, so the toolkit asks
// this class whether the bar takes the focus.
class KeyboardToolBar : public wxToolBar {
public:
#ifdef __WXGTK__
    // Answers yes for the bar as a whole, both here and for keyboard focus below. Both overrides
    // exist only in GTK builds; elsewhere the class behaves as a plain wxToolBar.
    bool AcceptsFocus() const override {
        return true;
    }
    bool AcceptsFocusFromKeyboard() const override {
        return true;
    }
#endif
};

} // namespace

// Gives each of the ten columns the largest of three widths: the designed one, the widest expected
// text and the heading, the last two with padding. If "N:65535" measures 57 pixels in the cell
// font, it needs 57 + 8 = 65 and wins over the designed 60. The headings and fonts must be set
// before the call, since they are measured here.
void SizeColumnsForDeviceTexts(wxGrid* grid) {
    // The designed widths, and the widest text the device sends in each column.
    static const int kDesigned[10] = {60, 90, 70, 70, 70, 70, 70, 70, 70, 80};
    const wxFont cellFont = grid->GetDefaultCellFont();
    const wxFont labelFont = grid->GetLabelFont();
    // The cell renderer's inset and the grid line, with a pixel to spare.
    constexpr int kPadding = 8;
    // The font is passed explicitly because cells and headings use different ones, and
    // GetTextExtent would otherwise measure with the window's own font.
    const auto textWidth = [grid](const wxString& text, const wxFont& font) {
        int width = 0, height = 0;
        grid->GetTextExtent(text, &width, &height, nullptr, nullptr, &font);
        return width;
    };
    // The count must agree with both kDesigned and the columns of the grid's table.
    for (int col = 0; col < 10; ++col) {
        wxArrayString widest;
        if (col == 0) {
            // The largest 16-bit number, so the column has room for five digits.
            widest.Add(wxT("N:65535"));
        } else if (col == 1) {
            widest.Add(wxT("Time:23:59:59"));
        } else {
            // All three forms are measured because in a proportional font the longest string need
            // not be the widest. Sensor columns start at 2, so the number is col - 1: column 2
            // tries "T1=+125.0C" and column 9 tries "T8=+125.0C".
            for (const char* value : {"-55.5", "+125.0", "-----"})
                widest.Add(wxString::Format("T%d=%sC", col - 1, value));
        }
        int width = kDesigned[col];
        for (const wxString& text : widest)
            width = std::max(width, textWidth(text, cellFont) + kPadding);
        // A heading can be wider than the data beneath it, so it is measured too, in the label
        // font.
        width = std::max(width, textWidth(grid->GetColLabelValue(col), labelFont) + kPadding);
        grid->SetColSize(col, width);
    }
}

// Builds the window from top to bottom, since the vertical sizer places items in the order they
// are added. The model is only kept as a reference here, so it has to outlive the frame.
GUIFrame::GUIFrame(wxWindow* parent, MeasurementModel& model, wxWindowID id, const wxString& title,
                   const wxPoint& pos, const wxSize& size, long style)
    : wxFrame(parent, id, title, pos, size, style), m_model(model) {
    // The layout keeps its sizer flags as designed even where the toolkit deems
    // one of them redundant.
    wxSizerFlags::DisableConsistencyChecks();

    // Sets the smallest size the user can shrink the window to; the default size as the second
    // argument sets no upper limit.
    SetSizeHints(wxSize(800, 620), wxDefaultSize);
    auto* frameSizer = new wxBoxSizer(wxVERTICAL);

    m_toolBar = new wxToolBar(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTB_HORIZONTAL);
    for (const ToolSpec& tool : kMainTools)
        AddPlainTool(m_toolBar, tool.id, U8(tool.bitmap), U8(tool.help));
    // Realize has to follow the last AddTool; tools added afterwards would not show properly until
    // it is called again.
    m_toolBar->Realize();
    frameSizer->Add(m_toolBar, 0, wxEXPAND, 5);

    m_notebook = new wxNotebook(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0);
    Named(m_notebook, "notebook");
    BuildTextPage();
    BuildGraphPage();
    // The only item with a proportion, so the notebook takes all the extra height while the tool
    // bar and gauge keep theirs.
    frameSizer->Add(m_notebook, 1, wxEXPAND | wxALL, 0);

    // The range is 100, so progress is given in steps from 0 to 100. The bar is 10 pixels high and
    // as wide as the window allows.
    m_gauge = new wxGauge(this, wxID_ANY, 100, wxDefaultPosition, wxSize(-1, 10), wxGA_HORIZONTAL);
    Named(m_gauge, "gauge");
    frameSizer->Add(m_gauge, 0, wxEXPAND | wxALL, 5);

    SetSizer(frameSizer);
    Layout();
    Centre(wxBOTH);

    // Comes last because it uses the notebook, the chart panel and the refresh button, which must
    // exist by then. It also means that events raised while the pages are being added do not reach
    // the handlers.
    ConnectEvents();
}

// Runs before the base class destroys the child windows, so the pointers used for disconnecting
// are still valid. Events from children closing down afterwards no longer reach methods of a frame
// that is partly destroyed.
GUIFrame::~GUIFrame() {
    DisconnectEvents();
}

// Stacks the title, the grid and the port line. The port line and the two empty stretching items
// around it have proportion 1 each and divide the remaining height: 300 pixels left over would
// give 100 to each, as long as the port line fits into that.
void GUIFrame::BuildTextPage() {
    m_textPage = Named(Page(m_notebook), "textPage");
    auto* sizer = new wxBoxSizer(wxVERTICAL);

    m_textPageTitle = Label(m_textPage, "8-kanałowy termometr PC");
    SetLabelFont(m_textPageTitle, BoldFont(20));
    sizer->Add(m_textPageTitle, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);

    auto* gridSizer = new wxBoxSizer(wxVERTICAL);
    m_grid = new wxGrid(m_textPage, wxID_ANY, wxDefaultPosition, wxSize(-1, 400),
                        wxVSCROLL | wxSIMPLE_BORDER);
    Named(m_grid, "grid");
    SetUpGrid();
    gridSizer->Add(m_grid, 1, wxALL | wxEXPAND | wxALIGN_CENTER_HORIZONTAL, 2);
    // With proportion 0 and no expand flag the grid keeps its own width and height instead of
    // growing with the window.
    sizer->Add(gridSizer, 0, 0, 5);

    sizer->Add(0, 0, 1, wxEXPAND, 5);

    auto* portSizer = new wxBoxSizer(wxHORIZONTAL);
    m_portText = Named(Field(m_textPage, wxTE_READONLY), "portText");
    m_portText->SetFont(wxFont(10, wxFONTFAMILY_DEFAULT, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL,
                               false, wxEmptyString));
    m_portText->SetForegroundColour(wxColour(255, 0, 255));
    m_portText->SetMinSize(wxSize(150, -1));
    portSizer->Add(m_portText, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    m_portSettingsLabel = Label(m_textPage, "19200,n,8,1 bez kontroli przepływu");
    SetLabelFont(m_portSettingsLabel, BoldFont(NormalSize()));
    portSizer->Add(m_portSettingsLabel, 0, wxALIGN_CENTER_VERTICAL | wxTOP | wxBOTTOM | wxLEFT, 5);
    sizer->Add(portSizer, 1, wxEXPAND, 5);

    sizer->Add(0, 0, 1, wxEXPAND, 5);

    m_textPage->SetSizer(sizer);
    m_textPage->Layout();
    sizer->Fit(m_textPage);
    // The last argument selects this page, so the window opens on the table.
    m_notebook->AddPage(m_textPage, U8("Tryb Tekstowy"), true);
}

// The table is attached first because it supplies the columns that the later calls label and size.
// Passing true hands it to the grid, which deletes it.
void GUIFrame::SetUpGrid() {
    // The grid shows the measurement store itself, which stays compact for
    // days of logging.
    m_grid->SetTable(new MeasurementTable(m_model), true, wxGrid::wxGridSelectCells);
    // Cells can be selected but not typed into, so the shown readings cannot be altered from the
    // grid.
    m_grid->EnableEditing(false);
    // Tab leaves the table as it leaves any other control: the keyboard is
    // never held in it, and the alarm notice's button is reached.
    m_grid->SetTabBehaviour(wxGrid::Tab_Leave);
    m_grid->EnableGridLines(true);
    m_grid->EnableDragGridSize(false);
    m_grid->SetMargins(0, 0);

    m_grid->EnableDragColMove(false);
    // The user cannot widen a column to uncover a cut text, so the widths worked out below have to
    // be sufficient from the start.
    m_grid->EnableDragColSize(false);
    m_grid->SetColLabelSize(30);

    // The order follows the columns: the number, the time, then sensors 1 to 8 in columns 2 to 9.
    static const char* const kColumnLabels[10] = {
        "numer",    "czas",     "czujnik1", "czujnik2", "czujnik3",
        "czujnik4", "czujnik5", "czujnik6", "czujnik7", "czujnik8",
    };
    for (int col = 0; col < 10; ++col)
        m_grid->SetColLabelValue(col, U8(kColumnLabels[col]));
    m_grid->SetColLabelAlignment(wxALIGN_CENTRE, wxALIGN_CENTRE);
    // Has to follow the loop above, because it measures the headings as well as the sample texts.
    SizeColumnsForDeviceTexts(m_grid);

    // Every row, not only the first 20, so appended rows look alike and the
    // grid keeps no per-row sizes.
    m_grid->SetDefaultRowSize(17, true);
    m_grid->EnableDragRowSize(false);
    m_grid->SetRowLabelSize(50);
    m_grid->SetRowLabelAlignment(wxALIGN_CENTRE, wxALIGN_CENTRE);

    m_grid->SetDefaultCellAlignment(wxALIGN_LEFT, wxALIGN_TOP);
    // The minimum and maximum heights are equal, which fixes the grid at 400 pixels; -1 leaves the
    // width free. Longer tables are reached with the vertical scroll bar.
    m_grid->SetMinSize(wxSize(-1, 400));
    m_grid->SetMaxSize(wxSize(-1, 400));
}

// Places the chart panel above a row with the sensor toggles and the refresh button. Only the
// panel has a proportion, so all the extra height goes to the chart.
void GUIFrame::BuildGraphPage() {
    m_graphPage = Page(m_notebook);
    auto* sizer = new wxBoxSizer(wxVERTICAL);

    m_chartPanel = new wxPanel(m_graphPage, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                               wxSUNKEN_BORDER | wxTAB_TRAVERSAL);
    Named(m_chartPanel, "chartPanel");
    m_chartPanel->SetBackgroundColour(wxColour(0, 0, 0));
    sizer->Add(m_chartPanel, 1, wxEXPAND | wxALL, 5);

    auto* bottom = new wxBoxSizer(wxHORIZONTAL);
    // The default constructor makes no window yet; Create does. By then the object is a complete
    // KeyboardToolBar, so virtual calls made during creation reach its overrides.
    auto* sensorTools = new KeyboardToolBar;
    sensorTools->Create(m_graphPage, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTB_HORIZONTAL);
    m_sensorToolBar = sensorTools;
    // Ids run on from ID_TOOL_SENSOR1: n = 1 gives that id itself and n = 8 gives ID_TOOL_SENSOR1
    // + 7. ConnectEvents counts on the same eight consecutive values.
    for (int n = 1; n <= 8; ++n) {
        // A check tool: pressed while its sensor's curve is shown.
        AddPlainTool(m_sensorToolBar, ID_TOOL_SENSOR1 - 1 + n,
                     wxString::Format("termometr_%d.bmp", n), wxString::Format("czujnik %d", n),
                     wxITEM_CHECK);
        // Separators go between the tools only, so none follows the eighth.
        if (n < 8)
            m_sensorToolBar->AddSeparator();
    }
    m_sensorToolBar->Realize();
    LetToolButtonsTakeFocus(*sensorTools);
    bottom->Add(m_sensorToolBar, 0, wxEXPAND, 5);
    bottom->Add(150, 0, 0, wxEXPAND, 5);

    auto* refresh = new wxBoxSizer(wxHORIZONTAL);
    m_autoRefreshLabel = Label(m_graphPage, "automatyczne odświeżanie");
    refresh->Add(m_autoRefreshLabel, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    m_autoRefreshButton =
        new wxButton(m_graphPage, wxID_ANY, U8("WŁĄCZ"), wxDefaultPosition, wxDefaultSize, 0);
    SetLabelFont(m_autoRefreshButton, wxFont(8, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL,
                                             wxFONTWEIGHT_BOLD, false, wxT("Tahoma")));
    refresh->Add(m_autoRefreshButton, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    bottom->Add(refresh, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 5);
    sizer->Add(bottom, 0, 0, 5);

    m_graphPage->SetSizer(sizer);
    m_graphPage->Layout();
    sizer->Fit(m_graphPage);
    // Added without being selected, so the text page stays in front.
    m_notebook->AddPage(m_graphPage, U8("Tryb Graficzny"), false);
}

// Tool clicks are command events, which travel up through the parent windows, so the frame can
// catch them by id, even those from the sensor bar deep inside the notebook. Mouse, paint and size
// events do not travel up, so they are connected on the control itself.
void GUIFrame::ConnectEvents() {
    Connect(wxEVT_ACTIVATE, wxActivateEventHandler(GUIFrame::OnActivate));
    Connect(wxEVT_CLOSE_WINDOW, wxCloseEventHandler(GUIFrame::OnClose));
    Connect(ID_TOOL_SEARCH, wxEVT_COMMAND_TOOL_CLICKED,
            wxCommandEventHandler(GUIFrame::OnToolSearch));
    Connect(ID_TOOL_MEASURE, wxEVT_COMMAND_TOOL_CLICKED,
            wxCommandEventHandler(GUIFrame::OnToolMeasure));
    Connect(ID_TOOL_REFRESH, wxEVT_COMMAND_TOOL_CLICKED,
            wxCommandEventHandler(GUIFrame::OnToolRefresh));
    Connect(ID_TOOL_SAVE, wxEVT_COMMAND_TOOL_CLICKED, wxCommandEventHandler(GUIFrame::OnToolSave));
    Connect(ID_TOOL_LOAD, wxEVT_COMMAND_TOOL_CLICKED, wxCommandEventHandler(GUIFrame::OnToolLoad));
    Connect(ID_TOOL_ABOUT, wxEVT_COMMAND_TOOL_CLICKED,
            wxCommandEventHandler(GUIFrame::OnToolAbout));
    // The last argument names the frame as the object the handler runs on. Without it the method
    // would be called on the notebook, which is not a GUIFrame.
    m_notebook->Connect(wxEVT_LEFT_UP, wxMouseEventHandler(GUIFrame::OnNotebookLeftUp), nullptr,
                        this);
    m_notebook->Connect(wxEVT_COMMAND_NOTEBOOK_PAGE_CHANGED,
                        wxNotebookEventHandler(GUIFrame::OnPageChanged), nullptr, this);
    m_chartPanel->Connect(wxEVT_PAINT, wxPaintEventHandler(GUIFrame::OnChartPaint), nullptr, this);
    m_chartPanel->Connect(wxEVT_SIZE, wxSizeEventHandler(GUIFrame::OnChartSize), nullptr, this);
    // Each sensor has a handler of its own, tied to the id its tool received in BuildGraphPage;
    // offset 0 belongs to sensor 1 and offset 7 to sensor 8.
    Connect(ID_TOOL_SENSOR1 + 0, wxEVT_COMMAND_TOOL_CLICKED,
            wxCommandEventHandler(GUIFrame::OnSensorToggle1));
    Connect(ID_TOOL_SENSOR1 + 1, wxEVT_COMMAND_TOOL_CLICKED,
            wxCommandEventHandler(GUIFrame::OnSensorToggle2));
    Connect(ID_TOOL_SENSOR1 + 2, wxEVT_COMMAND_TOOL_CLICKED,
            wxCommandEventHandler(GUIFrame::OnSensorToggle3));
    Connect(ID_TOOL_SENSOR1 + 3, wxEVT_COMMAND_TOOL_CLICKED,
            wxCommandEventHandler(GUIFrame::OnSensorToggle4));
    Connect(ID_TOOL_SENSOR1 + 4, wxEVT_COMMAND_TOOL_CLICKED,
            wxCommandEventHandler(GUIFrame::OnSensorToggle5));
    Connect(ID_TOOL_SENSOR1 + 5, wxEVT_COMMAND_TOOL_CLICKED,
            wxCommandEventHandler(GUIFrame::OnSensorToggle6));
    Connect(ID_TOOL_SENSOR1 + 6, wxEVT_COMMAND_TOOL_CLICKED,
            wxCommandEventHandler(GUIFrame::OnSensorToggle7));
    Connect(ID_TOOL_SENSOR1 + 7, wxEVT_COMMAND_TOOL_CLICKED,
            wxCommandEventHandler(GUIFrame::OnSensorToggle8));
    // Connected on the button itself, so clicks of other buttons on the page do not arrive here.
    m_autoRefreshButton->Connect(wxEVT_COMMAND_BUTTON_CLICKED,
                                 wxCommandEventHandler(GUIFrame::OnAutoRefreshButton), nullptr,
                                 this);
}

// Mirrors ConnectEvents entry by entry. Disconnect finds a connection by its id, event type,
// handler and target object; if one of them differs it just returns false and the connection
// stays. A change in one method therefore has to be made in the other.
void GUIFrame::DisconnectEvents() {
    Disconnect(wxEVT_ACTIVATE, wxActivateEventHandler(GUIFrame::OnActivate));
    Disconnect(wxEVT_CLOSE_WINDOW, wxCloseEventHandler(GUIFrame::OnClose));
    Disconnect(ID_TOOL_SEARCH, wxEVT_COMMAND_TOOL_CLICKED,
               wxCommandEventHandler(GUIFrame::OnToolSearch));
    Disconnect(ID_TOOL_MEASURE, wxEVT_COMMAND_TOOL_CLICKED,
               wxCommandEventHandler(GUIFrame::OnToolMeasure));
    Disconnect(ID_TOOL_REFRESH, wxEVT_COMMAND_TOOL_CLICKED,
               wxCommandEventHandler(GUIFrame::OnToolRefresh));
    Disconnect(ID_TOOL_SAVE, wxEVT_COMMAND_TOOL_CLICKED,
               wxCommandEventHandler(GUIFrame::OnToolSave));
    Disconnect(ID_TOOL_LOAD, wxEVT_COMMAND_TOOL_CLICKED,
               wxCommandEventHandler(GUIFrame::OnToolLoad));
    Disconnect(ID_TOOL_ABOUT, wxEVT_COMMAND_TOOL_CLICKED,
               wxCommandEventHandler(GUIFrame::OnToolAbout));
    // The frame is given as the target again, because the connection was made with it.
    m_notebook->Disconnect(wxEVT_LEFT_UP, wxMouseEventHandler(GUIFrame::OnNotebookLeftUp), nullptr,
                           this);
    m_notebook->Disconnect(wxEVT_COMMAND_NOTEBOOK_PAGE_CHANGED,
                           wxNotebookEventHandler(GUIFrame::OnPageChanged), nullptr, this);
    m_chartPanel->Disconnect(wxEVT_PAINT, wxPaintEventHandler(GUIFrame::OnChartPaint), nullptr,
                             this);
    m_chartPanel->Disconnect(wxEVT_SIZE, wxSizeEventHandler(GUIFrame::OnChartSize), nullptr, this);
    Disconnect(ID_TOOL_SENSOR1 + 0, wxEVT_COMMAND_TOOL_CLICKED,
               wxCommandEventHandler(GUIFrame::OnSensorToggle1));
    Disconnect(ID_TOOL_SENSOR1 + 1, wxEVT_COMMAND_TOOL_CLICKED,
               wxCommandEventHandler(GUIFrame::OnSensorToggle2));
    Disconnect(ID_TOOL_SENSOR1 + 2, wxEVT_COMMAND_TOOL_CLICKED,
               wxCommandEventHandler(GUIFrame::OnSensorToggle3));
    Disconnect(ID_TOOL_SENSOR1 + 3, wxEVT_COMMAND_TOOL_CLICKED,
               wxCommandEventHandler(GUIFrame::OnSensorToggle4));
    Disconnect(ID_TOOL_SENSOR1 + 4, wxEVT_COMMAND_TOOL_CLICKED,
               wxCommandEventHandler(GUIFrame::OnSensorToggle5));
    Disconnect(ID_TOOL_SENSOR1 + 5, wxEVT_COMMAND_TOOL_CLICKED,
               wxCommandEventHandler(GUIFrame::OnSensorToggle6));
    Disconnect(ID_TOOL_SENSOR1 + 6, wxEVT_COMMAND_TOOL_CLICKED,
               wxCommandEventHandler(GUIFrame::OnSensorToggle7));
    Disconnect(ID_TOOL_SENSOR1 + 7, wxEVT_COMMAND_TOOL_CLICKED,
               wxCommandEventHandler(GUIFrame::OnSensorToggle8));
    // The button, like the notebook and the chart panel, is still alive here because child windows
    // are destroyed only after this destructor's body has finished.
    m_autoRefreshButton->Disconnect(wxEVT_COMMAND_BUTTON_CLICKED,
                                    wxCommandEventHandler(GUIFrame::OnAutoRefreshButton), nullptr,
                                    this);
}
