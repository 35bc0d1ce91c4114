#include "views/GUIFrame.h"

#include "services/MeasurementTable.h"
#include "services/Pictures.h"
#include "services/ToolkitLook.h"

#include <algorithm>
#include <wx/settings.h>
#include <wx/sizer.h>

using namespace dazod8o;

namespace {

wxString U8(const char* text) {
    return wxString::FromUTF8(text);
}

wxStaticText* Label(wxWindow* parent, const char* text) {
    auto* label = new wxStaticText(parent, wxID_ANY, U8(text), wxDefaultPosition, wxDefaultSize, 0);
    label->Wrap(-1);
    return label;
}

wxTextCtrl* Field(wxWindow* parent, long style, const wxSize& size = wxDefaultSize) {
    return new wxTextCtrl(parent, wxID_ANY, wxEmptyString, wxDefaultPosition, size, style);
}

wxFont BoldFont(int size, wxFontStyle style = wxFONTSTYLE_NORMAL) {
    return wxFont(size, wxFONTFAMILY_DEFAULT, style, wxFONTWEIGHT_BOLD, false, wxEmptyString);
}

// GTK measures a control with the font it was created with until it is first
// shown. Size it for its own font from the start, or the first layout
// squeezes it (a check box given less than it needs makes GTK complain).
void SetLabelFont(wxControl* control, const wxFont& font) {
    const wxString label = control->GetLabel();
    const wxSize oldText = control->GetTextExtent(label);
    const wxSize oldBest = control->GetBestSize();
    control->SetFont(font);
    wxSize best = control->GetBestSize();
    best.IncTo(oldBest + control->GetTextExtent(label) - oldText);
    control->SetMinSize(best);
}

int NormalSize() {
    return wxNORMAL_FONT->GetPointSize();
}

wxPanel* Page(wxWindow* notebook) {
    auto* page = new wxPanel(notebook, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL);
    page->SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_INACTIVEBORDER));
    return page;
}

wxFlexGridSizer* FlexGrid(int rows, int cols) {
    auto* sizer = new wxFlexGridSizer(rows, cols, 0, 0);
    sizer->SetFlexibleDirection(wxBOTH);
    sizer->SetNonFlexibleGrowMode(wxFLEX_GROWMODE_SPECIFIED);
    return sizer;
}

// A title centred between two stretch spacers. A box, not three equal grid
// columns: those would ask for three times the title's width.
wxBoxSizer* CentredTitle(wxStaticText* title) {
    auto* sizer = new wxBoxSizer(wxHORIZONTAL);
    sizer->Add(0, 0, 1, wxEXPAND, 5);
    sizer->Add(title, 0, 0, 5);
    sizer->Add(0, 0, 1, wxEXPAND, 5);
    return sizer;
}

struct ToolSpec {
    int id;
    const char* bitmap;
    const char* help;
};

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
    bool AcceptsFocus() const override {
        return true;
    }
    bool AcceptsFocusFromKeyboard() const override {
        return true;
    }
#endif
};

} // namespace

void SizeColumnsForDeviceTexts(wxGrid* grid) {
    // The designed widths, and the widest text the device sends in each column.
    static const int kDesigned[10] = {60, 90, 70, 70, 70, 70, 70, 70, 70, 80};
    const wxFont cellFont = grid->GetDefaultCellFont();
    const wxFont labelFont = grid->GetLabelFont();
    // The cell renderer's inset and the grid line, with a pixel to spare.
    constexpr int kPadding = 8;
    const auto textWidth = [grid](const wxString& text, const wxFont& font) {
        int width = 0, height = 0;
        grid->GetTextExtent(text, &width, &height, nullptr, nullptr, &font);
        return width;
    };
    for (int col = 0; col < 10; ++col) {
        wxArrayString widest;
        if (col == 0) {
            widest.Add(wxT("N:65535"));
        } else if (col == 1) {
            widest.Add(wxT("Time:23:59:59"));
        } else {
            for (const char* value : {"-55.5", "+125.0", "-----"})
                widest.Add(wxString::Format("T%d=%sC", col - 1, value));
        }
        int width = kDesigned[col];
        for (const wxString& text : widest)
            width = std::max(width, textWidth(text, cellFont) + kPadding);
        width = std::max(width, textWidth(grid->GetColLabelValue(col), labelFont) + kPadding);
        grid->SetColSize(col, width);
    }
}

