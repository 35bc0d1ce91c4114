#include "app/Dazod8OFrame.h"

#include "alarms/AlarmActions.h"
#include "base/FileReplace.h"

#include "alarms/AlarmActions.h"
#include "link/SysTime.h"
#include "readings/SensorNames.h"
#include "recording/Recorder.h"
#include "services/ProgramConfig.h"
#include "toolkit/AppIcon.h"
#include "toolkit/Boxes.h"
#include "toolkit/Choosers.h"
#include "toolkit/ToolkitLook.h"
#include "views/AcknowledgeDialog.h"
#include "views/AlarmDialog.h"
#include "views/AlarmLogDialog.h"
#include "views/AuditTrailDialog.h"
#include "views/ChartView.h"
#include "views/ExtendedPage.h"
#include "views/MeasurementTable.h"
#include "views/PublishDialog.h"
#include "views/SensorNamesDialog.h"
#include "views/WindowCommands.h"
#include "views/Wykresy.h"

#include <algorithm>
#include <vector>
#include <wx/button.h>
#include <wx/containr.h>
#include <wx/dcclient.h>
#include <wx/filedlg.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/grid.h>
#include <wx/image.h>
#include <wx/infobar.h>
#include <wx/menu.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

using namespace dazod8o;

namespace {

enum { kTextPage = 0, kGraphPage = 1, kExtendedPage = 2 };

const char* const kAutoRefreshOff = "WŁĄCZ";
const char* const kAutoRefreshOn = "WYŁĄCZ";

wxString U8(const char* text) {
    return wxString::FromUTF8(text);
}

// A stop takes effect at once; the bound only guards against a toolkit that
// reports otherwise.
void WaitUntilStopped(wxTimer* timer) {
    for (int i = 0; timer && timer->IsRunning() && i < 1000; ++i)
        SleepMs(1);
}

} // namespace

Dazod8OFrame::Dazod8OFrame(wxWindow* parent)
    : Dazod8OFrame(parent, std::make_unique<MeasurementModel>()) {}

Dazod8OFrame::Dazod8OFrame(wxWindow* parent, std::unique_ptr<MeasurementModel> model)
    : GUIFrame(parent, *model, wxID_ANY, wxT("Dazod8O"), wxDefaultPosition, wxSize(800, 620),
               wxDEFAULT_FRAME_STYLE | wxTAB_TRAVERSAL),
      model_(std::move(model)) {
    {
        AuditTrail::Options auditing;
        auditing.file = DefaultAlarmLogPath().parent_path() / "dziennik.csv";
        std::error_code ignored;
        std::filesystem::create_directories(auditing.file.parent_path(), ignored);
        auditing.program = "Dazod8O";
        auditing.version = DAZOD8O_VERSION;
        audit_ = std::make_unique<AuditTrail>(std::move(auditing));
        auditAlarms_ = std::make_unique<AuditAlarms>(*audit_);
        uart_.SetAudit(audit_.get());
        measurementFiles_.SetAudit(audit_.get());
        recording_.SetAudit(audit_.get());
        notifications_.SetAudit(audit_.get());
    }
    KeepToolButtonsStill();
    extendedPage_ = new ExtendedPage(m_notebook, session_, m_gauge);
    extendedPage_->SetAudit(audit_.get());
    m_notebook->AddPage(extendedPage_, U8("Tryb Rozszerzony"), false);
    files_.ShowProgressOn(m_gauge);
    workbooks_.ShowProgressOn(m_gauge);
#if DAZOD8O_REPORT
    reports_.ShowProgressOn(m_gauge);
#endif
    // The panel's first handler from now on.
    chartView_ = new ChartView(m_chartPanel, *model_, folders_);
    RegisterConsumers();
    recording_.Start();
    publishing_.Start(session_);
    AddAlarmNotice();
    // The names the site gave its sensors, as the configuration file keeps them.
    model_->SetNames(ReadSensorNames(ReadProgramConfig()));
    model_->AddListener(namesShown_);
    AddCommands();
    Bind(wxEVT_CHAR_HOOK, &Dazod8OFrame::OnCharHook, this);
    ShowSensorToolStates();
    RoomForTheLongerRefreshLabel();
    session_.SetListener(&uart_);
}

