/*
 * Feeds readings, link losses and ended gaps to one alarm engine and acts on the events it gives
 * back. The consumer's calls go through Judge, which collects the events of one step and passes
 * them to Handle; the silence check and newly applied settings call Handle themselves. `alarms`
 * exists only between start and finish, and the functions that need it do nothing or return
 * something empty without it. `keptSettings` outlives it, so settings can be read and changed
 * while nothing is judged.
 */
#include "services/ProgramAlarms.h"

#include "link/LinkState.h"
#include "pipeline/ReadingPipeline.h"
#include "recording/Recorder.h"
#include "services/ControlRegistry.h"
#include "services/MeasurementTable.h"
#include "services/WindowTitle.h"

#include <memory>
#include <wx/fileconf.h>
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

// The frame and the notice bar are borrowed. The consumer is registered with the pipeline from
// inside this object, so it has to be removed there before the object is destroyed.
struct Alarms {
    wxFrame* frame = nullptr;
    wxInfoBar* notice = nullptr;
    AlarmEngine engine;
    AlarmConsumer consumer;
    std::unique_ptr<AlarmLog> log;
    wxTimer silenceTimer;
    wxString noticeText;
};

std::unique_ptr<Alarms> alarms;
// ShowLimits hands the table this object's address, so it has to be a lasting object and is
// changed in place.
AlarmSettings keptSettings;

// Shows, sounds, logs and runs what the events ask for.
void Handle(const std::vector<AlarmEvent>& events) {
    if (!alarms || events.empty())
        return;
    const AlarmSettings& settings = alarms->engine.Settings();
    // Tells a batch with at least one start from one that only ends alarms: the latter updates the
    // title but neither rings nor changes the notice.
    bool started = false;
    for (const AlarmEvent& event : events) {
        alarms->log->Append(event);
        if (!settings.command.empty()) {
            std::string error;
            // A command that cannot start costs the measuring nothing; the
            // alarm log still has the alarm.
            StartDetached(AlarmCommandArguments(settings.command, event),
                          AlarmCommandEnvironment(event), error);
        }
        started = started || event.start;
    }
    // Asked of the engine, not worked out from the events: when one of two alarms ends, one is
    // still active and the title keeps its mark.
    const std::vector<AlarmEvent> active = alarms->engine.Active();
    SetTitleAlarm(alarms->frame, !active.empty());
    if (started) {
        if (settings.sound)
            wxBell();
        // Lists all active alarms, not just the new ones. The text is still the bare "ALARM" only
        // for the first, so two alarms A and B give "ALARM: A; B".
        wxString text = wxT("ALARM");
        for (const AlarmEvent& alarm : active)
            text += (text == wxT("ALARM") ? wxT(": ") : wxT("; ")) + U8(AlarmText(alarm));
        alarms->noticeText = text;
        if (alarms->notice)
            alarms->notice->ShowMessage(text, wxICON_WARNING);
    }
}

// What the engine makes of `step`, handled.
template <class Step> void Judge(Step&& step) {
    // Each step gets a fresh list, so Handle sees just the events this step added.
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

void ShowLimits() {
    // With no limit set the table gets null. Otherwise it gets the same address as before, even
    // when the values behind it changed, so the grid and the chart are told to repaint.
    if (MeasurementTable* table = TheMeasurementTable())
        table->ShowAlarmLimits(keptSettings.AnyLimit() ? &keptSettings : nullptr);
    if (grid)
        grid->ForceRefresh();
    if (chartPanel)
        chartPanel->Refresh();
}

} // namespace

std::unique_ptr<wxFileConfig> OpenProgramConfig(bool forWriting) {
    const fs::path path = AlarmConfigPath();
    if (forWriting) {
        // Taking an error code keeps a folder that cannot be made from throwing; the writers
        // report failure through the result of Flush.
        std::error_code made;
        fs::create_directories(path.parent_path(), made);
    }
    return std::make_unique<wxFileConfig>(wxEmptyString, wxEmptyString, wxString(path.native()),
                                          wxEmptyString, wxCONFIG_USE_LOCAL_FILE);
}