GUIFrame::GUIFrame(wxWindow* parent, MeasurementModel& model, wxWindowID id, const wxString& title,
                   const wxPoint& pos, const wxSize& size, long style)
    : wxFrame(parent, id, title, pos, size, style), m_model(model) {
    // The layout keeps its sizer flags as designed even where the toolkit deems
    // one of them redundant.
    wxSizerFlags::DisableConsistencyChecks();

    SetSizeHints(wxSize(800, 620), wxDefaultSize);
    auto* frameSizer = new wxBoxSizer(wxVERTICAL);

    m_toolBar = new wxToolBar(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTB_HORIZONTAL);
    for (const ToolSpec& tool : kMainTools)
        AddPlainTool(m_toolBar, tool.id, U8(tool.bitmap), U8(tool.help));
    m_toolBar->Realize();
    frameSizer->Add(m_toolBar, 0, wxEXPAND, 5);

    m_notebook = new wxNotebook(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0);
    BuildTextPage();
    BuildGraphPage();
    BuildExtendedPage();
    frameSizer->Add(m_notebook, 1, wxEXPAND | wxALL, 0);

    m_gauge = new wxGauge(this, wxID_ANY, 100, wxDefaultPosition, wxSize(-1, 10), wxGA_HORIZONTAL);
    frameSizer->Add(m_gauge, 0, wxEXPAND | wxALL, 5);

    SetSizer(frameSizer);
    Layout();
    Centre(wxBOTH);

    ConnectEvents();
}

GUIFrame::~GUIFrame() {
    DisconnectEvents();
}

void GUIFrame::BuildTextPage() {
    m_textPage = Page(m_notebook);
    auto* sizer = new wxBoxSizer(wxVERTICAL);

    m_textPageTitle = Label(m_textPage, "8-kanałowy termometr PC");
    SetLabelFont(m_textPageTitle, BoldFont(20));
    sizer->Add(m_textPageTitle, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);

    auto* gridSizer = new wxBoxSizer(wxVERTICAL);
    m_grid = new wxGrid(m_textPage, wxID_ANY, wxDefaultPosition, wxSize(-1, 400),
                        wxVSCROLL | wxSIMPLE_BORDER);
    SetUpGrid();
    gridSizer->Add(m_grid, 1, wxALL | wxEXPAND | wxALIGN_CENTER_HORIZONTAL, 2);
    sizer->Add(gridSizer, 0, 0, 5);

    sizer->Add(0, 0, 1, wxEXPAND, 5);

    auto* portSizer = new wxBoxSizer(wxHORIZONTAL);
    m_portText = Field(m_textPage, wxTE_READONLY);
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
    m_notebook->AddPage(m_textPage, U8("Tryb Tekstowy"), true);
}

void GUIFrame::SetUpGrid() {
    // The grid shows the measurement store itself, which stays compact for
    // days of logging.
    m_grid->SetTable(new MeasurementTable(m_model), true, wxGrid::wxGridSelectCells);
    m_grid->EnableEditing(false);
    m_grid->EnableGridLines(true);
    m_grid->EnableDragGridSize(false);
    m_grid->SetMargins(0, 0);

    m_grid->EnableDragColMove(false);
    m_grid->EnableDragColSize(false);
    m_grid->SetColLabelSize(30);

    static const char* const kColumnLabels[10] = {
        "numer",    "czas",     "czujnik1", "czujnik2", "czujnik3",
        "czujnik4", "czujnik5", "czujnik6", "czujnik7", "czujnik8",
    };
    for (int col = 0; col < 10; ++col)
        m_grid->SetColLabelValue(col, U8(kColumnLabels[col]));
    m_grid->SetColLabelAlignment(wxALIGN_CENTRE, wxALIGN_CENTRE);
    SizeColumnsForDeviceTexts(m_grid);

    // Every row, not only the first 20, so appended rows look alike and the
    // grid keeps no per-row sizes.
    m_grid->SetDefaultRowSize(17, true);
    m_grid->EnableDragRowSize(false);
    m_grid->SetRowLabelSize(50);
    m_grid->SetRowLabelAlignment(wxALIGN_CENTRE, wxALIGN_CENTRE);

    m_grid->SetDefaultCellAlignment(wxALIGN_LEFT, wxALIGN_TOP);
    m_grid->SetMinSize(wxSize(-1, 400));
    m_grid->SetMaxSize(wxSize(-1, 400));
}