Dazod8OFrame::~Dazod8OFrame() {
    model_->RemoveListener(namesShown_);
    // The session goes before the window's children: the page stops hearing it.
    session_.SetListener(nullptr);
    session_.SetExtendedListener(nullptr);
    files_.EndNow();
#if DAZOD8O_REPORT
    reports_.Abandon();
#endif
    alarms_.Finish();
    notifications_.Finish();
    publishing_.Finish();
    recording_.Finish();
    audit_->End(closedHow_); // after the alarms' ends
    workbooks_.Abandon();    // a window gone without closing: its file keeps its old content
    readings_.Disconnect();
    frameTimers_.Destroy();
    ChartView::Detach(m_chartPanel);
    // The m_grid's table goes while the model it shows is still here.
    m_grid->SetTable(nullptr);
}

MeasurementTable& Dazod8OFrame::GridTable() {
    return *static_cast<MeasurementTable*>(m_grid->GetTable());
}

void Dazod8OFrame::RegisterConsumers() {
    // Where readings go: the table places each one, then every consumer is
    // handed it in this order. A new consumer is registered here, and only
    // here.
    readings_.SetTable(model_.get());
    ReadingConsumer* const consumers[] = {
        &model_->ChartConsumer(),      // the chart's index, before the chart looks
        chartView_,                    // the chart follows new rows
        &recording_.Consumer(),        // every reading on disk...
        &recording_.UnsavedConsumer(), // ...and counted until a save covers it
        &publishing_.Consumer(),       // the broker
        &alarms_.Consumer(),           // judged against the limits
    };
    for (ReadingConsumer* consumer : consumers)
        readings_.Add(*consumer);
    // Whoever reacts to alarms, in the order each is told.
    AlarmNewsConsumer* const alarmConsumers[] = {
        &alarms_.NoticeConsumer(),                    // the notice, the title and the sound
        &notifications_.Consumer(),                   // e-mail and the web hook
        &publishing_.AlarmConsumer(alarms_.Keeper()), // the broker
        auditAlarms_.get(),                           // the audit trail
    };
    for (AlarmNewsConsumer* consumer : alarmConsumers)
        alarms_.Keeper().Add(*consumer);
}

// Alarms: their notice under the toolbar (no room taken while hidden).
void Dazod8OFrame::AddAlarmNotice() {
    // A container for Tab: it goes into the notice to its button (Enter or
    // Space acknowledges) and on out of it, either way.
    auto* notice = new wxNavigationEnabled<wxInfoBarGeneric>;
    notice->Create(this, wxID_ANY);
    notice->SetShowHideEffects(wxSHOW_EFFECT_NONE, wxSHOW_EFFECT_NONE);
    // Acknowledged in Polish: the toolkit's own button would read "Close".
    notice->AddButton(wxID_CLOSE, wxString::FromUTF8("Przyjmuję do wiadomości"));
    GetSizer()->Insert(1, notice, wxSizerFlags().Expand());
    // The notice hides itself when acknowledged, taking the focus of its
    // button along.
    notice_ = notice;
    notice->Bind(
        wxEVT_BUTTON,
        [this](wxCommandEvent& event) {
            if (!AcknowledgeAlarms())
                return;   // given up: the notice stays
            event.Skip(); // the notice's own handler hides it
            CallAfter([this] { KeepKeysAlive(); });
        },
        wxID_CLOSE);
    // Home Assistant's alarm of each sensor with limits.
    alarms_.OnSettingsTaken([this](const AlarmSettings& settings) {
        std::uint8_t sensors = 0;
        for (int n = 0; n < kSensors; ++n)
            if (settings.sensors[n].On())
                sensors = static_cast<std::uint8_t>(sensors | 1u << n);
        publishing_.SetAlarmSensors(sensors);
    });
    const std::string unread = notifications_.Start();
    alarms_.Start(notice, session_, *model_, unread);
    alarms_.Keeper().SetReminder(std::chrono::milliseconds(
        static_cast<std::int64_t>(notifications_.Settings().reminderMinutes * 60000)));
}