fs::path AlarmConfigPath() {
#ifdef _WIN32
    return DefaultRecordingFolder().parent_path() / L"dazod8o.ini";
#else
    const char* config = std::getenv("XDG_CONFIG_HOME");
    fs::path base;
    // Only an absolute path is taken from XDG_CONFIG_HOME: "/cfg" gives
    // "/cfg/dazod8o/dazod8o.conf", while an empty or relative value falls through to HOME, and
    // without that to the temporary folder.
    if (config && *config == '/')
        base = config;
    else if (const char* home = std::getenv("HOME"); home && *home)
        base = fs::path(home) / ".config";
    else
        base = fs::temp_directory_path();
    return base / "dazod8o" / "dazod8o.conf";
#endif
}

AlarmSettings ReadAlarmSettings(wxString* error) {
    AlarmSettings settings;
    std::error_code missing;
    // A path that cannot be examined counts as missing too: the defaults are returned and `error`
    // is left alone.
    if (!fs::exists(AlarmConfigPath(), missing))
        return settings;
    std::unique_ptr<wxFileConfig> config = OpenProgramConfig(false);
    // Listing and reading below are relative to this path, so only the alarms' group is seen.
    config->SetPath(wxT("/Alarmy"));
    SettingsKeys keys;
    wxString key;
    long cookie = 0;
    for (bool more = config->GetFirstEntry(key, cookie); more;
         more = config->GetNextEntry(key, cookie))
        keys[std::string(key.utf8_str())] = std::string(config->Read(key).utf8_str());
    std::string problem;
    if (!SettingsFromKeys(keys, settings, problem) && error)
        *error = U8(problem);
    return settings;
}

bool WriteAlarmSettings(const AlarmSettings& settings) {
    std::unique_ptr<wxFileConfig> config = OpenProgramConfig(true);
    // Emptied first, so a key the new settings no longer produce does not linger. Other groups in
    // the file are kept.
    config->DeleteGroup(wxT("/Alarmy"));
    config->SetPath(wxT("/Alarmy"));
    for (const auto& [key, value] : SettingsToKeys(settings))
        config->Write(U8(key), U8(value));
    return config->Flush();
}

void StartProgramAlarms(wxFrame* frame, wxInfoBar* notice, ReadingPipeline& pipeline) {
    // Ends an earlier run first, so its timer and consumer do not work on beside the new ones.
    FinishProgramAlarms();
    alarms = std::make_unique<Alarms>();
    alarms->frame = frame;
    alarms->notice = notice;
    alarms->log = std::make_unique<AlarmLog>(DefaultAlarmLogPath());
    keptSettings = ReadAlarmSettings();
    // No reading has been judged yet, so what Configure adds here is dropped, not handled.
    // Configuring comes before Add, so the first reading already meets the kept settings.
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
    // The timer and the pipeline let go before the object they call into is destroyed.
    alarms->silenceTimer.Stop();
    ProgramReadings().Remove(alarms->consumer);
    alarms.reset(); // the log's thread writes what it has, then ends
}

const AlarmSettings& ProgramAlarmSettings() {
    return keptSettings;
}

bool ApplyAlarmSettings(const AlarmSettings& settings) {
    // A failed write does not stop the change: the new settings still apply for this run, and only
    // the result tells that they were not kept.
    const bool kept = WriteAlarmSettings(settings);
    keptSettings = settings;
    if (alarms) {
        std::vector<AlarmEvent> events;
        alarms->engine.Configure(settings, ReceiptNow(), events);
        Handle(events);
        // Handle returns at once when there are no events, so the title is matched to the engine
        // here as well.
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

void DrainAlarmLog() {
    if (alarms)
        alarms->log->Drain();
}

void CheckThermometerSilence() {
    if (!alarms)
        return;
    std::vector<AlarmEvent> events;
    // Silence brings no reading that could trigger judging, so the clock has to; the engine is
    // also told whether the port is active.
    alarms->engine.CheckSilence(ReceiptNow(), portActive == 1, events);
    Handle(events);
}

} // namespace dazod8o
