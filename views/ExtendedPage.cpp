/*
 * Lays out the page for the device's extended mode and keeps its fields in step with the session.
 * A user's action goes from a control's handler to actions_, and what the device answers comes
 * back through the listener methods, which fill fields, show a status message or reset the gauge.
 * ClearPage withdraws the settings and ReadoutValues offers them again once values have arrived.
 * Two flags guard the period fields: writing_ marks text put in by the program, and periodTyped_
 * marks text the user has entered but not sent. Build has to run before any other method, because
 * it gives the control pointers their values.
 */
#include "views/ExtendedPage.h"

#include "extended/DeviceValues.h"
#include "toolkit/ProceduryOgolne.h"
#include "views/LayoutParts.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/gauge.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/statline.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace dazod8o {

namespace {

// The Polish texts in this file are UTF-8. Letting wxString convert a plain char pointer itself
// would use the current locale, which can spoil letters such as "Ś" or "ł".
wxString U8(const char* text) {
    return wxString::FromUTF8(text);
}

} // namespace

// The order in the body matters. Build creates the controls that the Bind calls dereference, and
// the page registers with the session last, so no session event can arrive while a field pointer
// is still unset.
ExtendedPage::ExtendedPage(wxWindow* notebook, DeviceSession& session, wxGauge* gauge)
    : wxPanel(notebook, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL),
      session_(session), actions_(session), gauge_(gauge) {
    SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_INACTIVEBORDER));
    Build();
    m_recordingCheck->Bind(wxEVT_CHECKBOX, &ExtendedPage::OnRecordingCheck, this);
    m_readRefreshButton->Bind(wxEVT_BUTTON, &ExtendedPage::OnReadRefreshButton, this);
    m_clockAcceptButton->Bind(wxEVT_BUTTON, &ExtendedPage::OnClockAcceptButton, this);
    m_autoPeriodCheck->Bind(wxEVT_CHECKBOX, &ExtendedPage::OnAutoPeriodCheck, this);
    m_periodAcceptButton->Bind(wxEVT_BUTTON, &ExtendedPage::OnPeriodAcceptButton, this);
    // What the user types into the period stays until it is sent.
    for (wxTextCtrl* field : {m_periodHoursText, m_periodMinutesText, m_periodSecondsText})
        field->Bind(wxEVT_TEXT, [this](wxCommandEvent& event) {
            // Clearing or writing a field raises the same text event as a key press, so writing_
            // tells the two apart. Once set, the flag survives later program writes: with
            // periodTyped_ true and writing_ true the result is still true. Only code that knows
            // the text was sent or replaced resets it.
            periodTyped_ = periodTyped_ || !writing_;
            event.Skip();
        });
    // The session holds a pointer to this page from here on, and the destructor does not take it
    // back. The session's owner has to end the notifications before the page is destroyed.
    session_.SetExtendedListener(this);
}

// The session may be gone by now (the frame that owns it goes before its
// children): the frame has stopped it telling this page.
ExtendedPage::~ExtendedPage() = default;