namespace {

std::map<std::string, std::string> NotifyKeys(const NotifySettings& n) {
    std::string to;
    for (const std::string& address : n.to)
        to += (to.empty() ? "" : ",") + address;
    char reminder[32];
    std::snprintf(reminder, sizeof reminder, "%g", n.reminderMinutes);
    return {{"smtp", n.smtp},
            {"smtp_tls", n.smtpTlsRequired ? "wymagane" : ""},
            {"smtp_haslo_plik", n.smtpPasswordFile},
            {"email_od", n.from},
            {"email_do", to},
            {"webhook", n.webhook},
            {"webhook_format", n.ntfy ? "ntfy" : ""},
            {"przypomnienie", reminder}};
}

std::map<std::string, std::string> PublishKeys(const PublishSettings& p) {
    return {{"wlaczone", p.on ? "tak" : "nie"},
            {"adres", p.url},
            {"haslo", p.password.empty() ? "" : "(ustawione)"},
            {"homeassistant", p.homeAssistant ? "tak" : "nie"},
            {"nazwa", p.name}};
}

std::map<std::string, std::string> NameKeys(const SensorNames& names) {
    std::map<std::string, std::string> keys;
    for (int n = 0; n < kSensors; ++n)
        keys["T" + std::to_string(n + 1)] = names.Name(n);
    return keys;
}

} // namespace

void Dazod8OFrame::RecordSettingsAround(int id) {
    // Each setting the dialog changed, old and new, once it is taken.
    const AlarmSettings alarmsBefore = alarms_.Settings();
    const auto notifyBefore = NotifyKeys(notifications_.Settings());
    const auto publishBefore = PublishKeys(publishing_.Settings());
    const auto namesBefore = NameKeys(model_->Names());
    if (id == ID_ALARMS)
        EditAlarms(this, alarms_, &notifications_);
    else if (id == ID_PUBLISHING)
        EditPublishing(this, publishing_);
    else
        EditSensorNames(this, *model_);
    const std::pair<const char*, std::string> changes[] = {
        {"alarmy", ChangedAlarmSettings(alarmsBefore, alarms_.Settings())},
        {"powiadomienia", ChangedKeys(notifyBefore, NotifyKeys(notifications_.Settings()))},
        {"publikowanie", ChangedKeys(publishBefore, PublishKeys(publishing_.Settings()))},
        {"nazwy czujników", ChangedKeys(namesBefore, NameKeys(model_->Names()))},
    };
    for (const auto& [group, change] : changes)
        if (!change.empty())
            audit_->Record(audit::kSetting, std::string(group) + ": " + change);
}

void Dazod8OFrame::RunWindowCommand(int id) {
    switch (id) {
    case ID_ALARMS:
    case ID_PUBLISHING:
    case ID_SENSOR_NAMES:
        RecordSettingsAround(id);
        break;
#if DAZOD8O_REPORT
    case ID_REPORT:
        MakeReport();
        break;
#endif
    case ID_PAGE_TEXT:
    case ID_PAGE_CHART:
    case ID_PAGE_EXTENDED:
        ShowPageByKey(id - ID_PAGE_TEXT);
        break;
    case ID_ACKNOWLEDGE:
        // As the notice's button: nothing while there is neither.
        if ((notice_ && notice_->IsShown()) || alarms_.Keeper().Unacknowledged() > 0) {
            if (AcknowledgeAlarms()) {
                if (notice_ && notice_->IsShown())
                    notice_->Dismiss();
                CallAfter([this] { KeepKeysAlive(); });
            }
        }
        break;
    case ID_ALARM_LOG:
        ShowAlarmLog(this, DefaultAlarmLogPath(), model_->Names());
        break;
    case ID_AUDIT_TRAIL:
        ShowAuditTrail(this, audit_->File());
        break;
    default:
        break;
    }
}