void GUIFrame::BuildGraphPage() {
    m_graphPage = Page(m_notebook);
    auto* sizer = new wxBoxSizer(wxVERTICAL);

    m_chartPanel = new wxPanel(m_graphPage, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                               wxSUNKEN_BORDER | wxTAB_TRAVERSAL);
    m_chartPanel->SetBackgroundColour(wxColour(0, 0, 0));
    sizer->Add(m_chartPanel, 1, wxEXPAND | wxALL, 5);

    auto* bottom = new wxBoxSizer(wxHORIZONTAL);
    auto* sensorTools = new KeyboardToolBar;
    sensorTools->Create(m_graphPage, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTB_HORIZONTAL);
    m_sensorToolBar = sensorTools;
    for (int n = 1; n <= 8; ++n) {
        // A check tool: pressed while its sensor's curve is shown.
        AddPlainTool(m_sensorToolBar, ID_TOOL_SENSOR1 - 1 + n,
                     wxString::Format("termometr_%d.bmp", n), wxString::Format("czujnik %d", n),
                     wxITEM_CHECK);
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
    m_notebook->AddPage(m_graphPage, U8("Tryb Graficzny"), false);
}

void GUIFrame::BuildExtendedPage() {
    m_extendedPage = Page(m_notebook);
    wxWindow* page = m_extendedPage;
    const wxColour buttonText(128, 128, 255);

    auto* pageSizer = new wxBoxSizer(wxVERTICAL);
    m_extendedPageTitle = Label(page, "8-kanałowy termometr PC tryb pracy rozszerzony");
    SetLabelFont(m_extendedPageTitle, BoldFont(20));
    pageSizer->Add(m_extendedPageTitle, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
    pageSizer->Add(0, 10, 0, 0, 5);

    auto* mainGrid = FlexGrid(3, 1);

    // Row 1: readings on the left, the device panel on the right.
    auto* row1 = FlexGrid(1, 3);
    auto* readings = new wxBoxSizer(wxVERTICAL);
    m_recordingCheck = new wxCheckBox(page, wxID_ANY, U8("START pomiarów z zapisem na kartę SD"),
                                      wxDefaultPosition, wxDefaultSize, 0);
    SetLabelFont(m_recordingCheck, BoldFont(10));
    m_recordingCheck->SetForegroundColour(wxColour(218, 81, 61));
    readings->Add(m_recordingCheck, 0, wxALL, 5);

    auto* values = FlexGrid(3, 2);
    auto* cycleStart = new wxBoxSizer(wxHORIZONTAL);
    m_cycleStartDateText = Field(page, wxTE_READONLY);
    cycleStart->Add(m_cycleStartDateText, 0, wxALL, 5);
    m_cycleStartTimeText = Field(page, wxTE_READONLY);
    cycleStart->Add(m_cycleStartTimeText, 0, wxALL, 5);
    values->Add(cycleStart, 1, wxEXPAND, 5);
    auto* cycleStartCaption = new wxBoxSizer(wxHORIZONTAL);
    m_cycleStartLabel = Label(page, "data i czas startu cyklu pomiarów");
    SetLabelFont(m_cycleStartLabel, BoldFont(10));
    cycleStartCaption->Add(m_cycleStartLabel, 0, wxALL, 5);
    values->Add(cycleStartCaption, 1, wxEXPAND, 5);

    auto* number = new wxBoxSizer(wxHORIZONTAL);
    m_measurementNumberText = Field(page, wxTE_READONLY);
    number->Add(m_measurementNumberText, 0, wxALL, 5);
    values->Add(number, 1, wxEXPAND, 5);
    auto* numberCaption = new wxBoxSizer(wxHORIZONTAL);
    m_measurementNumberLabel = Label(page, "numer kolejny pomiaru");
    SetLabelFont(m_measurementNumberLabel, BoldFont(10));
    numberCaption->Add(m_measurementNumberLabel, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    values->Add(numberCaption, 1, wxEXPAND, 5);

    auto* status = new wxBoxSizer(wxVERTICAL);
    m_statusText = Field(page, wxTE_READONLY | wxTE_MULTILINE);
    status->Add(m_statusText, 0, wxEXPAND | wxALL, 5);
    values->Add(status, 1, wxEXPAND, 5);
    auto* statusCaption = new wxBoxSizer(wxVERTICAL);
    m_statusLabel = Label(page, "status");
    SetLabelFont(m_statusLabel, BoldFont(10));
    statusCaption->Add(m_statusLabel, 0, wxALL, 5);
    values->Add(statusCaption, 1, wxEXPAND, 5);
    readings->Add(values, 1, wxEXPAND, 5);

    m_readRefreshButton = new wxButton(page, wxID_ANY, U8("ODŚWIEŻENIE ODCZYTU"), wxDefaultPosition,
                                       wxDefaultSize, 0);
    SetLabelFont(m_readRefreshButton, BoldFont(NormalSize()));
    m_readRefreshButton->SetForegroundColour(buttonText);
    readings->Add(m_readRefreshButton, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
    row1->Add(readings, 1, wxEXPAND, 5);

    row1->Add(50, 0, 0, wxALIGN_RIGHT | wxRIGHT, 5);

    m_devicePanel = new wxPanel(page, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                wxRAISED_BORDER | wxTAB_TRAVERSAL);
    auto* deviceSizer = FlexGrid(2, 1);
    auto* portGrid = new wxGridSizer(2, 2, 0, 0);
    const int portFlags = wxALIGN_CENTER_HORIZONTAL | wxLEFT | wxRIGHT | wxBOTTOM;
    m_comLabel = Label(m_devicePanel, "COM");
    portGrid->Add(m_comLabel, 0, portFlags, 5);
    m_speedLabel = Label(m_devicePanel, "szybkość");
    portGrid->Add(m_speedLabel, 0, portFlags, 5);
    m_comText = Field(m_devicePanel, wxTE_READONLY);
    portGrid->Add(m_comText, 0, portFlags, 5);
    m_speedText = Field(m_devicePanel, wxTE_READONLY);
    portGrid->Add(m_speedText, 0, portFlags, 5);
    deviceSizer->Add(portGrid, 1, wxEXPAND, 5);
    auto* identity = new wxBoxSizer(wxVERTICAL);
    m_deviceNumberLabel = Label(m_devicePanel, "numer urządzenia");
    identity->Add(m_deviceNumberLabel, 0, portFlags, 5);
    m_deviceNumberText = Field(m_devicePanel, wxTE_READONLY);
    identity->Add(m_deviceNumberText, 0, portFlags | wxEXPAND, 5);
    m_versionLabel = Label(m_devicePanel, "wersja");
    identity->Add(m_versionLabel, 0, portFlags, 5);
    m_versionText = Field(m_devicePanel, wxTE_READONLY);
    identity->Add(m_versionText, 0, portFlags | wxEXPAND, 5);
    deviceSizer->Add(identity, 1, wxEXPAND, 5);
    m_devicePanel->SetSizer(deviceSizer);
    m_devicePanel->Layout();
    deviceSizer->Fit(m_devicePanel);
    row1->Add(m_devicePanel, 0, wxALIGN_CENTER_VERTICAL | wxALIGN_RIGHT | wxALL, 5);
    mainGrid->Add(row1, 1, wxEXPAND, 5);

    // Row 2: the clock group.
    auto* clock = new wxBoxSizer(wxVERTICAL);
    m_clockLine =
        new wxStaticLine(page, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLI_HORIZONTAL);
    m_clockLine->SetForegroundColour(wxColour(0, 0, 0));
    clock->Add(m_clockLine, 0, wxEXPAND | wxALL, 5);
    m_clockTitle = Label(page, "ustawienie zegara RTC termometru");
    SetLabelFont(m_clockTitle, BoldFont(14));
    clock->Add(CentredTitle(m_clockTitle), 1, wxEXPAND, 5);
    auto* clockRow = new wxBoxSizer(wxHORIZONTAL);
    m_clockDateText = Field(page, wxTE_READONLY);
    clockRow->Add(m_clockDateText, 0, wxALL, 5);
    m_clockTimeText = Field(page, wxTE_READONLY);
    clockRow->Add(m_clockTimeText, 0, wxALL, 5);
    m_clockWeekdayText = Field(page, wxTE_READONLY);
    // Wide enough for the longest weekday: a cut "PONIEDZIAŁEK" reads as Sunday.
    wxSize weekday = m_clockWeekdayText->GetSizeFromTextSize(
        m_clockWeekdayText->GetTextExtent(U8("PONIEDZIAŁEK")).x);
    weekday.IncTo(m_clockWeekdayText->GetBestSize());
    m_clockWeekdayText->SetMinSize(weekday);
    clockRow->Add(m_clockWeekdayText, 0, wxALL, 5);
    auto* clockAccept = new wxBoxSizer(wxVERTICAL);
    m_clockSyncLabel = Label(page, "synchronizacja zegara RTC czasem systemowym");
    SetLabelFont(m_clockSyncLabel, BoldFont(10));
    clockAccept->Add(m_clockSyncLabel, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
    m_clockAcceptButton = new wxButton(page, wxID_ANY, U8("Akceptacja nowego ustawienia"),
                                       wxDefaultPosition, wxDefaultSize, 0);
    SetLabelFont(m_clockAcceptButton, BoldFont(NormalSize()));
    m_clockAcceptButton->SetForegroundColour(buttonText);
    clockAccept->Add(m_clockAcceptButton, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
    clockRow->Add(clockAccept, 1, wxEXPAND, 5);
    clock->Add(clockRow, 1, wxEXPAND, 5);
    mainGrid->Add(clock, 1, wxEXPAND, 5);

    // Row 3: the measurement period group.
    auto* period = new wxBoxSizer(wxVERTICAL);
    period->Add(0, 20, 0, 0, 5);
    m_periodLine =
        new wxStaticLine(page, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLI_HORIZONTAL);
    period->Add(m_periodLine, 0, wxEXPAND | wxTOP | wxBOTTOM | wxRIGHT, 5);
    m_periodTitle = Label(page, "ustawienie czasu pomiędzy kolejnymi pomiarami");
    SetLabelFont(m_periodTitle, BoldFont(14));
    period->Add(CentredTitle(m_periodTitle), 1, wxEXPAND, 5);
    m_autoPeriodCheck =
        new wxCheckBox(page, wxID_ANY, U8("pomiar automatyczny z ustawionym okresem"),
                       wxDefaultPosition, wxDefaultSize, 0);
    SetLabelFont(m_autoPeriodCheck, BoldFont(10));
    m_autoPeriodCheck->SetForegroundColour(wxColour(0, 128, 64));
    period->Add(m_autoPeriodCheck, 0, wxALL, 5);
    auto* periodRow = new wxBoxSizer(wxHORIZONTAL);
    const wxSize periodFieldSize(40, -1);
    m_periodHoursLabel = Label(page, "0-23h:");
    SetLabelFont(m_periodHoursLabel, BoldFont(10, wxFONTSTYLE_ITALIC));
    periodRow->Add(m_periodHoursLabel, 0, wxALL, 5);
    m_periodHoursText = Field(page, 0, periodFieldSize);
    periodRow->Add(m_periodHoursText, 0, wxALL, 5);
    m_periodMinutesLabel = Label(page, "0-59m:");
    SetLabelFont(m_periodMinutesLabel, BoldFont(10, wxFONTSTYLE_ITALIC));
    periodRow->Add(m_periodMinutesLabel, 0, wxALL, 5);
    m_periodMinutesText = Field(page, 0, periodFieldSize);
    periodRow->Add(m_periodMinutesText, 0, wxALL, 5);
    m_periodSecondsLabel = Label(page, "0-59s:");
    SetLabelFont(m_periodSecondsLabel, BoldFont(10, wxFONTSTYLE_ITALIC));
    periodRow->Add(m_periodSecondsLabel, 0, wxALL, 5);
    m_periodSecondsText = Field(page, 0, periodFieldSize);
    periodRow->Add(m_periodSecondsText, 0, wxALL, 5);
    auto* periodAccept = new wxBoxSizer(wxVERTICAL);
    m_periodLabel = Label(page, "okres pomiaru");
    SetLabelFont(m_periodLabel, BoldFont(10));
    periodAccept->Add(m_periodLabel, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
    m_periodAcceptButton = new wxButton(page, wxID_ANY, U8("Akceptacja nowego ustawienia"),
                                        wxDefaultPosition, wxDefaultSize, 0);
    SetLabelFont(m_periodAcceptButton, BoldFont(NormalSize()));
    m_periodAcceptButton->SetForegroundColour(buttonText);
    periodAccept->Add(m_periodAcceptButton, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
    periodRow->Add(periodAccept, 1, wxEXPAND, 5);
    period->Add(periodRow, 1, wxEXPAND, 5);
    period->Add(0, 0, 1, wxEXPAND, 5);
    mainGrid->Add(period, 1, wxEXPAND | wxLEFT, 5);

    pageSizer->Add(mainGrid, 1, wxEXPAND, 5);
    m_extendedPage->SetSizer(pageSizer);
    m_extendedPage->Layout();
    pageSizer->Fit(m_extendedPage);
    m_notebook->AddPage(m_extendedPage, U8("Tryb Rozszerzony"), false);
}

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
    m_notebook->Connect(wxEVT_LEFT_UP, wxMouseEventHandler(GUIFrame::OnNotebookLeftUp), nullptr,
                        this);
    m_notebook->Connect(wxEVT_COMMAND_NOTEBOOK_PAGE_CHANGED,
                        wxNotebookEventHandler(GUIFrame::OnPageChanged), nullptr, this);
    m_chartPanel->Connect(wxEVT_PAINT, wxPaintEventHandler(GUIFrame::OnChartPaint), nullptr, this);
    m_chartPanel->Connect(wxEVT_SIZE, wxSizeEventHandler(GUIFrame::OnChartSize), nullptr, this);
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
    m_autoRefreshButton->Connect(wxEVT_COMMAND_BUTTON_CLICKED,
                                 wxCommandEventHandler(GUIFrame::OnAutoRefreshButton), nullptr,
                                 this);
    m_recordingCheck->Connect(wxEVT_COMMAND_CHECKBOX_CLICKED,
                              wxCommandEventHandler(GUIFrame::OnRecordingCheck), nullptr, this);
    m_readRefreshButton->Connect(wxEVT_COMMAND_BUTTON_CLICKED,
                                 wxCommandEventHandler(GUIFrame::OnReadRefreshButton), nullptr,
                                 this);
    m_clockAcceptButton->Connect(wxEVT_COMMAND_BUTTON_CLICKED,
                                 wxCommandEventHandler(GUIFrame::OnClockAcceptButton), nullptr,
                                 this);
    m_autoPeriodCheck->Connect(wxEVT_COMMAND_CHECKBOX_CLICKED,
                               wxCommandEventHandler(GUIFrame::OnAutoPeriodCheck), nullptr, this);
    m_periodAcceptButton->Connect(wxEVT_COMMAND_BUTTON_CLICKED,
                                  wxCommandEventHandler(GUIFrame::OnPeriodAcceptButton), nullptr,
                                  this);
}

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
    m_autoRefreshButton->Disconnect(wxEVT_COMMAND_BUTTON_CLICKED,
                                    wxCommandEventHandler(GUIFrame::OnAutoRefreshButton), nullptr,
                                    this);
    m_recordingCheck->Disconnect(wxEVT_COMMAND_CHECKBOX_CLICKED,
                                 wxCommandEventHandler(GUIFrame::OnRecordingCheck), nullptr, this);
    m_readRefreshButton->Disconnect(wxEVT_COMMAND_BUTTON_CLICKED,
                                    wxCommandEventHandler(GUIFrame::OnReadRefreshButton), nullptr,
                                    this);
    m_clockAcceptButton->Disconnect(wxEVT_COMMAND_BUTTON_CLICKED,
                                    wxCommandEventHandler(GUIFrame::OnClockAcceptButton), nullptr,
                                    this);
    m_autoPeriodCheck->Disconnect(wxEVT_COMMAND_CHECKBOX_CLICKED,
                                  wxCommandEventHandler(GUIFrame::OnAutoPeriodCheck), nullptr,
                                  this);
    m_periodAcceptButton->Disconnect(wxEVT_COMMAND_BUTTON_CLICKED,
                                     wxCommandEventHandler(GUIFrame::OnPeriodAcceptButton), nullptr,
                                     this);
}
