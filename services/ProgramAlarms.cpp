#include "services/ProgramAlarms.h"

#include "services/ProgramConfig.h"

#include "alarms/AlarmCommands.h"
#include "base/FileReplace.h"
#include "model/MeasurementModel.h"
#include "pipeline/ReadingPipeline.h"
#include "recording/Recorder.h"
#include "session/DeviceSession.h"
#include "toolkit/WindowTitle.h"

#include <memory>
#include <wx/app.h>
#include <wx/event.h>
#include <wx/infobar.h>
#include <wx/timer.h>
#include <wx/utils.h>

namespace fs = std::filesystem;

namespace dazod8o {

namespace {

wxString U8(const std::string& text) {
    return wxString::FromUTF8(text.c_str());
}

} // namespace

KeptAlarmSettings ReadAlarmSettingsFile() {
    KeptAlarmSettings kept;
    const KeyFile file = ReadProgramConfig();
    kept.settings = SettingsFromFile(file, kept.faults);
    kept.notice = SettingsNotice(kept.faults, file.Problems(), ProgramConfigPath().u8string());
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

class ProgramAlarms::Judging : public ReadingConsumer {
public:
    explicit Judging(ProgramAlarms& alarms) : alarms_(alarms) {}
    void Take(const Reading& reading, std::int64_t) override {
        alarms_.Judge([&](AlarmEngine& engine, auto& events) { engine.Take(reading, events); });
    }
    void LinkLost(const ReceiptTime& from) override {
        alarms_.Judge([&](AlarmEngine& engine, auto& events) { engine.LinkLost(from, events); });
    }
    void GapEnded(const LinkGap& gap) override {
        alarms_.Judge([&](AlarmEngine& engine, auto& events) { engine.GapEnded(gap, events); });
    }

private:
    ProgramAlarms& alarms_;
};

struct ProgramAlarms::Running {
    const DeviceSession* session = nullptr;
    MeasurementModel* shown = nullptr; // whose cells and chart show the limits
    wxInfoBar* notice = nullptr;
    AlarmEngine engine;
    std::unique_ptr<AlarmLog> log;
    std::unique_ptr<AlarmCommands> commands; // ended before the log
    wxTimer silenceTimer;
    wxString noticeText;
    int noticesShown = 0;
};

ProgramAlarms::ProgramAlarms(wxEvtHandler& window, WindowTitle& title)
    : window_(window), title_(title), consumer_(std::make_unique<Judging>(*this)) {}

ReadingConsumer& ProgramAlarms::Consumer() {
    return *consumer_;
}

ProgramAlarms::~ProgramAlarms() {
    Finish();
}

void ProgramAlarms::ShowNotice(const wxString& text) {
    running_->noticeText = text;
    ++running_->noticesShown;
    if (running_->notice)
        running_->notice->ShowMessage(text, wxICON_WARNING);
}

// A command that could not start, told on the notice below the alarms it
// belongs to (once).
void ProgramAlarms::ShowCommandTrouble(const std::string& trouble) {
    if (!running_)
        return;
    const wxString text = U8(trouble);
    const bool shown =
        running_->notice ? running_->notice->IsShown() : !running_->noticeText.empty();
    if (shown && running_->noticeText.Contains(text))
        return;
    ShowNotice(shown ? running_->noticeText + wxT("\n") + text : text);
}

// Shows, sounds, logs and runs what the events ask for.
void ProgramAlarms::Handle(const std::vector<AlarmEvent>& events) {
    if (!running_ || events.empty())
        return;
    const AlarmSettings& settings = running_->engine.Settings();
    bool started = false;
    for (const AlarmEvent& event : events) {
        running_->log->Append(event, settings.polishLog);
        // Started by a thread of its own: whatever it does costs the
        // measuring nothing.
        running_->commands->Run(event, settings.command,
                                std::chrono::seconds(settings.commandSeconds), settings.polishLog);
        started = started || event.start;
    }
    const std::vector<AlarmEvent> active = running_->engine.Active();
    title_.SetAlarm(!active.empty());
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
template <class Step> void ProgramAlarms::Judge(Step&& step) {
    if (!running_)
        return;
    std::vector<AlarmEvent> events;
    step(running_->engine, events);
    Handle(events);
}

// The table's and the chart's views draw themselves again.
void ProgramAlarms::ShowLimits() {
    if (running_ && running_->shown)
        running_->shown->ShowAlarmLimits(keptSettings_.AnyLimit() ? &keptSettings_ : nullptr);
}

void ProgramAlarms::Start(wxInfoBar* notice, const DeviceSession& session,
                          MeasurementModel& shown) {
    Finish();
    running_ = std::make_unique<Running>();
    running_->session = &session;
    running_->shown = &shown;
    running_->notice = notice;
    running_->log = std::make_unique<AlarmLog>(DefaultAlarmLogPath());
    AlarmCommandOptions options;
    options.outputLog = DefaultCommandLogPath();
    options.alarmLog = running_->log.get();
    options.trouble = [this](const std::string& trouble) {
        window_.CallAfter([this, trouble] { ShowCommandTrouble(trouble); });
    };
    running_->commands = std::make_unique<AlarmCommands>(std::move(options));
    KeptAlarmSettings kept = ReadAlarmSettingsFile();
    keptSettings_ = kept.settings;
    keptFaults_ = kept.faults;
    // What did not read, said once, under the toolbar: no box holds the
    // window.
    if (!kept.notice.empty())
        ShowNotice(U8(kept.notice));
    std::vector<AlarmEvent> none;
    running_->engine.Configure(keptSettings_, ReceiptNow(), none);
    running_->silenceTimer.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { CheckThermometerSilence(); });
    running_->silenceTimer.Start(1000);
    ShowLimits();
}

void ProgramAlarms::Finish() {
    if (!running_)
        return;
    running_->silenceTimer.Stop();
    running_.reset(); // the log's thread writes what it has, then ends
}

bool ProgramAlarms::Apply(const AlarmSettings& settings, const std::set<std::string>& keep) {
    const bool kept = WriteAlarmSettings(settings, keep);
    keptSettings_ = settings;
    if (kept) {
        // As the next start will read it: a key kept as it was still does
        // not read.
        KeptAlarmSettings read = ReadAlarmSettingsFile();
        keptSettings_ = read.settings;
        keptFaults_ = read.faults;
    }
    if (running_) {
        std::vector<AlarmEvent> events;
        running_->engine.Configure(keptSettings_, ReceiptNow(), events);
        Handle(events);
        title_.SetAlarm(!running_->engine.Active().empty());
    }
    ShowLimits();
    return kept;
}

std::vector<AlarmEvent> ProgramAlarms::Active() const {
    return running_ ? running_->engine.Active() : std::vector<AlarmEvent>{};
}

wxString ProgramAlarms::NoticeText() const {
    return running_ ? running_->noticeText : wxString();
}

int ProgramAlarms::NoticesShown() const {
    return running_ ? running_->noticesShown : 0;
}

void ProgramAlarms::DrainLog() {
    if (running_)
        running_->log->Drain();
}

void ProgramAlarms::CheckThermometerSilence() {
    if (!running_)
        return;
    std::vector<AlarmEvent> events;
    running_->engine.CheckSilence(ReceiptNow(), running_->session->TheLink().Active(), events);
    Handle(events);
}

} // namespace dazod8o