bool Dazod8OFrame::AcknowledgeAlarms() {
    if (alarms_.Keeper().Unacknowledged() == 0) {
        alarms_.NoticeClosed();
        return true;
    }
    std::vector<std::string> waiting;
    for (const AlarmEvent& alarm : alarms_.Active())
        waiting.push_back(AlarmText(alarm));
    AcknowledgeDialog dialog(this, waiting);
    if (dialog.ShowModal() != wxID_OK || !dialog.Accept())
        return false;
    alarms_.Acknowledge(dialog.Who(), dialog.Comment());
    return true;
}

void Dazod8OFrame::ShowTableMenu(const wxPoint& at) {
    wxMenu menu;
    AppendWindowCommands(menu);
    RunWindowCommand(ShowProgramMenu(m_grid, menu, at));
}

void Dazod8OFrame::AddCommands() {
    std::vector<wxAcceleratorEntry> keys;
    for (const WindowCommand& command : WindowCommands()) {
        if (command.key != 0)
            keys.emplace_back(command.flags, command.key, command.id);
        // A tool's tooltip names its key; the sensors' name theirs with the
        // sensor's name.
        if (command.key != 0 && command.id >= ID_TOOL_SEARCH && command.id < ID_TOOL_SENSOR1)
            m_toolBar->SetToolShortHelp(command.id, m_toolBar->GetToolShortHelp(command.id) +
                                                        wxT(" (") + KeyName(command) + wxT(")"));
        // The tools' own ids already reach their handlers.
        if (command.id >= ID_ALARMS)
            Bind(
                wxEVT_MENU, [this](wxCommandEvent& event) { RunWindowCommand(event.GetId()); },
                command.id);
    }
    ShowSensorToolTips();
    SetAcceleratorTable(wxAcceleratorTable(static_cast<int>(keys.size()), keys.data()));

    // The table's menu, from the mouse and from the keyboard.
    m_grid->Bind(wxEVT_GRID_CELL_RIGHT_CLICK,
                 [this](wxGridEvent& event) { ShowTableMenu(event.GetPosition()); });
    // The same menu from the keyboard, below the current cell.
    m_grid->Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& event) {
        if (!IsMenuKey(event)) {
            event.Skip();
            return;
        }
        const wxGridCellCoords cell = m_grid->GetGridCursorCoords();
        wxRect rect = m_grid->CellToRect(std::max(0, cell.GetRow()), std::max(0, cell.GetCol()));
        const wxPoint at = m_grid->GetGridWindow()->GetPosition() +
                           m_grid->CalcScrolledPosition(rect.GetBottomLeft());
        ShowTableMenu(at);
    });
}

#if DAZOD8O_REPORT
void Dazod8OFrame::MakeReport() {
    if (reports_.Running()) {
        ShowBox(U8("Raport jest jeszcze zapisywany."), U8("Raport PDF"), wxOK | wxICON_INFORMATION);
        return;
    }
    // The sensors shown on the chart, whatever the last report had; all of
    // them while the chart shows none (as it starts).
    ReportChoices choices = reportChoices_;
    choices.sensors = model_->SensorMask() ? model_->SensorMask() : 0xFFu;
    ReportDialog dialog(this, choices, *model_, chartView_ ? chartView_->Shown() : ChartShown{},
                        ReportNowLocalMs());
    // Accepted again: a dialog answered without being shown has not read its
    // fields yet.
    if (dialog.ShowModal() != wxID_OK || !dialog.Accept())
        return;
    reportChoices_ = dialog.Choices();
    const std::optional<wxFileName> name = ChooseSaveName(
        {this, U8("Zapis raportu do pliku PDF"), folders_.Current(), wxT("Dazod8O_raport"),
         wxT("PDF (*.pdf)|*.pdf"), wxFD_SAVE | wxFD_OVERWRITE_PROMPT},
        wxT("pdf"), folders_.last);
    if (!name)
        return;
    const wxString path = name->GetFullPath();
    // The table may have been cleared or replaced while the file was chosen.
    if (dialog.LastRow() >= static_cast<std::size_t>(std::max(0, model_->RowsInUse()))) {
        FileErrorBox(U8("Błąd zapisu raportu"), path,
                     U8("Tabela zmieniła się w czasie wyboru pliku."));
        return;
    }
    ReportJob job = ReportJobFor(reportChoices_, dialog.FirstRow(), dialog.LastRow());
    job.output = FileSystemPath(path);
    AuditTrail* audit = audit_.get();
    ReportWriting* reports = &reports_;
    reports_.Start(
        *model_, std::move(job), [path, audit, reports](bool written, const std::string& problem) {
            if (written)
                audit->RecordFile(audit::kReport, FileSystemPath(path),
                                  "ID raportu " + reports->LastReportId());
            // Given up by the user: nothing to say.
            if (!written && !problem.empty())
                FileErrorBox(U8("Błąd zapisu raportu"), path, wxString::FromUTF8(problem.c_str()));
        });
}

