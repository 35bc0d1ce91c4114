#include "services/ProgramAlarms.h"

#include "alarms/AlarmCommands.h"
#include "base/FileReplace.h"
#include "model/MeasurementModel.h"
#include "pipeline/ReadingPipeline.h"
#include "recording/Recorder.h"
#include "services/ControlRegistry.h"
#include "services/WindowTitle.h"
#include "session/DeviceSession.h"

#include <fstream>
#include <memory>
#include <sstream>
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/infobar.h>
#include <wx/timer.h>
#include <wx/utils.h>

namespace fs = std::filesystem;

namespace dazod8o {

namespace {

wxString U8(const std::string& text) {
    return wxString::FromUTF8(text.c_str());
}

class AlarmConsumer : public ReadingConsumer {
public:
    void Take(const Reading& reading, std::int64_t row) override;
    void LinkLost(const ReceiptTime& from) override;
    void GapEnded(const LinkGap& gap) override;
};

struct Alarms {
    wxFrame* frame = nullptr;
    const DeviceSession* session = nullptr;
    MeasurementModel* shown = nullptr; // whose cells and chart show the limits
    wxInfoBar* notice = nullptr;
    AlarmEngine engine;
    AlarmConsumer consumer;
    std::unique_ptr<AlarmLog> log;
    std::unique_ptr<AlarmCommands> commands; // ended before the log
    wxTimer silenceTimer;
    wxString noticeText;
    int noticesShown = 0;
};

std::unique_ptr<Alarms> alarms;
AlarmSettings keptSettings;
std::vector<SettingsFault> keptFaults;

void ShowNotice(const wxString& text) {
    alarms->noticeText = text;
    ++alarms->noticesShown;
    if (alarms->notice)
        alarms->notice->ShowMessage(text, wxICON_WARNING);
}

// A command that could not start, told on the notice below the alarms it
// belongs to (once).
void ShowCommandTrouble(const std::string& trouble) {
    if (!alarms)
        return;
    const wxString text = U8(trouble);
    const bool shown = alarms->notice ? alarms->notice->IsShown() : !alarms->noticeText.empty();
    if (shown && alarms->noticeText.Contains(text))
        return;
    ShowNotice(shown ? alarms->noticeText + wxT("\n") + text : text);
}

// Shows, sounds, logs and runs what the events ask for.
void Handle(const std::vector<AlarmEvent>& events) {
    if (!alarms || events.empty())
        return;
    const AlarmSettings& settings = alarms->engine.Settings();
    bool started = false;
    for (const AlarmEvent& event : events) {
        alarms->log->Append(event, settings.polishLog);
        // Started by a thread of its own: whatever it does costs the
        // measuring nothing.
        alarms->commands->Run(event, settings.command,
                              std::chrono::seconds(settings.commandSeconds), settings.polishLog);
        started = started || event.start;
    }
    const std::vector<AlarmEvent> active = alarms->engine.Active();
    SetTitleAlarm(alarms->frame, !active.empty());
    if (started) {
        if (settings.sound)
            wxBell();
        wxString text = wxT("ALARM");
        for (const AlarmEvent& alarm : active)
            text += (text == wxT("ALARM") ? wxT(": ") : wxT("; ")) + U8(AlarmText(alarm));
        ShowNotice(text);
    }
}

// What the engine makes of `step`, handled.
template <class Step> void Judge(Step&& step) {
    if (!alarms)
        return;
    std::vector<AlarmEvent> events;
    step(alarms->engine, events);
    Handle(events);
}

void AlarmConsumer::Take(const Reading& reading, std::int64_t) {
    Judge([&](AlarmEngine& engine, auto& events) { engine.Take(reading, events); });
}

void AlarmConsumer::LinkLost(const ReceiptTime& from) {
    Judge([&](AlarmEngine& engine, auto& events) { engine.LinkLost(from, events); });
}

void AlarmConsumer::GapEnded(const LinkGap& gap) {
    Judge([&](AlarmEngine& engine, auto& events) { engine.GapEnded(gap, events); });
}

// The table's and the chart's views draw themselves again.
void ShowLimits() {
    if (alarms && alarms->shown)
        alarms->shown->ShowAlarmLimits(keptSettings.AnyLimit() ? &keptSettings : nullptr);
}

} // namespace

fs::path AlarmConfigPath() {
#ifdef _WIN32
    return DefaultRecordingFolder().parent_path() / L"dazod8o.ini";
#else
    const char* config = std::getenv("XDG_CONFIG_HOME");
    fs::path base;
    if (config && *config == '/')
        base = config;
    else if (const char* home = std::getenv("HOME"); home && *home)
        base = fs::path(home) / ".config";
    else
        base = fs::temp_directory_path();
    return base / "dazod8o" / "dazod8o.conf";
#endif
}

KeyFile ReadProgramConfig() {
    std::ifstream in(AlarmConfigPath(), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return KeyFile(text.str());
}

bool WriteProgramConfig(const KeyFile& file) {
    const fs::path path = AlarmConfigPath();
    std::error_code made;
    fs::create_directories(path.parent_path(), made);
    return ReplaceFileContent(path, file.Text());
}

KeptAlarmSettings ReadAlarmSettingsFile() {
    KeptAlarmSettings kept;
    const KeyFile file = ReadProgramConfig();
    kept.settings = SettingsFromFile(file, kept.faults);
    kept.notice = SettingsNotice(kept.faults, file.Problems(), AlarmConfigPath().u8string());
    if (const std::string problem = CommandProblem(kept.settings.command); !problem.empty())
        kept.notice += (kept.notice.empty() ? "" : "\n") +
                       std::string("Polecenie alarmu nie da się uruchomić: ") +
                       AlarmCommandArguments(kept.settings.command, AlarmEvent{}).front() + " – " +
                       problem + ".";
    return kept;
}

AlarmSettings ReadAlarmSettings(wxString* notice) {
    KeptAlarmSettings kept = ReadAlarmSettingsFile();
    if (notice)
        *notice = U8(kept.notice);
    return kept.settings;
}

bool WriteAlarmSettings(const AlarmSettings& settings, const std::set<std::string>& keep) {
    return WriteProgramConfig(
        KeyFile(WriteSettingsInto(ReadProgramConfig().Text(), settings, keep)));
}

void StartProgramAlarms(wxFrame* frame, wxInfoBar* notice, ReadingPipeline& pipeline,
                        const DeviceSession& session, MeasurementModel& shown) {
    FinishProgramAlarms();
    alarms = std::make_unique<Alarms>();
    alarms->frame = frame;
    alarms->session = &session;
    alarms->shown = &shown;
    alarms->notice = notice;
    alarms->log = std::make_unique<AlarmLog>(DefaultAlarmLogPath());
    AlarmCommandOptions options;
    options.outputLog = DefaultCommandLogPath();
    options.alarmLog = alarms->log.get();
    options.trouble = [](const std::string& trouble) {
        if (wxTheApp)
            wxTheApp->CallAfter([trouble] { ShowCommandTrouble(trouble); });
    };
    alarms->commands = std::make_unique<AlarmCommands>(std::move(options));
    KeptAlarmSettings kept = ReadAlarmSettingsFile();
    keptSettings = kept.settings;
    keptFaults = kept.faults;
    // What did not read, said once, under the toolbar: no box holds the
    // window.
    if (!kept.notice.empty())
        ShowNotice(U8(kept.notice));
    std::vector<AlarmEvent> none;
    alarms->engine.Configure(keptSettings, ReceiptNow(), none);
    pipeline.Add(alarms->consumer);
    alarms->silenceTimer.Bind(wxEVT_TIMER, [](wxTimerEvent&) { CheckThermometerSilence(); });
    alarms->silenceTimer.Start(1000);
    ShowLimits();
}

void FinishProgramAlarms() {
    if (!alarms)
        return;
    alarms->silenceTimer.Stop();
    ProgramReadings().Remove(alarms->consumer);
    alarms.reset(); // the log's thread writes what it has, then ends
}

const AlarmSettings& ProgramAlarmSettings() {
    return keptSettings;
}

const std::vector<SettingsFault>& ProgramAlarmFaults() {
    return keptFaults;
}

bool ApplyAlarmSettings(const AlarmSettings& settings, const std::set<std::string>& keep) {
    const bool kept = WriteAlarmSettings(settings, keep);
    keptSettings = settings;
    if (kept) {
        // As the next start will read it: a key kept as it was still does
        // not read.
        KeptAlarmSettings read = ReadAlarmSettingsFile();
        keptSettings = read.settings;
        keptFaults = read.faults;
    }
    if (alarms) {
        std::vector<AlarmEvent> events;
        alarms->engine.Configure(keptSettings, ReceiptNow(), events);
        Handle(events);
        SetTitleAlarm(alarms->frame, !alarms->engine.Active().empty());
    }
    ShowLimits();
    return kept;
}

std::vector<AlarmEvent> ActiveAlarms() {
    return alarms ? alarms->engine.Active() : std::vector<AlarmEvent>{};
}

wxString AlarmNoticeText() {
    return alarms ? alarms->noticeText : wxString();
}

int AlarmNoticesShown() {
    return alarms ? alarms->noticesShown : 0;
}

void DrainAlarmLog() {
    if (alarms)
        alarms->log->Drain();
}

void CheckThermometerSilence() {
    if (!alarms)
        return;
    std::vector<AlarmEvent> events;
    alarms->engine.CheckSilence(ReceiptNow(),
                                alarms->session && alarms->session->TheLink().Active(), events);
    Handle(events);
}

} // namespace dazod8o