// Creates the controls and nests the sizers from the inside out: each group is filled first, then
// added to its row, and the rows go into mainGrid. Controls are children of the page except those
// on m_devicePanel. Windows are owned by their parent window and nested sizers by the sizer they
// are added to, so nothing is deleted by hand.
void ExtendedPage::Build() {
    wxWindow* page = this;
    const wxColour buttonText(128, 128, 255);

    auto* pageSizer = new wxBoxSizer(wxVERTICAL);
    m_extendedPageTitle = Label(page, "8-kanałowy termometr PC tryb pracy rozszerzony");
    SetLabelFont(m_extendedPageTitle, BoldFont(20));
    pageSizer->Add(m_extendedPageTitle, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
    pageSizer->Add(0, 10, 0, 0, 5);

    auto* mainGrid = FlexGrid(3, 1);

    // Row 1: readings on the left, the device panel on the right.
    auto* row1 = FlexGrid(1, 3);
    // The left column holds the recording switch, the grid of values and the refresh button, from
    // top to bottom. Only the grid has a proportion above zero, so it takes the extra height.
    auto* readings = new wxBoxSizer(wxVERTICAL);
    m_recordingCheck = new wxCheckBox(page, wxID_ANY, U8("START pomiarów z zapisem na kartę SD"),
                                      wxDefaultPosition, wxDefaultSize, 0);
    Named(m_recordingCheck, "recordingCheck");
    SetLabelFont(m_recordingCheck, BoldFont(10));
    m_recordingCheck->SetForegroundColour(wxColour(218, 81, 61));
    readings->Add(m_recordingCheck, 0, wxALL, 5);

    // Each row of this grid pairs a field with its caption on the right. Cells are filled in the
    // order of the Add calls, so a field and its caption must stay next to each other in the code.
    auto* values = FlexGrid(3, 2);
    auto* cycleStart = new wxBoxSizer(wxHORIZONTAL);
    m_cycleStartDateText = Field(page, wxTE_READONLY);
    Named(m_cycleStartDateText, "cycleStartDateText");
    cycleStart->Add(m_cycleStartDateText, 0, wxALL, 5);
    m_cycleStartTimeText = Field(page, wxTE_READONLY);
    Named(m_cycleStartTimeText, "cycleStartTimeText");
    cycleStart->Add(m_cycleStartTimeText, 0, wxALL, 5);
    values->Add(cycleStart, 1, wxEXPAND, 5);
    auto* cycleStartCaption = new wxBoxSizer(wxHORIZONTAL);
    m_cycleStartLabel = Label(page, "data i czas startu cyklu pomiarów");
    SetLabelFont(m_cycleStartLabel, BoldFont(10));
    cycleStartCaption->Add(m_cycleStartLabel, 0, wxALL, 5);
    values->Add(cycleStartCaption, 1, wxEXPAND, 5);

    auto* number = new wxBoxSizer(wxHORIZONTAL);
    m_measurementNumberText = Field(page, wxTE_READONLY);
    Named(m_measurementNumberText, "measurementNumberText");
    number->Add(m_measurementNumberText, 0, wxALL, 5);
    values->Add(number, 1, wxEXPAND, 5);
    auto* numberCaption = new wxBoxSizer(wxHORIZONTAL);
    m_measurementNumberLabel = Label(page, "numer kolejny pomiaru");
    SetLabelFont(m_measurementNumberLabel, BoldFont(10));
    numberCaption->Add(m_measurementNumberLabel, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    values->Add(numberCaption, 1, wxEXPAND, 5);

    auto* status = new wxBoxSizer(wxVERTICAL);
    // Multi-line because some status texts hold a line break, such as the one CommandsUnanswered
    // writes.
    m_statusText = Field(page, wxTE_READONLY | wxTE_MULTILINE);
    Named(m_statusText, "statusText");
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

    Named(m_readRefreshButton, "readRefreshButton");
    SetLabelFont(m_readRefreshButton, BoldFont(NormalSize()));
    m_readRefreshButton->SetForegroundColour(buttonText);
    readings->Add(m_readRefreshButton, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
    row1->Add(readings, 1, wxEXPAND, 5);

    row1->Add(50, 0, 0, wxALIGN_RIGHT | wxRIGHT, 5);

    // The panel is the parent of the port and identity controls, so it needs a sizer of its own.
    // The page's sizer places only the panel as a whole.
    m_devicePanel = new wxPanel(page, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                wxRAISED_BORDER | wxTAB_TRAVERSAL);
    auto* deviceSizer = FlexGrid(2, 1);
    // A grid sizer fills row by row: the two captions go in first and form the top row, then the
    // two fields land beneath them. Adding a caption and its field in turn would put them side by
    // side instead.
    auto* portGrid = new wxGridSizer(2, 2, 0, 0);
    const int portFlags = wxALIGN_CENTER_HORIZONTAL | wxLEFT | wxRIGHT | wxBOTTOM;
    m_comLabel = Label(m_devicePanel, "COM");
    portGrid->Add(m_comLabel, 0, portFlags, 5);
    m_speedLabel = Label(m_devicePanel, "szybkość");
    portGrid->Add(m_speedLabel, 0, portFlags, 5);
    m_comText = Field(m_devicePanel, wxTE_READONLY);
    Named(m_comText, "comText");
    portGrid->Add(m_comText, 0, portFlags, 5);
    m_speedText = Field(m_devicePanel, wxTE_READONLY);
    Named(m_speedText, "speedText");
    portGrid->Add(m_speedText, 0, portFlags, 5);
    deviceSizer->Add(portGrid, 1, wxEXPAND, 5);
    auto* identity = new wxBoxSizer(wxVERTICAL);
    m_deviceNumberLabel = Label(m_devicePanel, "numer urządzenia");
    identity->Add(m_deviceNumberLabel, 0, portFlags, 5);
    m_deviceNumberText = Field(m_devicePanel, wxTE_READONLY);
    Named(m_deviceNumberText, "deviceNumberText");
    identity->Add(m_deviceNumberText, 0, portFlags | wxEXPAND, 5);
    m_versionLabel = Label(m_devicePanel, "wersja");
    identity->Add(m_versionLabel, 0, portFlags, 5);
    m_versionText = Field(m_devicePanel, wxTE_READONLY);
    Named(m_versionText, "versionText");
    identity->Add(m_versionText, 0, portFlags | wxEXPAND, 5);
    deviceSizer->Add(identity, 1, wxEXPAND, 5);
    m_devicePanel->SetSizer(deviceSizer);
    m_devicePanel->Layout();
    // Fit gives the panel the size its contents ask for before it is placed in the row.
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
    Named(m_clockDateText, "clockDateText");
    clockRow->Add(m_clockDateText, 0, wxALL, 5);
    m_clockTimeText = Field(page, wxTE_READONLY);
    Named(m_clockTimeText, "clockTimeText");
    clockRow->Add(m_clockTimeText, 0, wxALL, 5);
    m_clockWeekdayText = Field(page, wxTE_READONLY);
    Named(m_clockWeekdayText, "clockWeekdayText");
    // Wide enough for the longest weekday: a cut "PONIEDZIAŁEK" reads as Sunday.
    wxSize weekday = m_clockWeekdayText->GetSizeFromTextSize(
        m_clockWeekdayText->GetTextExtent(U8("PONIEDZIAŁEK")).x);
    // IncTo keeps the larger value in each direction, so the field ends up no smaller than its
    // normal best size, even if the measured word needs less.
    weekday.IncTo(m_clockWeekdayText->GetBestSize());
    // Set as a minimum, so the sizer does not squeeze the field below the width just worked out.
    m_clockWeekdayText->SetMinSize(weekday);
    clockRow->Add(m_clockWeekdayText, 0, wxALL, 5);
    auto* clockAccept = new wxBoxSizer(wxVERTICAL);
    m_clockSyncLabel = Label(page, "synchronizacja zegara RTC czasem systemowym");
    SetLabelFont(m_clockSyncLabel, BoldFont(10));
    clockAccept->Add(m_clockSyncLabel, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
    m_clockAcceptButton = new wxButton(page, wxID_ANY, U8("Akceptacja nowego ustawienia"),
                                       wxDefaultPosition, wxDefaultSize, 0);
    Named(m_clockAcceptButton, "clockAcceptButton");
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
    Named(m_autoPeriodCheck, "autoPeriodCheck");
    SetLabelFont(m_autoPeriodCheck, BoldFont(10));
    m_autoPeriodCheck->SetForegroundColour(wxColour(0, 128, 64));
    period->Add(m_autoPeriodCheck, 0, wxALL, 5);
    auto* periodRow = new wxBoxSizer(wxHORIZONTAL);
    // Forty pixels are enough for the two digits a value may have; -1 leaves the height to the
    // toolkit.
    const wxSize periodFieldSize(40, -1);
    m_periodHoursLabel = Label(page, "0-23h:");
    SetLabelFont(m_periodHoursLabel, BoldFont(10, wxFONTSTYLE_ITALIC));
    periodRow->Add(m_periodHoursLabel, 0, wxALL, 5);
    // The three period fields are created without wxTE_READONLY, unlike the other fields on the
    // page, so they are the only ones that can receive typed text.
    m_periodHoursText = Field(page, 0, periodFieldSize);
    Named(m_periodHoursText, "periodHoursText");
    periodRow->Add(m_periodHoursText, 0, wxALL, 5);
    m_periodMinutesLabel = Label(page, "0-59m:");
    SetLabelFont(m_periodMinutesLabel, BoldFont(10, wxFONTSTYLE_ITALIC));
    periodRow->Add(m_periodMinutesLabel, 0, wxALL, 5);
    m_periodMinutesText = Field(page, 0, periodFieldSize);
    Named(m_periodMinutesText, "periodMinutesText");
    periodRow->Add(m_periodMinutesText, 0, wxALL, 5);
    m_periodSecondsLabel = Label(page, "0-59s:");
    SetLabelFont(m_periodSecondsLabel, BoldFont(10, wxFONTSTYLE_ITALIC));
    periodRow->Add(m_periodSecondsLabel, 0, wxALL, 5);
    m_periodSecondsText = Field(page, 0, periodFieldSize);
    Named(m_periodSecondsText, "periodSecondsText");
    periodRow->Add(m_periodSecondsText, 0, wxALL, 5);
    auto* periodAccept = new wxBoxSizer(wxVERTICAL);
    m_periodLabel = Label(page, "okres pomiaru");
    SetLabelFont(m_periodLabel, BoldFont(10));
    periodAccept->Add(m_periodLabel, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
    m_periodAcceptButton = new wxButton(page, wxID_ANY, U8("Akceptacja nowego ustawienia"),
                                        wxDefaultPosition, wxDefaultSize, 0);
    Named(m_periodAcceptButton, "periodAcceptButton");
    SetLabelFont(m_periodAcceptButton, BoldFont(NormalSize()));
    m_periodAcceptButton->SetForegroundColour(buttonText);
    periodAccept->Add(m_periodAcceptButton, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
    periodRow->Add(periodAccept, 1, wxEXPAND, 5);
    period->Add(periodRow, 1, wxEXPAND, 5);
    // An empty stretching item that takes up spare height together with the title and the row of
    // fields, which have the same proportion.
    period->Add(0, 0, 1, wxEXPAND, 5);
    mainGrid->Add(period, 1, wxEXPAND | wxLEFT, 5);

    pageSizer->Add(mainGrid, 1, wxEXPAND, 5);
    // SetSizer hands the whole sizer tree to the page. It has to come before Layout, which
    // arranges the children by the page's current sizer.
    SetSizer(pageSizer);
    Layout();
    pageSizer->Fit(this);
}

// Clear comes first because WriteText inserts at the cursor and would otherwise add to the old
// text. Both calls can raise a text event, so writing_ covers the pair and the period handler does
// not take them for typing. The name also hides wxWindow::Show(bool) inside this class, so showing
// or hiding the page from here needs the qualified base call.
void ExtendedPage::Show(wxTextCtrl* field, const wxString& text) {
    writing_ = true;
    field->Clear();
    field->WriteText(text);
    writing_ = false;
}

// The recording box is left out on purpose of use: while recording runs these six are disabled,
// and the box must stay available to switch recording off again.
void ExtendedPage::EnableClockAndPeriodControls(bool enable) {
    wxWindow* const all[6] = {m_clockAcceptButton, m_autoPeriodCheck,   m_periodHoursText,
                              m_periodMinutesText, m_periodSecondsText, m_periodAcceptButton};
    for (wxWindow* control : all)
        control->Enable(enable);
}

// The COM and speed fields are not in the list, so the port and speed reported during a search are
// still there after ExtendedConnected clears the page. The two check boxes are disabled but keep
// their ticks until the next read-out sets them.
void ExtendedPage::ClearPage() {
    wxTextCtrl* const fields[12] = {
        m_cycleStartDateText, m_cycleStartTimeText, m_measurementNumberText, m_statusText,
        m_clockDateText,      m_clockTimeText,      m_clockWeekdayText,      m_periodHoursText,
        m_periodMinutesText,  m_periodSecondsText,  m_deviceNumberText,      m_versionText,
    };
    // Held over the whole loop because clearing a period field raises a text event too. Without it
    // the page would be marked as holding typed text right after being emptied.
    writing_ = true;
    for (wxTextCtrl* field : fields)
        field->Clear();
    writing_ = false;
    // An unsent period is dropped together with its text; otherwise the next read-back would skip
    // the period fields and leave them blank.
    periodTyped_ = false;
    m_recordingCheck->Enable(false);
    EnableClockAndPeriodControls(false);
}

// The page is emptied before the session starts, so whatever the session reports while starting is
// not wiped afterwards.
void ExtendedPage::StartExtendedSession() {
    ClearPage();
    actions_.StartExtendedSession();
}

// Leaves the texts last read on the page and withdraws only the controls. ReadoutValues is what
// enables them again.
void ExtendedPage::SayNoLink() {
    ProceduryOgolne(gauge_).ShowStatusMessage(8);
    m_recordingCheck->Enable(false);
    EnableClockAndPeriodControls(false);
}

// The page's handlers.

void ExtendedPage::OnRecordingCheck(wxCommandEvent& event) {
    // The box has already changed when its event arrives, so GetValue gives the state the user
    // asked for, not the earlier one.
    const bool on = m_recordingCheck->GetValue();
    actions_.SetRecording(on);
    // Done before sending so that a failure has the last word: SayNoLink then disables the six
    // controls. In the opposite order, switching recording off over a lost link would enable them
    // again.
    EnableClockAndPeriodControls(!on);
    if (!actions_.SendSwitchSettings())
        SayNoLink();
    event.Skip();
}

// When actions_ does not allow a refresh, the click has no effect and the page keeps its contents.
void ExtendedPage::OnReadRefreshButton(wxCommandEvent&) {
    if (actions_.MayRefresh())
        StartExtendedSession();
}

// No field is read here. The displayed date, time and weekday are read-only and are not passed
// along as the new setting.
void ExtendedPage::OnClockAcceptButton(wxCommandEvent& event) {
    if (!actions_.AcceptClockSetting())
        SayNoLink();
    event.Skip();
}

// The new choice is stored in actions_ first, because SendSwitchSettings takes no arguments and is
// shared with the recording box.
void ExtendedPage::OnAutoPeriodCheck(wxCommandEvent& event) {
    actions_.SetAutomaticPeriod(m_autoPeriodCheck->GetValue());
    if (!actions_.SendSwitchSettings())
        SayNoLink();
    event.Skip();
}

// Passes the three texts on exactly as typed and acts on the outcome. Only Sent clears
// periodTyped_; after Wrong or NoLink the text still counts as the user's, so a read-back does not
// replace it before it can be corrected or sent again.
void ExtendedPage::OnPeriodAcceptButton(wxCommandEvent& event) {
    switch (actions_.AcceptPeriodSetting(m_periodHoursText->GetValue(),
                                         m_periodMinutesText->GetValue(),
                                         m_periodSecondsText->GetValue())) {
    case TrybSerwisowy::PeriodOutcome::Sent:
        periodTyped_ = false; // the device has it now: read back, it shows as it holds it
        break;
    case TrybSerwisowy::PeriodOutcome::Wrong:
        ProceduryOgolne(gauge_).ShowStatusMessage(4);
        break;
    case TrybSerwisowy::PeriodOutcome::NoLink:
        SayNoLink();
        break;
    }
    event.Skip();
}

// What the session tells.

void ExtendedPage::ExtendedBusy() {
    // Only the status changes; values already on the page stay as they were.
    Show(m_statusText, U8("Port zajęty, spróbuj ponownie"));
}

void ExtendedPage::ExtendedPortReached(int port) {
    Show(m_comText, wxString::Format("%i", port));
}

// Called for each port and speed tried, so the speed field shows the latest attempt, which need
// not be the one that answers.
void ExtendedPage::ExtendedTrying(int port, int baud) {
    Show(m_speedText, wxString::Format("%i", baud));
    // Each probe waits for its answer: say what is being tried.
    Show(m_statusText, wxString::Format(U8("Szukanie termometru: COM%i, %i bodów"), port, baud));
    // Update repaints the field at once. Without it the new text would wait for the event loop,
    // which does not run while a probe is holding this thread.
    m_statusText->Update();
}

// Removes the text of the search that led here, leaving the page empty for the read-out.
void ExtendedPage::ExtendedConnected() {
    ClearPage();
}

void ExtendedPage::ExtendedNotFound() {
    ProceduryOgolne(gauge_).ShowStatusMessage(0);
}

// A speed of zero or less means there is none to show, so the field keeps its earlier content.
void ExtendedPage::ExtendedLink(int port, int baud) {
    Show(m_comText, wxString::Format("%i", port));
    if (baud > 0)
        Show(m_speedText, wxString::Format("%i", baud));
}

void ExtendedPage::CommandProgress(const ScriptProgress& progress) {
    Show(m_statusText, TrybSerwisowy::ProgressText(progress));
    // Painted immediately so that each step can be seen even if the next one starts before the
    // event loop gets its turn.
    m_statusText->Update();
}

void ExtendedPage::DeviceRefuses(int why) {
    // The page stays empty: no read-out's progress is left in it.
    Show(m_statusText, wxEmptyString);
    // Reason 1 selects message 1, and any other value selects message 2; for example, a reason of
    // 5 also shows message 2.
    ProceduryOgolne(gauge_).ShowStatusMessage(why == 1 ? 1 : 2);
}

// Turns the raw values into texts once and spreads them over the page. The period is replaced
// unless this is a read-back and the user has unsent text: with readBack true and periodTyped_
// true it is kept, while readBack false replaces it whatever the flag says.
void ExtendedPage::ReadoutValues(const DeviceReadout& values, bool readBack) {
    const TrybSerwisowy::Readout shown = TrybSerwisowy::ShowReadout(values);
    // A period typed and not sent yet is the user's: a read-back after
    // another setting leaves it.
    if (!readBack || !periodTyped_) {
        Show(m_periodHoursText, shown.periodHours);
        Show(m_periodMinutesText, shown.periodMinutes);
        Show(m_periodSecondsText, shown.periodSeconds);
        // Show does not touch this flag, so it is cleared explicitly now that the fields hold the
        // device's own values.
        periodTyped_ = false;
    }
    Show(m_cycleStartDateText, shown.cycleStartDate);
    Show(m_cycleStartTimeText, shown.cycleStartTime);
    Show(m_measurementNumberText, shown.measurementNumber);
    Show(m_clockTimeText, shown.clockTime);
    Show(m_clockDateText, shown.clockDate);
    Show(m_clockWeekdayText, shown.clockWeekday);
    Show(m_deviceNumberText, shown.deviceNumber);
    Show(m_versionText, shown.version);
    // SetValue does not raise a check box event, so showing the device's state does not send it
    // back as a new setting.
    m_autoPeriodCheck->SetValue(shown.automaticPeriod);
    Show(m_statusText, shown.status);
    // ClearPage disabled this box; it becomes usable only here, when its tick is about to match
    // the device.
    m_recordingCheck->Enable(true);
    m_recordingCheck->SetValue(shown.recording);
    // Recording on: the clock and the period stay as they are.
    EnableClockAndPeriodControls(!shown.recording);
}

void ExtendedPage::SettingsMade() {
    ProceduryOgolne(gauge_).ShowStatusMessage(3);
}

void ExtendedPage::SequenceEnded() {
    ProceduryOgolne(gauge_).UpdateProgress(kProgressReset, 0);
}

// Changes the status text only; the values and the enabled state of the controls are left alone.
void ExtendedPage::CommandsUnanswered() {
    Show(m_statusText, U8("Brak odpowiedzi na polecenia,\npomiary trwają dalej."));
}

// Resets the gauge as well as giving the message, so a bar stopped partway does not look like work
// still going on.
void ExtendedPage::LinkSilent() {
    ProceduryOgolne messages(gauge_);
    messages.ShowStatusMessage(8);
    messages.UpdateProgress(kProgressReset, 0);
}

} // namespace dazod8o