ReportJob Dazod8OFrame::ReportJobFor(const ReportChoices& choices, std::size_t firstRow,
                                     std::size_t lastRow) {
    ReportJob job;
    job.firstRow = firstRow;
    job.lastRow = lastRow;
    std::int64_t from = 0, to = 0;
    if (AskedPeriodOfChoice(choices, ReportNowLocalMs(), from, to)) {
        job.askedFromMs = from;
        job.askedToMs = to;
    }
    job.sensors = choices.sensors;
    job.title = choices.title;
    job.checkedBy = choices.checkedBy;
    // The number the extended mode read, and the name publishing keeps for
    // the device (else the port it was found on). Neither before a search.
    const std::string& number = session_.Values().number;
    if (const std::size_t first = number.find_first_not_of(' '); first != std::string::npos)
        job.deviceNumber = number.substr(first, number.find_last_not_of(' ') - first + 1);
    if (!publishing_.Settings().name.empty())
        job.deviceName = publishing_.Settings().name;
    else if (session_.Port() > 0)
        job.deviceName = "COM" + std::to_string(session_.Port());
    job.names = model_->Names();
    job.limits = alarms_.Settings();
    job.version = DAZOD8O_VERSION;
    job.madeAt = ReceiptNow();
    job.alarmLog = DefaultAlarmLogPath();
    job.settings = ProgramConfigPath();
    job.trail = audit_->File();
    if (Recorder* recorder = recording_.TheRecorder(); recorder && !recorder->Current().empty())
        job.gaps = std::filesystem::path(recorder->Current()).replace_extension(kGapsExtension);
    return job;
}
#endif

void Dazod8OFrame::ShowSensorToolTips() {
    for (int n = 0; n < 8; ++n)
        m_sensorToolBar->SetToolShortHelp(
            ID_TOOL_SENSOR1 + n,
            wxString::FromUTF8(model_->Names().Or(n, "czujnik " + std::to_string(n + 1))) +
                wxT(" (") + KeyNameOf(ID_TOOL_SENSOR1 + n) + wxT(")"));
}

// Only a click on the tabs reads the device out: a page reached by a key (or
// the tabs' arrow keys) just shows, and "ODŚWIEŻENIE ODCZYTU" reads it.
void Dazod8OFrame::ShowPageByKey(int page) {
    m_notebook->SetSelection(static_cast<size_t>(page));
}

void Dazod8OFrame::KeepKeysAlive() {
    // A focus left on a control that is gone or hidden (the notice's button,
    // a page left behind) takes the keys with it: the tabs take it instead.
    wxWindow* focus = FindFocus();
    if (!focus || !focus->IsShownOnScreen() || wxGetTopLevelParent(focus) != this)
        m_notebook->SetFocus();
}

// The button's label changes with a click: room for the longer one.
void Dazod8OFrame::RoomForTheLongerRefreshLabel() {
    wxSize button = m_autoRefreshButton->GetEffectiveMinSize();
    button.x += std::max(0, m_autoRefreshButton->GetTextExtent(U8(kAutoRefreshOn)).x -
                                m_autoRefreshButton->GetTextExtent(U8(kAutoRefreshOff)).x);
    m_autoRefreshButton->SetMinSize(button);
}

void Dazod8OFrame::FitPages() {
    room_.FitPages();
}

void Dazod8OFrame::ActivationStep() {
    if (!frameTimers_.step) {
        // Once per process: a second frame finds them there.
        if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
            wxInitAllImageHandlers();
        frameTimers_.Create(this);
        Connect(ID_STEP_TIMER, wxEVT_TIMER, wxTimerEventHandler(Dazod8OFrame::OnStepTimer));
        Connect(ID_TIMEOUT_TIMER, wxEVT_TIMER, wxTimerEventHandler(Dazod8OFrame::OnTimeoutTimer));
        Connect(ID_POLL_TIMER, wxEVT_TIMER, wxTimerEventHandler(Dazod8OFrame::OnPollTimer));
        Connect(ID_REFRESH_TIMER, wxEVT_TIMER, wxTimerEventHandler(Dazod8OFrame::OnRefreshTimer));
        // The dialogs start in this folder: copies a killed save left there
        // are not left for ever.
        RemoveStaleParts(FileSystemPath(wxGetCwd()));
    }
    folders_.start = wxGetCwd();
    // A box that came or went: a sequence with the device in command mode is
    // never left there.
    session_.SettleSequence();
}

void Dazod8OFrame::EnsureStarted() {
    if (!frameTimers_.step)
        ActivationStep();
}

void Dazod8OFrame::OnActivate(wxActivateEvent&) {
    ActivationStep();
}

bool Dazod8OFrame::FilesLetClose(wxCloseEvent& event) {
    if (!files_.Busy())
        return true;
    // A load is given up; a save is let finish, so nothing is half-written.
    files_.CancelLoad();
    if (!event.CanVeto()) {
        files_.EndNow();
        return true;
    }
    event.Veto();
    files_.CloseWhenDone(this);
    return false;
}

void Dazod8OFrame::OnCharHook(wxKeyEvent& event) {
    if (event.GetKeyCode() == WXK_ESCAPE && event.GetModifiers() == wxMOD_NONE) {
        if (files_.CancelLoad())
            return;
#if DAZOD8O_REPORT
        if (reports_.Cancel())
            return;
#endif
    }
    event.Skip();
}

void Dazod8OFrame::OnClose(wxCloseEvent& event) {
    // Before the question: a file still being written may be what it is about.
    if (!FilesLetClose(event))
        return;
    // Readings never saved are asked about, unless the system forces the
    // close: the recording holds them either way.
    if (event.CanVeto() && !recording_.MayCloseWithUnsavedReadings([this] {
            return uart_.SaveMeasurementFile(*model_, files_, folders_.Current(), recording_,
                                             workbooks_);
        })) {
        event.Veto();
        return;
    }
    // The save just asked for: the window closes once it is on disk.
    if (!FilesLetClose(event))
        return;
    // A workbook still being written: the window closes once it is on disk.
    if (workbooks_.BeingWritten()) {
        if (event.CanVeto()) {
            event.Veto();
            workbooks_.CloseWhenWritten(this);
            return;
        }
        workbooks_.Abandon();
    }
#if DAZOD8O_REPORT
    // A report being written is given up: the table it was made of stays.
    reports_.Abandon();
#endif
    Timery timers(frameTimers_);
    if (frameTimers_.step && frameTimers_.step->IsRunning())
        timers.StopStepTimer();
    if (frameTimers_.timeout && frameTimers_.timeout->IsRunning())
        timers.StopTimeoutTimer();
    if (frameTimers_.poll && frameTimers_.poll->IsRunning())
        timers.StopPollTimer();
    if (frameTimers_.refresh && frameTimers_.refresh->IsRunning())
        timers.StopRefreshTimer(wxEmptyString, nullptr);
    // Rather than a fixed pause, wait for the worker to have closed the port.
    session_.Stop();
    recording_.Finish(); // before a forced end of the session ends the process
    closedHow_ =
        event.CanVeto() ? "zamknięty" : "zamknięty przez system (koniec sesji albo sygnał)";
    Destroy();
}

void Dazod8OFrame::OnStepTimer(wxTimerEvent&) {
    session_.OnStepTimer();
}

void Dazod8OFrame::OnTimeoutTimer(wxTimerEvent&) {
    session_.OnTimeoutTimer();
}

void Dazod8OFrame::OnPollTimer(wxTimerEvent&) {
    session_.OnPollTimer();
}

void Dazod8OFrame::OnRefreshTimer(wxTimerEvent&) {
    if (!autoRefresh_)
        return;
    // Drawn by the paint handler: a client DC draws nothing on some desktops
    // (GTK on Wayland).
    m_chartPanel->Refresh(true);
    Timery(frameTimers_).StartRefreshTimer();
}

void Dazod8OFrame::OnToolSearch(wxCommandEvent& event) {
    if (event.GetId() != ID_TOOL_SEARCH)
        return;
    if (files_.Loading() && SayFileStillBusy(files_))
        return;
    if (frameTimers_.step && frameTimers_.step->IsRunning())
        Timery(frameTimers_).StopStepTimer();
    SleepMs(200);
    if (m_notebook->GetSelection() == kExtendedPage)
        return;
    session_.Search();
}

void Dazod8OFrame::OnToolMeasure(wxCommandEvent& event) {
    if (event.GetId() != ID_TOOL_MEASURE)
        return;
    if (!m_portText->GetLineText(0).Contains(wxT("OK")) ||
        m_notebook->GetSelection() == kExtendedPage)
        return;
    uart_.QueueMeasureCommand();
}

void Dazod8OFrame::OnToolRefresh(wxCommandEvent& event) {
    if (event.GetId() != ID_TOOL_REFRESH)
        return;
    const int page = m_notebook->GetSelection();
    // The table a load would fall back on stays as it is.
    if (page == kTextPage && files_.Loading() && SayFileStillBusy(files_))
        return;
    if (page == kTextPage)
        uart_.ClearMeasurementTable(0);
    else if (page == kGraphPage)
        m_chartPanel->Refresh(true);
}

void Dazod8OFrame::OnToolSave(wxCommandEvent& event) {
    if (event.GetId() != ID_TOOL_SAVE)
        return;
    uart_.SaveMeasurementFile(*model_, files_, folders_.Current(), recording_, workbooks_);
}

void Dazod8OFrame::OnToolLoad(wxCommandEvent& event) {
    if (event.GetId() != ID_TOOL_LOAD)
        return;
    if (SayFileStillBusy(files_))
        return;
    if (session_.TheLink().Active()) {
        if (!AskYesNo(U8("Odczyt pliku spowoduje przerwanie bieżących pomiarów\ni usunięcie "
                         "dotychczasowych wyników. Czy kontynuować?"))) {
            return;
        }
        Timery timers(frameTimers_);
        autoRefresh_ = false;
        timers.StopRefreshTimer(U8(kAutoRefreshOff), m_autoRefreshButton);
        WaitUntilStopped(frameTimers_.refresh);
        timers.StopPollTimer();
        WaitUntilStopped(frameTimers_.poll);
        session_.Stop();
    }
    uart_.LoadMeasurementFile(*model_, files_, folders_.Current());
}

void Dazod8OFrame::OnToolAbout(wxCommandEvent& event) {
    if (event.GetId() != ID_TOOL_ABOUT)
        return;
    ShowBox(U8("Program demonstracyjny dla\n8-kanałowego termometru PC\nv.2.03-2\n\n"
               "Autorzy: zespół programistów Dazod8O"),
            U8("Informacja o programie"), wxOK | wxICON_INFORMATION);
}

void Dazod8OFrame::OnNotebookLeftUp(wxMouseEvent& event) {
    if (m_notebook->GetSelection() == kExtendedPage)
        extendedPage_->StartExtendedSession();
    event.Skip();
}

void Dazod8OFrame::OnPageChanged(wxNotebookEvent& event) {
    // GTK measures the controls of a page that has never been shown without
    // their fonts; lay the page out again once it is visible.
    CallAfter([this] {
        if (wxWindow* page = m_notebook->GetCurrentPage())
            room_.PageShown(page);
        KeepKeysAlive();
    });
    if (m_notebook->GetSelection() == kGraphPage)
        ShowSensorToolStates();
    // The rows that came while the table was hidden show at once.
    if (m_notebook->GetSelection() == kTextPage)
        GridTable().CatchUp(true);
    if (m_notebook->GetSelection() == kExtendedPage) {
        Timery(frameTimers_).StopStepTimer();
        WaitUntilStopped(frameTimers_.step);
        SleepMs(100);
        session_.LeaveSearch();
    }
    event.Skip();
}

void Dazod8OFrame::OnChartPaint(wxPaintEvent& event) {
    {
        wxPaintDC dc(m_chartPanel);
        if (chartView_)
            chartView_->Paint(dc);
        else
            Wykresy(*model_).DrawChart(dc);
    }
    event.Skip();
}

void Dazod8OFrame::OnChartSize(wxSizeEvent& event) {
    m_chartPanel->Refresh(true);
    event.Skip();
}

void Dazod8OFrame::ShowSensorToolStates() {
    // Only a tool whose state differs is set: each one set makes the toolkit
    // lay out and repaint the whole bar.
    for (int n = 0; n < 8; ++n) {
        const bool shown = model_->SensorShown(n + 1);
        if (m_sensorToolBar->GetToolState(ID_TOOL_SENSOR1 + n) != shown)
            m_sensorToolBar->ToggleTool(ID_TOOL_SENSOR1 + n, shown);
    }
}

void Dazod8OFrame::ToggleSensor(wxCommandEvent& event, int sensor) {
    if (event.GetId() != ID_TOOL_SENSOR1 - 1 + sensor)
        return;
    model_->ToggleSensor(sensor); // the chart view redraws
    ShowSensorToolStates();
}

void Dazod8OFrame::OnSensorToggle1(wxCommandEvent& event) {
    ToggleSensor(event, 1);
}
void Dazod8OFrame::OnSensorToggle2(wxCommandEvent& event) {
    ToggleSensor(event, 2);
}
void Dazod8OFrame::OnSensorToggle3(wxCommandEvent& event) {
    ToggleSensor(event, 3);
}
void Dazod8OFrame::OnSensorToggle4(wxCommandEvent& event) {
    ToggleSensor(event, 4);
}
void Dazod8OFrame::OnSensorToggle5(wxCommandEvent& event) {
    ToggleSensor(event, 5);
}
void Dazod8OFrame::OnSensorToggle6(wxCommandEvent& event) {
    ToggleSensor(event, 6);
}
void Dazod8OFrame::OnSensorToggle7(wxCommandEvent& event) {
    ToggleSensor(event, 7);
}
void Dazod8OFrame::OnSensorToggle8(wxCommandEvent& event) {
    ToggleSensor(event, 8);
}

void Dazod8OFrame::OnAutoRefreshButton(wxCommandEvent&) {
    autoRefresh_ = !autoRefresh_;
    if (autoRefresh_) {
        m_chartPanel->Refresh(true);
        m_autoRefreshButton->SetLabel(U8(kAutoRefreshOn));
        Timery(frameTimers_).StartRefreshTimer();
    } else {
        Timery(frameTimers_).StopRefreshTimer(U8(kAutoRefreshOff), m_autoRefreshButton);
    }
}

Dazod8OFrame* ShowMainWindow() {
    auto* frame = new Dazod8OFrame(nullptr);
    frame->SetIcons(ProgramIcons());
    // Every page measured before the window first shows, so it opens at the
    // size the largest page needs.
    frame->FitPages();
    frame->Show(true);
    frame->EnsureStarted();
    return frame;
}

void Dazod8OFrame::LoadNamedFile(const wxString& path) {
    wxFileName name(path);
    name.MakeAbsolute(); // the boxes name it as the load tool's dialog would
    folders_.last = name.GetPath();
    uart_.ParseMeasurementFile(*model_, files_, name.GetFullPath());
}

void Dazod8OFrame::OfferRecordingsLeftBehind(const std::function<bool()>& ending) {
    recording_.OfferAbandonedRecordings(
        [this](const wxString& path) { uart_.ParseMeasurementFile(*model_, files_, path); },
        ending);
}
